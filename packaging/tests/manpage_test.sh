#!/usr/bin/env bash
# manpage_test.sh TARV_HLP.TXT tarvik.1: every option and exit status of the help is an entry
# of the manual page, every topic one of its sections, and groff (where present) reads the
# page without a warning.
set -uo pipefail
help=${1:?usage: manpage_test.sh TARV_HLP.TXT tarvik.1}
page=${2:?usage: manpage_test.sh TARV_HLP.TXT tarvik.1}
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The help's entries: lines "  term  text" of the Options and Exit status topics.
while IFS= read -r term; do
    roff=${term//\\/\\e}
    roff=${roff//-/\\-}
    grep -qxF "\\fB$roff\\fR" "$page" || fail "no entry for \"$term\""
done < <(awk '/^[A-Z][A-Za-z ]*:/ { topic = $0 }
              (topic ~ /^(Options|Exit status):/) && /^  [^ ]/ && match($0, /[^ ]  +/) {
                  print substr($0, 3, RSTART - 2) }' "$help")
while IFS= read -r topic; do
    name=$(tr '[:lower:]' '[:upper:]' <<<"$topic")
    [ "$name" = USAGE ] && name=SYNOPSIS
    grep -qxF ".SH $name" "$page" || fail "no section for the topic \"$topic\""
done < <(sed -n 's/^\([A-Z][A-Za-z ]*\):.*/\1/p' "$help")
grep -q '^\.TH TARVIK 1 ' "$page" || fail "no title line"
if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff: $warnings"
fi
[ "$failed" -eq 0 ] && echo "manpage: every entry and topic of the help is in the page"
exit "$failed"

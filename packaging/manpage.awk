# Turns the help text (resources/TARV_HLP.TXT) into the manual page tarvik.1, so that the two
# cannot drift apart: awk -v version=X.Y.Z -f manpage.awk TARV_HLP.TXT >tarvik.1
# The help's shape: a title line "TARVIK - what it does", a rule, then topics that begin with
# "Topic:" at the left margin and hold lines indented by two spaces. In Options and Exit status
# a line "  term  text" (two spaces or more between) is an entry and deeper lines continue it;
# in Examples a line indented by two is a command and deeper lines say what it does; elsewhere
# the lines are running text. Lines at the left margin that are no topic make a paragraph.

# Text as roff reads it: backslashes and minus signs kept, no line read as a request.
# (Character by character: awks differ on backslashes in a replacement.)
function roff(text,    out, i, c) {
    out = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "\\")
            c = "\\e"
        else if (c == "-")
            c = "\\-"
        out = out c
    }
    if (out ~ /^[.']/)
        out = "\\&" out
    return out
}

function indent(line) {
    match(line, /^ */)
    return RLENGTH
}

function trim(text) {
    sub(/^ +/, "", text)
    sub(/ +$/, "", text)
    return text
}

# Ends the description of an example, which is indented under its command.
function end_example() {
    if (in_example)
        print ".RE"
    in_example = 0
}

function heading(name) {
    end_example()
    name = toupper(name)
    if (name == "USAGE")
        name = "SYNOPSIS"
    print ".SH " name
    topic = name
}

NR == 1 {
    title = $0
    dash = index(title, " - ")
    name = dash ? substr(title, 1, dash - 1) : title
    what = dash ? substr(title, dash + 3) : ""
    printf ".TH %s 1 \"\" \"%s %s\" \"User Commands\"\n", toupper(name), tolower(name), version
    # Left-aligned and not hyphenated: option names and paths stay whole.
    print ".ad l"
    print ".nh"
    print ".SH NAME"
    print roff(tolower(name)) (what == "" ? "" : " \\- " roff(what))
    next
}

NR == 2 && /^-+$/ { next }

/^[ \t]*$/ { next }

{ margin_text = was_margin_text; was_margin_text = 0 }

# A topic: "Name:" at the left margin, perhaps with text after it ("Usage:  tarvik ...").
/^[A-Z][A-Za-z ]*:/ {
    colon = index($0, ":")
    heading(substr($0, 1, colon - 1))
    rest = trim(substr($0, colon + 1))
    if (rest != "")
        print roff(rest)
    if (topic == "SYNOPSIS")
        heading("Description")
    next
}

# Lines at the left margin one after another are one paragraph.
indent($0) == 0 {
    end_example()
    if (!margin_text)
        print ".PP"
    print roff(trim($0))
    was_margin_text = 1
    next
}

(topic == "OPTIONS" || topic == "EXIT STATUS") && indent($0) == 2 {
    line = trim($0)
    gap = match(line, /  +/)
    if (gap) {
        print ".TP"
        print "\\fB" roff(substr(line, 1, gap - 1)) "\\fR"
        print roff(trim(substr(line, gap)))
    } else {
        print ".PP"
        print roff(line)
    }
    next
}

topic == "EXAMPLES" && indent($0) == 2 {
    end_example()
    print ".PP"
    print ".nf"
    print "\\fB" roff(trim($0)) "\\fR"
    print ".fi"
    next
}

topic == "EXAMPLES" && !in_example {
    print ".RS"
    in_example = 1
}

{ print roff(trim($0)) }

// Readers of Wine's registry files and of exported .reg files. Both are decoded to UTF-16
// first, so that one line parser serves both; texts end up in the narrow encoding.
#include "platform/api/comptr.h"
#include "platform/linux/ole/unicode.h"
#include "platform/linux/registry/registry_store.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tarvik::registry {
namespace {

using tarvik::ole::HexDigitValue;

// Turns the bytes of a registry file into a list of sections, and applies such lists to a tree of
// nodes. Parse decodes the whole text, then Parser walks it line by line, keeping only keys below
// the classes root, with that root cut from their paths. The first fault stops the reading and
// empties the result, so a file counts in full or not at all. ApplySections merges the sections in
// file order, and FinishTree must run after the last merge, because merging does not fill the
// ordered lists.
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegExpandSz = 2;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
constexpr DWORD kRegMultiSz = 7;

// Windows allows 512 levels; deeper paths are refused so that nothing recurses without end.
constexpr std::size_t kMaxKeyDepth = 512;

bool IsTextType(DWORD type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

char16_t FoldChar(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool EqualsFolded(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldChar(x) == FoldChar(y); });
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r'))
        s.remove_suffix(1);
    return s;
}

// ---- Decoding ----------------------------------------------------------------------------

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // The bytes 41 00 give U+0041 in little-endian order; an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        const auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        out.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return out;
}

// The file's text: UTF-16 after a byte-order mark, UTF-8 (with or without its mark), or
// 8-bit text read as Latin-1 when it is not UTF-8.
std::u16string DecodeFileText(std::string_view bytes, std::string& error) {
    if (bytes.size() >= 2 &&
        (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        if (bytes.size() % 2 != 0)
            error = "odd number of bytes in UTF-16 text";
        return DecodeUtf16(bytes.substr(2), bytes[0] == '\xFE');
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (auto text = tarvik::ole::DecodeUtf8Strictly(bytes))
        return std::move(*text);
    // Each byte becomes the code unit of the same value, so this step cannot reject anything: E9
    // gives U+00E9.
    std::u16string out(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), out.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    return out;
}

// The narrow form of a text that may hold NULs (the separators of multi-string values).
std::string NarrowText(std::u16string_view s) {
    if (std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; }))
        return std::string(s.begin(), s.end());
    std::string out;
    std::size_t start = 0;
    // ToAnsi takes a terminated string and would stop at the first NUL, so the pieces between NULs
    // are converted one at a time and joined by NULs again. A NUL at the very end is kept: the
    // last piece is then empty.
    while (start <= s.size()) {
        std::size_t end = s.find(u'\0', start);
        if (end == std::u16string_view::npos)
            end = s.size();
        out += ToAnsi(std::u16string(s.substr(start, end - start)).c_str());
        if (end == s.size())
            break;
        out.push_back('\0');
        start = end + 1;
    }
    return out;
}

// ---- The line parser ---------------------------------------------------------------------

enum class Format { Wine, RegEdit4, RegEdit5 };

// Holds the text for one reading. Lines are views into m_text, which therefore must not change,
// and Run moves the result out, so a Parser is used once.
class Parser {
public:
    Parser(std::u16string text, Format format) : m_text(std::move(text)), m_format(format) {}

    ParsedFile Run() {
        ReadHeader();
        std::u16string_view line;
        while (m_out.error.empty() && NextLine(line))
            ParseLine(line);
        if (!m_out.error.empty())
            m_out.sections.clear();
        return std::move(m_out);
    }

private:
    std::u16string m_text;
    std::size_t m_pos = 0;
    int m_line = 0;
    Format m_format;
    ParsedFile m_out;
    // Kept apart from m_current so that a value in an ignored key is accepted while one before any
    // header is a fault.
    bool m_inSection = false;     // a section header has been read
    // Points into m_out.sections, whose growth may move the elements; ParseSectionHeader sets it
    // anew after each push_back.
    Section* m_current = nullptr; // null inside sections that are not below the classes root

    // Keeps the first fault only. The line is the last one read, which for continued hex data is
    // the continuation line at fault.
    void Fail(const char* what) {
        if (m_out.error.empty()) {
            m_out.error = what;
            m_out.errorLine = m_line;
        }
    }

    // Records the first fault; also gives false for the parsers of values.
    bool Reject(const char* what) {
        Fail(what);
        return false;
    }

    // Moves past the line feed and counts lines from 1. A line feed at the end of the text starts
    // no further empty line, since m_pos then equals the size.
    bool NextLine(std::u16string_view& line) {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find(u'\n', m_pos);
        if (end == std::u16string::npos)
            end = m_text.size();
        line = std::u16string_view(m_text).substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        m_pos = end + 1;
        ++m_line;
        return true;
    }

    void ReadHeader() {
        std::u16string_view line;
        while (NextLine(line)) {
            line = TrimBlanks(line);
            if (line.empty())
                continue;
            const bool ok =
                m_format == Format::Wine
                    ? line == u"WINE REGISTRY Version 2"
                    : (line == u"REGEDIT4" || line == u"Windows Registry Editor Version 5.00");
            if (!ok)
                Fail("not a registry file (unknown first line)");
            // ParseRegFile starts with RegEdit5 whichever kind it gets; this line tells them
            // apart, and TextFromBytes depends on it for the width of characters.
            if (line == u"REGEDIT4")
                m_format = Format::RegEdit4;
            return;
        }
        Fail("empty file");
    }

    void ParseLine(std::u16string_view line) {
        const std::u16string_view trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed[0] == u';')
            return;
        // Wine puts metadata such as #time lines below its headers; in .reg files the same
        // character is a fault.
        if (m_format == Format::Wine && trimmed[0] == u'#')
            return;
        if (trimmed[0] == u'[')
            return ParseSectionHeader(trimmed);
        if (trimmed[0] == u'@' || trimmed[0] == u'"')
            return ParseValueLine(trimmed);
        Fail("unexpected text");
    }

    // ---- Sections ----

    void ParseSectionHeader(std::u16string_view line) {
        std::u16string name;
        bool remove = false;
        if (m_format == Format::Wine) {
            std::size_t i = 1;
            // Text after the closing bracket is ignored; Wine writes a timestamp there.
            if (!ReadEscaped(line, i, u']', name))
                return Fail("unterminated key name");
        } else {
            // Nothing is unescaped in .reg headers, and the bracket that counts is the last
            // character, so names may contain others.
            if (line.back() != u']')
                return Fail("unterminated key name");
            std::u16string_view inner = line.substr(1, line.size() - 2);
            if (!inner.empty() && inner[0] == u'-') {
                remove = true;
                inner.remove_prefix(1);
            }
            name.assign(inner);
        }
        m_inSection = true;
        // Dropped first, so that values after a key outside the classes root do not land in the
        // previous section.
        m_current = nullptr;
        std::vector<std::u16string_view> parts = SplitKeyPath(name);
        if (parts.size() > kMaxKeyDepth)
            return Fail("key nested too deeply");
        if (!StripClassesRoot(parts))
            return;
        Section section;
        section.removeKey = remove;
        for (std::u16string_view part : parts)
            section.path.push_back(NarrowText(part));
        m_out.sections.push_back(std::move(section));
        m_current = &m_out.sections.back();
    }

    // Runs on the unescaped name, so a Wine separator, written as two backslashes in the file, is
    // a single one here. Empty parts are dropped, so doubled or trailing separators add no level.
    static std::vector<std::u16string_view> SplitKeyPath(std::u16string_view name) {
        std::vector<std::u16string_view> parts;
        std::size_t start = 0;
        while (start <= name.size()) {
            std::size_t end = name.find(u'\\', start);
            if (end == std::u16string_view::npos)
                end = name.size();
            if (end > start)
                parts.push_back(name.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    // Leaves the components below the classes root; false for keys elsewhere.
    bool StripClassesRoot(std::vector<std::u16string_view>& parts) const {
        // Erases the words only on a full match, so a failed attempt leaves parts intact for the
        // next. HKLM\Software\Classes\.txt becomes .txt, the same path as under HKEY_CLASSES_ROOT,
        // so all these roots merge into one tree.
        auto starts = [&](std::initializer_list<std::u16string_view> words) {
            if (parts.size() < words.size())
                return false;
            std::size_t k = 0;
            for (std::u16string_view w : words)
                if (!EqualsFolded(parts[k++], w))
                    return false;
            parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(words.size()));
            return true;
        };
        if (m_format == Format::Wine)
            return starts({u"Software", u"Classes"});
        return starts({u"HKEY_CLASSES_ROOT"}) || starts({u"HKCR"}) ||
               starts({u"HKEY_LOCAL_MACHINE", u"Software", u"Classes"}) ||
               starts({u"HKLM", u"Software", u"Classes"}) ||
               starts({u"HKEY_CURRENT_USER", u"Software", u"Classes"}) ||
               starts({u"HKCU", u"Software", u"Classes"});
    }

    // ---- Values ----

    void ParseValueLine(std::u16string_view line) {
        if (!m_inSection)
            return Fail("value outside a key");
        // With "@" the name stays empty, so the default value is stored under the empty name.
        std::size_t i = 1; // after "@" or the opening quote of the name
        std::u16string name;
        if (line[0] == u'"' && !ReadEscaped(line, i, u'"', name))
            return Fail("unterminated value name");
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size() || line[i] != u'=')
            return Fail("missing '=' after value name");
        ++i;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        std::optional<Value> value;
        // The data is parsed even when the key is skipped: continuation lines must be consumed,
        // and faults in them count too.
        if (!ParseData(line.substr(i), value))
            return;
        if (m_current)
            m_current->values.emplace_back(NarrowText(name), std::move(value));
    }

    bool ParseData(std::u16string_view data, std::optional<Value>& value) {
        // An empty optional asks ApplySections to erase the value. In a Wine file a lone "-" falls
        // through to the fault at the end.
        if (data == u"-" && m_format != Format::Wine) {
            value.reset();
            return true;
        }
        if (!data.empty() && data[0] == u'"')
            return ParseStringData(data, kRegSz, value);
        if (data.starts_with(u"str(") && m_format == Format::Wine) {
            DWORD type = 0;
            // For str(2):"x" the number starts at 4 and ends at 5; skipping "):" leaves the quoted
            // text, with type 2.
            std::size_t i = 4;
            if (!ReadHexNumber(data, i, type) || !data.substr(i).starts_with(u"):"))
                return Reject("malformed str() value");
            return ParseStringData(data.substr(i + 2), type, value);
        }
        if (data.starts_with(u"dword:"))
            return ParseDwordData(data.substr(6), value);
        if (data.starts_with(u"hex")) {
            DWORD type = kRegBinary;
            std::size_t i = 3;
            if (data.substr(i).starts_with(u"(")) {
                ++i;
                if (!ReadHexNumber(data, i, type) || i >= data.size() || data[i] != u')')
                    return Reject("malformed hex() type");
                ++i;
            }
            if (i >= data.size() || data[i] != u':')
                return Reject("malformed hex value");
            return ParseHexData(data.substr(i + 1), type, value);
        }
        return Reject("unknown value form");
    }

    bool ParseStringData(std::u16string_view data, DWORD type, std::optional<Value>& value) {
        std::size_t i = 1;
        std::u16string text;
        if (data.empty() || data[0] != u'"' || !ReadEscaped(data, i, u'"', text))
            return Reject("unterminated string");
        if (!TrimBlanks(data.substr(i)).empty())
            return Reject("text after string");
        value = Value{type, NarrowText(text)};
        return true;
    }

    bool ParseDwordData(std::u16string_view data, std::optional<Value>& value) {
        data = TrimBlanks(data);
        if (data.empty() || data.size() > 8)
            return Reject("malformed dword value");
        DWORD v = 0;
        for (char16_t c : data) {
            const int d = HexDigitValue(c);
            if (d < 0)
                return Reject("malformed dword value");
            v = (v << 4) | static_cast<DWORD>(d);
        }
        // Stored with the low byte first whatever the machine's byte order: dword:0000002a becomes
        // 2A 00 00 00.
        std::string bytes(4, '\0');
        for (int k = 0; k < 4; ++k)
            bytes[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
        value = Value{kRegDword, std::move(bytes)};
        return true;
    }

    // Comma-separated byte pairs, continued on the next line after a trailing backslash.
    bool ParseHexData(std::u16string_view data, DWORD type, std::optional<Value>& value) {
        std::string bytes;
        for (;;) {
            data = TrimBlanks(data);
            const bool continued = !data.empty() && data.back() == u'\\';
            if (continued)
                data.remove_suffix(1);
            if (!AppendHexBytes(data, bytes))
                return Reject("malformed hex bytes");
            if (!continued)
                break;
            // A backslash on the last line of the file is tolerated, and the bytes read so far are
            // kept.
            if (!NextLine(data))
                break;
        }
        value = Value{type, IsTextType(type) ? TextFromBytes(bytes) : std::move(bytes)};
        return true;
    }

    // Pairs need commas between them, with blanks allowed around them: "01, ff" gives 1 and 255,
    // while "1,2" fails because each byte takes two digits. Empty data and a trailing comma are
    // accepted; a continued line needs this when it ends in a comma before its backslash.
    static bool AppendHexBytes(std::u16string_view data, std::string& bytes) {
        std::size_t i = 0;
        while (i < data.size()) {
            while (i < data.size() && IsBlank(data[i]))
                ++i;
            if (i == data.size())
                break;
            const int hi = HexDigitValue(data[i]);
            const int lo = i + 1 < data.size() ? HexDigitValue(data[i + 1]) : -1;
            if (hi < 0 || lo < 0)
                return false;
            bytes.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            while (i < data.size() && IsBlank(data[i]))
                ++i;
            if (i < data.size() && data[i] != u',')
                return false;
            ++i;
        }
        return true;
    }

    // Text stored as bytes: UTF-16LE, or 8-bit in REGEDIT4 files; one terminator dropped.
    std::string TextFromBytes(const std::string& bytes) const {
        std::u16string text;
        if (m_format == Format::RegEdit4)
            for (char c : bytes)
                text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        else
            text = DecodeUtf16(bytes, false);
        // For multi-string data this leaves the separators: 41 00 00 00 00 00 decodes to A and two
        // NULs, of which one stays.
        if (!text.empty() && text.back() == u'\0')
            text.pop_back();
        return NarrowText(text);
    }

    // Stops after eight digits so the value fits 32 bits; a ninth is left for the caller, whose
    // check for the closing parenthesis then fails. False when there is no digit.
    static bool ReadHexNumber(std::u16string_view s, std::size_t& i, DWORD& value) {
        const std::size_t start = i;
        value = 0;
        while (i < s.size() && HexDigitValue(s[i]) >= 0 && i - start < 8)
            value = (value << 4) | static_cast<DWORD>(HexDigitValue(s[i++]));
        return i > start;
    }

    // Reads up to the unescaped terminator at or after s[i]; i ends after the terminator.
    // Wine's files escape with C rules and \x code units; .reg files only \\ and \".
    bool ReadEscaped(std::u16string_view s, std::size_t& i, char16_t terminator,
                     std::u16string& out) const {
        while (i < s.size()) {
            const char16_t c = s[i++];
            if (c == terminator)
                return true;
            if (c != u'\\') {
                out.push_back(c);
                continue;
            }
            if (i >= s.size())
                return false;
            const char16_t e = s[i++];
            if (m_format != Format::Wine) {
                // Before any other character the backslash is ordinary text here, so C:\dir stays
                // as it is, while C:\\dir gives the same result.
                if (e != u'\\' && e != u'"')
                    out.push_back(u'\\');
                out.push_back(e);
                continue;
            }
            out.push_back(WineEscape(s, i, e));
        }
        return false;
    }

    static char16_t WineEscape(std::u16string_view s, std::size_t& i, char16_t e) {
        switch (e) {
        case u'n':
            return u'\n';
        case u'r':
            return u'\r';
        case u't':
            return u'\t';
        case u'a':
            return u'\a';
        case u'b':
            return u'\b';
        case u'f':
            return u'\f';
        case u'v':
            return u'\v';
        case u'e':
            return 0x1B;
        // Takes at most four digits, one code unit, so in \x00e9a the last letter is plain text.
        // Without digits the result is NUL.
        case u'x': {
            char16_t v = 0;
            for (int k = 0; k < 4 && i < s.size() && HexDigitValue(s[i]) >= 0; ++k)
                v = static_cast<char16_t>(v * 16 + HexDigitValue(s[i++]));
            return v;
        }
        default:
            break;
        }
        if (e >= u'0' && e <= u'7') {
            // Up to three octal digits in all: \101 gives 1, then 8, then 65, the letter A.
            char16_t v = static_cast<char16_t>(e - u'0');
            for (int k = 0; k < 2 && i < s.size() && s[i] >= u'0' && s[i] <= u'7'; ++k)
                v = static_cast<char16_t>(v * 8 + (s[i++] - u'0'));
            return v;
        }
        // Other characters stand for themselves, which covers the backslash, the quote and the
        // bracket.
        return e;
    }
};

ParsedFile Parse(std::string_view bytes, Format format) {
    std::string error;
    std::u16string text = DecodeFileText(bytes, error);
    if (!error.empty()) {
        ParsedFile failed;
        failed.error = error;
        return failed;
    }
    return Parser(std::move(text), format).Run();
}

Node& ChildFor(Node& parent, const std::string& name) {
    std::unique_ptr<Node>& slot = parent.children[FoldName(name)];
    if (!slot) {
        slot = std::make_unique<Node>();
        slot->name = name;
    }
    return *slot;
}

// Erasing the last component frees its whole subtree. A missing key is no fault, and an empty
// path, the classes root itself, is left alone.
void RemoveKey(Node& root, const std::vector<std::string>& path) {
    if (path.empty())
        return;
    Node* node = &root;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        auto it = node->children.find(FoldName(path[k]));
        if (it == node->children.end())
            return;
        node = it->second.get();
    }
    // The parent's ordered list may still point at the freed node until FinishTree rebuilds it.
    node->children.erase(FoldName(path.back()));
}

} // namespace

// Folds ASCII letters only; other bytes stay. Children and values are both stored under folded
// names, so every lookup must fold first, and ComponentHash and SameFolded must agree with it.
std::string FoldName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

ParsedFile ParseWineRegistry(std::string_view bytes) {
    return Parse(bytes, Format::Wine);
}
ParsedFile ParseRegFile(std::string_view bytes) {
    return Parse(bytes, Format::RegEdit5);
}

// Order matters: later values replace earlier ones, and a key removed and then listed again starts
// out empty. A section without values still creates its key, and values listed under a removal are
// ignored.
void ApplySections(Node& root, const ParsedFile& file) {
    for (const Section& section : file.sections) {
        if (section.removeKey) {
            RemoveKey(root, section.path);
            continue;
        }
        Node* node = &root;
        for (const std::string& part : section.path)
            node = &ChildFor(*node, part);
        for (const auto& [name, value] : section.values) {
            if (value)
                node->values[FoldName(name)] = *value;
            else
                node->values.erase(FoldName(name));
        }
    }
}

// Rebuilds the lists from nothing, so it can be run again after more sections are applied. The
// recursion goes as deep as the tree, which the parser's depth limit bounds.
void FinishTree(Node& root) {
    root.ordered.clear();
    root.ordered.reserve(root.children.size());
    for (auto& [folded, child] : root.children) {
        root.ordered.push_back(child.get());
        FinishTree(*child);
    }
}

} // namespace tarvik::registry

#include "templates/template_expand.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// What each byte means to the scanners: one table read per byte.
enum ByteClass : std::uint8_t {
    kLiteralByte = 0,
    kSpecialByte = 1,    // @ [ ] { | }
    kTerminatorByte = 2, // ends a variable name
};

constexpr char kSpecialSet[] = "@[]{|}";
constexpr std::string_view kSpecials = kSpecialSet;

// The 32 bytes that end a variable name.
constexpr std::string_view kNameTerminators = "@{|}[]()!#$%^&*-+:;<>,.~?/'\"\\ \n\t";
static_assert(kNameTerminators.size() == 32);

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (char c : kSpecials)
        classes[static_cast<unsigned char>(c)] |= kSpecialByte;
    for (char c : kNameTerminators)
        classes[static_cast<unsigned char>(c)] |= kTerminatorByte;
    return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = MakeByteClasses();

// Reads the text into its pieces: what the scanners below would find, in the order they find
// it, whatever the variables are.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::vector<CParsedTemplate::Piece> Pieces() const {
        std::vector<CParsedTemplate::Piece> pieces;
        std::size_t pos = 0;
        for (;;) {
            const std::size_t special = FindSpecial(pos);
            if (special == m_text.size())
                break;
            CParsedTemplate::Piece piece{pos, special - pos, 0, 0, m_text[special]};
            pos = special + 1;
            if (piece.special == '@') {
                const std::size_t nameEnd = NameEnd(pos);
                piece.nameAt = pos;
                piece.nameLength = nameEnd - pos;
                pos = nameEnd;
            }
            pieces.push_back(piece);
        }
        pieces.push_back({pos, m_text.size() - pos, 0, 0, '\0'});
        pieces.push_back({m_text.size(), 0, 0, 0, '\0'});
        return pieces;
    }

private:
    // The position of the next special character at or after pos, or the end of the text.
    // The text ends with its NUL (it holds none before), so the C library's vectorised span
    // search can run over it.
    std::size_t FindSpecial(std::size_t pos) const {
        return pos + std::strcspn(m_text.data() + pos, kSpecialSet);
    }
    std::size_t NameEnd(std::size_t pos) const {
        while (pos < m_text.size() &&
               (kByteClasses[static_cast<unsigned char>(m_text[pos])] & kTerminatorByte) == 0)
            ++pos;
        return pos;
    }

    std::string_view m_text;
};

// The scanners follow the pieces and build their text in place at the end of the one result
// string: a nested construct whose text is not taken is cut off again, so no construct needs a
// string of its own. Each scanner gives its status; its text is what it left at the end of the
// result. Taking an end piece moves to the empty one after it, and no further.
class Expander {
public:
    Expander(const CParsedTemplate& parsed, TemplateLookup lookup, const void* variables,
             std::string& result)
        : m_parsed(parsed), m_pieces(parsed.Pieces().data()),
          m_last(parsed.Pieces().size() - 1), m_lookup(lookup), m_variables(variables),
          m_result(result) {}

    int ScanTopLevel();

private:
    using Piece = CParsedTemplate::Piece;

    const Piece& Take(std::size_t& at) const {
        const Piece& piece = m_pieces[at];
        if (at < m_last)
            ++at;
        return piece;
    }
    void AppendLiteral(const Piece& piece) { m_result += m_parsed.Literal(piece); }
    std::string_view ValueOf(const Piece& piece) const {
        if (piece.nameLength == 0)
            return {}; // an empty name is always missing, whatever was set under ""
        return m_lookup(m_variables, m_parsed.Name(piece));
    }
    int ScanOptional(std::size_t& at);
    int ScanGroup(std::size_t& at);

    const CParsedTemplate& m_parsed;
    const Piece* m_pieces;
    std::size_t m_last;
    TemplateLookup m_lookup;
    const void* m_variables;
    std::string& m_result;
};

int Expander::ScanTopLevel() {
    std::size_t at = 0;
    for (;;) {
        const Piece& piece = Take(at);
        const char c = piece.special;
        if (c == '\0') {
            AppendLiteral(piece);
            return kTemplateOk;
        }
        if (c == '|' || c == '}' || c == ']')
            return kTemplateMisplacedSpecial;
        AppendLiteral(piece);
        if (c == '@') {
            std::string_view value = ValueOf(piece);
            if (value.empty())
                return kTemplateMissingVariable;
            m_result += value;
        } else {
            int status = c == '[' ? ScanOptional(at) : ScanGroup(at);
            if (status != kTemplateOk)
                return status;
        }
    }
}

// at starts just after the '['. The part is dropped when a variable referenced directly in
// it is missing or a group directly in it fails; nested optional parts only drop themselves.
int Expander::ScanOptional(std::size_t& at) {
    const std::size_t start = m_result.size();
    bool keep = true;
    for (;;) {
        const Piece& piece = Take(at);
        switch (piece.special) {
        case '\0':
            AppendLiteral(piece);
            return kTemplateUnclosedOptional;
        case '@': {
            std::string_view value = ValueOf(piece);
            if (value.empty()) {
                keep = false;
            } else {
                AppendLiteral(piece);
                m_result += value;
            }
            break;
        }
        case '[': {
            AppendLiteral(piece);
            const std::size_t nested = m_result.size();
            if (ScanOptional(at) != kTemplateOk)
                m_result.resize(nested);
            break;
        }
        case '{': {
            AppendLiteral(piece);
            const std::size_t nested = m_result.size();
            if (ScanGroup(at) != kTemplateOk) {
                m_result.resize(nested);
                keep = false;
            }
            break;
        }
        case ']':
            if (keep)
                AppendLiteral(piece);
            else
                m_result.resize(start);
            return kTemplateOk;
        default:
            return kTemplateMisplacedSpecial;
        }
    }
}

// at starts just after the '{'. Exactly one alternative must apply; they are tried from left
// to right and the group fails as soon as a second applying one ends. The result holds the
// chosen alternative's text up to chosenEnd and the alternative being read after it.
int Expander::ScanGroup(std::size_t& at) {
    std::size_t chosenEnd = m_result.size();
    bool applies = true;
    bool chosen = false;
    for (;;) {
        const Piece& piece = Take(at);
        const char c = piece.special;
        switch (c) {
        case '\0':
            m_result.resize(chosenEnd);
            AppendLiteral(piece);
            return kTemplateUnclosedGroup;
        case '@': {
            std::string_view value = ValueOf(piece);
            if (value.empty()) {
                applies = false;
            } else {
                AppendLiteral(piece);
                m_result += value;
            }
            break;
        }
        case '{': {
            AppendLiteral(piece);
            const std::size_t nested = m_result.size();
            if (ScanGroup(at) != kTemplateOk) {
                m_result.resize(nested);
                applies = false;
            }
            break;
        }
        case '[': {
            AppendLiteral(piece);
            const std::size_t nested = m_result.size();
            if (ScanOptional(at) != kTemplateOk)
                m_result.resize(nested);
            break;
        }
        case '|':
        case '}':
            if (applies && chosen) {
                m_result.resize(chosenEnd);
                return kTemplateSeveralApply;
            }
            if (applies) {
                AppendLiteral(piece);
                chosenEnd = m_result.size();
                chosen = true;
            } else {
                m_result.resize(chosenEnd);
            }
            if (c == '}')
                return chosen ? kTemplateOk : kTemplateNoneApplies;
            applies = true;
            break;
        default:
            m_result.resize(chosenEnd);
            return kTemplateMisplacedSpecial;
        }
    }
}

std::string_view FindInMap(const void* variables, std::string_view name) {
    const auto& map = *static_cast<const TemplateVariables*>(variables);
    auto it = map.find(name);
    return it == map.end() ? std::string_view() : std::string_view(it->second);
}

} // namespace

CParsedTemplate::CParsedTemplate(const char* text)
    : m_text(text ? text : ""), m_pieces(Parser(m_text).Pieces()) {}

bool CParsedTemplate::IsParseOf(const char* text) const {
    return std::strcmp(m_text.c_str(), text ? text : "") == 0;
}

int Expand(const CParsedTemplate& parsed, TemplateLookup lookup, const void* variables,
           std::string& result) {
    result.clear();
    return Expander(parsed, lookup, variables, result).ScanTopLevel();
}

int Expand(const char* text, TemplateLookup lookup, const void* variables, std::string& result) {
    return Expand(CParsedTemplate(text), lookup, variables, result);
}

int Expand(const char* text, const TemplateVariables& variables, std::string& result) {
    return Expand(text, &FindInMap, &variables, result);
}

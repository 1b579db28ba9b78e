#include "templates/template_expand.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// The scanners build their text in place at the end of the one result string: a nested
// construct whose text is not taken is cut off again, so no construct needs a string of
// its own. Each scanner gives its status; its text is what it left at the end of the result.
class Expander {
public:
    Expander(std::string_view text, TemplateLookup lookup, const void* variables,
             std::string& result)
        : m_text(text), m_lookup(lookup), m_variables(variables), m_result(result) {}

    int ScanTopLevel();

private:
    bool Is(std::size_t pos, ByteClass byteClass) const {
        return (kByteClasses[static_cast<unsigned char>(m_text[pos])] & byteClass) != 0;
    }
    // The position of the next special character at or after pos, or the end of the text.
    // The text ends with its NUL (it holds none before), so the C library's vectorised span
    // search can run over it.
    std::size_t FindSpecial(std::size_t pos) const {
        return pos + std::strcspn(m_text.data() + pos, kSpecialSet);
    }
    void AppendLiteral(std::size_t from, std::size_t to) {
        m_result.append(m_text.data() + from, to - from);
    }
    // Appends the rest of the text from pos and moves pos to its end.
    void AppendRest(std::size_t& pos) {
        AppendLiteral(pos, m_text.size());
        pos = m_text.size();
    }
    std::string_view ReadReference(std::size_t& pos) const;
    int ScanOptional(std::size_t& pos);
    int ScanGroup(std::size_t& pos);

    std::string_view m_text;
    TemplateLookup m_lookup;
    const void* m_variables;
    std::string& m_result;
};

// pos starts just after the '@' and ends on the name's terminator (or the end of the text).
std::string_view Expander::ReadReference(std::size_t& pos) const {
    std::size_t end = pos;
    while (end < m_text.size() && !Is(end, kTerminatorByte))
        ++end;
    std::string_view name = m_text.substr(pos, end - pos);
    pos = end;
    if (name.empty())
        return {}; // an empty name is always missing, whatever was set under ""
    return m_lookup(m_variables, name);
}

int Expander::ScanTopLevel() {
    std::size_t pos = 0;
    for (;;) {
        std::size_t special = FindSpecial(pos);
        if (special == m_text.size()) {
            AppendRest(pos);
            return kTemplateOk;
        }
        const char c = m_text[special];
        if (c == '|' || c == '}' || c == ']')
            return kTemplateMisplacedSpecial;
        AppendLiteral(pos, special);
        pos = special + 1;
        if (c == '@') {
            std::string_view value = ReadReference(pos);
            if (value.empty())
                return kTemplateMissingVariable;
            m_result += value;
        } else {
            int status = c == '[' ? ScanOptional(pos) : ScanGroup(pos);
            if (status != kTemplateOk)
                return status;
        }
    }
}

// pos starts just after the '['. The part is dropped when a variable referenced directly in
// it is missing or a group directly in it fails; nested optional parts only drop themselves.
int Expander::ScanOptional(std::size_t& pos) {
    const std::size_t start = m_result.size();
    bool keep = true;
    for (;;) {
        std::size_t special = FindSpecial(pos);
        if (special == m_text.size()) {
            AppendRest(pos);
            return kTemplateUnclosedOptional;
        }
        const std::size_t literal = pos;
        pos = special + 1;
        switch (m_text[special]) {
        case '@': {
            std::string_view value = ReadReference(pos);
            if (value.empty()) {
                keep = false;
            } else {
                AppendLiteral(literal, special);
                m_result += value;
            }
            break;
        }
        case '[': {
            AppendLiteral(literal, special);
            const std::size_t nested = m_result.size();
            if (ScanOptional(pos) != kTemplateOk)
                m_result.resize(nested);
            break;
        }
        case '{': {
            AppendLiteral(literal, special);
            const std::size_t nested = m_result.size();
            if (ScanGroup(pos) != kTemplateOk) {
                m_result.resize(nested);
                keep = false;
            }
            break;
        }
        case ']':
            if (keep)
                AppendLiteral(literal, special);
            else
                m_result.resize(start);
            return kTemplateOk;
        default:
            return kTemplateMisplacedSpecial;
        }
    }
}

// pos starts just after the '{'. Exactly one alternative must apply; they are tried from left
// to right and the group fails as soon as a second applying one ends. The result holds the
// chosen alternative's text up to chosenEnd and the alternative being read after it.
int Expander::ScanGroup(std::size_t& pos) {
    std::size_t chosenEnd = m_result.size();
    bool applies = true;
    bool chosen = false;
    for (;;) {
        std::size_t special = FindSpecial(pos);
        if (special == m_text.size()) {
            m_result.resize(chosenEnd);
            AppendRest(pos);
            return kTemplateUnclosedGroup;
        }
        const std::size_t literal = pos;
        pos = special + 1;
        const char c = m_text[special];
        switch (c) {
        case '@': {
            std::string_view value = ReadReference(pos);
            if (value.empty()) {
                applies = false;
            } else {
                AppendLiteral(literal, special);
                m_result += value;
            }
            break;
        }
        case '{': {
            AppendLiteral(literal, special);
            const std::size_t nested = m_result.size();
            if (ScanGroup(pos) != kTemplateOk) {
                m_result.resize(nested);
                applies = false;
            }
            break;
        }
        case '[': {
            AppendLiteral(literal, special);
            const std::size_t nested = m_result.size();
            if (ScanOptional(pos) != kTemplateOk)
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
                AppendLiteral(literal, special);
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

int Expand(const char* text, TemplateLookup lookup, const void* variables, std::string& result) {
    result.clear();
    Expander expander(std::string_view(text ? text : ""), lookup, variables,
                      result);
    return expander.ScanTopLevel();
}

int Expand(const char* text, const TemplateVariables& variables, std::string& result) {
    return Expand(text, &FindInMap, &variables, result);
}

#include "templates/template_expand.h"

#include <string_view>

namespace {

constexpr std::string_view kSpecials = "@[]{|}";

// The 32 bytes that end a variable name.
constexpr std::string_view kNameTerminators = "@{|}[]()!#$%^&*-+:;<>,.~?/'\"\\ \n\t";
static_assert(kNameTerminators.size() == 32);

// What a nested construct hands back to the scan that started it.
struct Scanned {
    std::string text;
    int status = kTemplateOk;
};

class Expander {
public:
    Expander(std::string_view text, const TemplateVariables& variables)
        : m_text(text), m_variables(variables) {}

    int ScanTopLevel(std::string& result);

private:
    size_t FindSpecial(size_t pos) const { return m_text.find_first_of(kSpecials, pos); }
    std::string_view Literal(size_t from, size_t to) const {
        return m_text.substr(from, to - from);
    }
    std::string_view Rest(size_t& pos) const {
        std::string_view rest = m_text.substr(pos);
        pos = m_text.size();
        return rest;
    }
    std::string_view ReadReference(size_t& pos) const;
    Scanned ScanOptional(size_t& pos) const;
    Scanned ScanGroup(size_t& pos) const;

    std::string_view m_text;
    const TemplateVariables& m_variables;
};

// pos starts just after the '@' and ends on the name's terminator (or the end of the text).
std::string_view Expander::ReadReference(size_t& pos) const {
    size_t end = m_text.find_first_of(kNameTerminators, pos);
    if (end == std::string_view::npos)
        end = m_text.size();
    std::string_view name = Literal(pos, end);
    pos = end;
    if (name.empty())
        return {}; // an empty name is always missing, whatever was set under ""
    auto it = m_variables.find(name);
    return it == m_variables.end() ? std::string_view() : std::string_view(it->second);
}

int Expander::ScanTopLevel(std::string& result) {
    size_t pos = 0;
    for (;;) {
        size_t special = FindSpecial(pos);
        if (special == std::string_view::npos) {
            result += Rest(pos);
            return kTemplateOk;
        }
        std::string_view literal = Literal(pos, special);
        pos = special + 1;
        switch (m_text[special]) {
        case '@': {
            result += literal;
            std::string_view value = ReadReference(pos);
            if (value.empty())
                return kTemplateMissingVariable;
            result += value;
            break;
        }
        case '[':
        case '{': {
            result += literal;
            Scanned part = m_text[special] == '[' ? ScanOptional(pos) : ScanGroup(pos);
            result += part.text;
            if (part.status != kTemplateOk)
                return part.status;
            break;
        }
        default:
            return kTemplateMisplacedSpecial;
        }
    }
}

// pos starts just after the '['. The part is dropped when a variable referenced directly in
// it is missing or a group directly in it fails; nested optional parts only drop themselves.
Scanned Expander::ScanOptional(size_t& pos) const {
    std::string text;
    bool keep = true;
    for (;;) {
        size_t special = FindSpecial(pos);
        if (special == std::string_view::npos) {
            text += Rest(pos);
            return {std::move(text), kTemplateUnclosedOptional};
        }
        std::string_view literal = Literal(pos, special);
        pos = special + 1;
        switch (m_text[special]) {
        case '@': {
            std::string_view value = ReadReference(pos);
            if (value.empty()) {
                keep = false;
            } else {
                text += literal;
                text += value;
            }
            break;
        }
        case '[': {
            text += literal;
            Scanned nested = ScanOptional(pos);
            if (nested.status == kTemplateOk)
                text += nested.text;
            break;
        }
        case '{': {
            text += literal;
            Scanned group = ScanGroup(pos);
            if (group.status == kTemplateOk)
                text += group.text;
            else
                keep = false;
            break;
        }
        case ']':
            if (!keep)
                return {};
            text += literal;
            return {std::move(text), kTemplateOk};
        default:
            return {std::move(text), kTemplateMisplacedSpecial};
        }
    }
}

// pos starts just after the '{'. Exactly one alternative must apply; they are tried from left
// to right and the group fails as soon as a second applying one ends.
Scanned Expander::ScanGroup(size_t& pos) const {
    std::string chosenText;
    std::string alternative;
    bool applies = true;
    bool chosen = false;
    for (;;) {
        size_t special = FindSpecial(pos);
        if (special == std::string_view::npos) {
            chosenText += Rest(pos);
            return {std::move(chosenText), kTemplateUnclosedGroup};
        }
        std::string_view literal = Literal(pos, special);
        pos = special + 1;
        char c = m_text[special];
        switch (c) {
        case '@': {
            std::string_view value = ReadReference(pos);
            if (value.empty()) {
                applies = false;
            } else {
                alternative += literal;
                alternative += value;
            }
            break;
        }
        case '{': {
            alternative += literal;
            Scanned nested = ScanGroup(pos);
            if (nested.status == kTemplateOk)
                alternative += nested.text;
            else
                applies = false;
            break;
        }
        case '[': {
            alternative += literal;
            Scanned optional = ScanOptional(pos);
            if (optional.status == kTemplateOk)
                alternative += optional.text;
            break;
        }
        case '|':
        case '}':
            if (applies) {
                if (chosen)
                    return {std::move(chosenText), kTemplateSeveralApply};
                alternative += literal;
                chosenText += alternative;
                chosen = true;
            }
            if (c == '}')
                return {std::move(chosenText), chosen ? kTemplateOk : kTemplateNoneApplies};
            applies = true;
            alternative.clear();
            break;
        default:
            return {std::move(chosenText), kTemplateMisplacedSpecial};
        }
    }
}

} // namespace

int Expand(const char* text, const TemplateVariables& variables, std::string& result) {
    result.clear();
    Expander expander(text ? std::string_view(text) : std::string_view(), variables);
    return expander.ScanTopLevel(result);
}

// The template language: literal text with @name references, [optional] parts and
// {alternative|groups}. Expand turns one template text and its variables into output text.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Result codes of the template operations. 0 to 3 belong to the writer, 4 to 9 to expansion.
enum TemplateCode : int {
    kTemplateOk = 0,
    kTemplateNoSink = 1,           // Emit with no sink installed
    kTemplateSinkFailed = 2,       // the sink reported failure
    kTemplateNotLive = 3,          // the template is not live in this writer
    kTemplateMissingVariable = 4,  // a variable referenced at top level is missing
    kTemplateSeveralApply = 5,     // more than one alternative of a group applies
    kTemplateNoneApplies = 6,      // no alternative of a group applies
    kTemplateUnclosedGroup = 7,    // a group has no closing }
    kTemplateUnclosedOptional = 8, // an optional part has no closing ]
    kTemplateMisplacedSpecial = 9, // ] | or } where it is not allowed
};

// Variable name -> value, compared byte for byte. An empty value counts as not set.
using TemplateVariables = std::map<std::string, std::string, std::less<>>;

// Gives the value of the variable name (never empty) from variables, or an empty view when
// it is not set. The view must stay valid until the expansion ends.
using TemplateLookup = std::string_view (*)(const void* variables, std::string_view name);

// A template text read once into the pieces that expansion follows: each piece is the
// literal run up to a special character and that character (with the name after an '@'), and
// the text ends with two end pieces, the literal rest of the text and an empty one.
class CParsedTemplate {
public:
    struct Piece {
        std::size_t literalAt;
        std::size_t literalLength;
        std::size_t nameAt;     // after '@': the name, up to its terminator
        std::size_t nameLength;
        char special;             // @ [ ] { | } or NUL for the end of the text
    };

    // text is NUL-terminated; null counts as empty. The parse keeps its own copy of the text.
    explicit CParsedTemplate(const char* text);

    // Whether text (NUL-terminated, null counts as empty) is the text this was parsed from.
    bool IsParseOf(const char* text) const;
    std::string_view Literal(const Piece& piece) const {
        return std::string_view(m_text).substr(piece.literalAt, piece.literalLength);
    }
    std::string_view Name(const Piece& piece) const {
        return std::string_view(m_text).substr(piece.nameAt, piece.nameLength);
    }
    const std::vector<Piece>& Pieces() const { return m_pieces; }

private:
    std::string m_text;
    std::vector<Piece> m_pieces;
};

// Expands text (NUL-terminated; null counts as empty) into result, which is emptied first.
// Gives 0 or one of the codes 4 to 9; on failure result keeps the text produced so far.
int Expand(const char* text, TemplateLookup lookup, const void* variables, std::string& result);
int Expand(const char* text, const TemplateVariables& variables, std::string& result);
// The same for a text parsed before, so that a template written many times is read once.
int Expand(const CParsedTemplate& parsed, TemplateLookup lookup, const void* variables,
           std::string& result);

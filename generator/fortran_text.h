// Small text rules of the generated Fortran: names, comments, constants.
#pragma once

#include "platform/api/oleauto.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

class CFortranType;

// A Fortran name cannot start with "_": the first character becomes "$", as the procedure
// and argument names already have it.
std::string FortranName(std::string name);

// The type text of a mapping, with the "$" rule applied to the record name it refers to.
std::string TypeText(const CFortranType& type);
std::string TypeText(std::string text);

// Line breaks inside a text that goes into a comment would end the comment: they become
// blanks.
std::string CommentText(std::string text);
// The same for a text that follows the "!" directly: one that would make the comment read as
// a directive (letters and "$", as in "KVR$ ...", or "$" right after the "!") gets a blank in
// front.
std::string LeadingCommentText(std::string text);

// A text between double quotes of a Fortran character constant, with each quote doubled.
std::string QuotedText(std::string_view text);
// The same for a constant between quote characters (' or "), which no byte of the text can
// end: each quote is doubled, and a control character (a line end, a tab), which no source
// line can hold, leaves the constant for a CHAR(n) joined with "//" and opens it again.
// The constant's own quotes stay the caller's: "a" + line feed + "b" with '"' gives
// a" // CHAR(10) // "b.
std::string ConstantText(std::string_view text, char quote);

// Whether a byte may stand in a Fortran name of the dialects: a letter, a digit, "_" or "$"
// (dollar: "$" too).
bool IsNameByte(char c, bool dollar);
// A library's name with every byte that no name may hold (anything but ASCII letters, digits
// and "_") made "_"; leading: a first "$", the table's form of "_", stays.
std::string NameBytesOnly(std::string name, bool leading);

// A module name that Fortran accepts: every character other than a letter, a digit, "_" and
// "$" becomes "_".
std::string FortranModuleName(std::string name);

// A value text as a constant of the given Fortran type: integers above the range of the
// kind are written as the signed value with the same bits, the most negative INTEGER(4) as
// an expression, and REAL(8) values as double-precision constants. Other texts stay as they
// are.
std::string FortranConstant(const std::string& valueText, const std::string& typeText);
// The same for a type given by its storage: an integer of integerBytes (1, 2 or 4; 0 for a
// type that is no integer), or a double-precision real.
std::string FortranConstant(const std::string& valueText, int integerBytes, bool doublePrecision);

// The local date as mm/dd/yy.
std::string LocalDateText();
// The UTC date as mm/dd/yy of a SOURCE_DATE_EPOCH value: decimal seconds since 1970, up to
// the end of 2999; nothing for any other text.
std::optional<std::string> UtcDateOfEpoch(std::string_view seconds);

} // namespace tarvik

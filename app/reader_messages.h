// How the application tells the user why type information could not be read: each reason of
// the reader has one string-table message.
#pragma once

#include "resources/string_table.h"
#include "typeinfo/reader_error.h"

#include <string>

// Defined by platform/api/typelib_loader.h, which brings the system headers with it.
struct TypeLibDamage;

namespace tarvik {

// The message for a failure of the reader; IDS_TYPELIB_CANNOT_OPEN for anything unknown.
StringId ReaderMessageId(ReaderError error);

// Its text. Each text is written to follow the name of the source directly.
std::string ReaderMessageText(ReaderError error);

// Where a library is damaged, in words: "the function record of function 2 of type 9
// (IShapeCalls) at offset 0x2000001A0 holds a length that does not fit".
std::string DamageText(const TypeLibDamage& damage);

} // namespace tarvik

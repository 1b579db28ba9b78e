// Text renderings of the values a type-library dump shows: hexadecimal and flag numbers,
// GUIDs, quoted strings, symbolic enumeration names, VARTYPEs and VARIANT values.
// Every function appends to the given string.
#pragma once

#include "platform/api/oleauto.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvik::tlbdump {

// "0x" and exactly eight upper-case hex digits.
void AppendHex8(std::string& out, std::uint32_t value);
// "0x" and at least four upper-case hex digits.
void AppendFlags(std::string& out, std::uint32_t value);
void AppendDecimal(std::string& out, long long value);
void AppendUnsigned(std::string& out, unsigned long long value);
// "FAILED(0x........)" for a failed call.
void AppendFail(std::string& out, HRESULT hr);
void AppendGuid(std::string& out, const GUID& guid);

// The quoted, escaped UTF-8 form of `length` UTF-16 units.
void AppendQuoted(std::string& out, const OLECHAR* text, std::size_t length);
// "null" for a null BSTR, else its quoted form (its full length, embedded NULs included).
void AppendBstr(std::string& out, BSTR text);

void AppendTypeKind(std::string& out, long value);
void AppendSysKind(std::string& out, long value);
void AppendFuncKind(std::string& out, long value);
void AppendInvokeKind(std::string& out, long value);
void AppendCallConv(std::string& out, long value);
void AppendVarKind(std::string& out, long value);
// "VT_" and the base type's name (or "VT_#" and its number), then one "|VT_..." per flag.
void AppendVarType(std::string& out, VARTYPE vt);

// "vt=... raw=... text=...": the stored bits, then the text VariantChangeType gives.
void AppendValue(std::string& out, const VARIANT& value);

} // namespace tarvik::tlbdump

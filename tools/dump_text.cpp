/*
 * Turns numbers, GUIDs, strings, enumeration values and VARIANTs into single-line text appended to
 * a caller's string. Numeric output goes through one bounded snprintf helper, and string output
 * through a UTF-16 to UTF-8 pass that escapes what would break a quoted line. Values without a
 * symbolic name are shown as numbers, so unexpected input still leaves a readable trace.
 * AppendValue combines these parts: the type, the stored content, then the text the platform's own
 * conversion gives. No state is kept between calls.
 */
#include "tools/dump_text.h"

#include "platform/api/comptr.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace tarvik::tlbdump {

namespace {

// Formats into a 64-byte stack buffer and appends the result. snprintf returns the length it
// wanted to write, so the count is capped at 63, the most the buffer can hold before its NUL; a
// negative return appends nothing. The longest fixed format here, a GUID, needs 38 characters.
// Arguments pass through C varargs, so their types must match the format exactly.
template <class... Args>
void AppendFormatted(std::string& out, const char* format, Args... args) {
    std::array<char, 64> buffer{};
    int n = std::snprintf(buffer.data(), buffer.size(), format, args...);
    if (n > 0)
        out.append(buffer.data(),
                   std::min<std::size_t>(static_cast<std::size_t>(n), buffer.size() - 1));
}

// Writes one code point in one to four bytes: a lead byte with the top bits, then six bits per
// following byte. For U+20AC the three-byte branch gives E2 82 AC. Surrogates are not checked
// here, so the caller has to combine or divert them first.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(std::uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendEscaped(std::string& out, std::uint32_t c) {
    switch (c) {
    case '\\':
        out += "\\\\";
        break;
    case '"':
        out += "\\\"";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        // The remaining control characters become a fixed two-digit escape, so 0x01 gives \x01 and
        // an embedded NUL \x00; other characters are written as UTF-8.
        if (c < 0x20 || c == 0x7F)
            AppendFormatted(out, "\\x%02X", static_cast<unsigned>(c));
        else
            AppendUtf8(out, c);
    }
}

// The name at index `value`, or the value in decimal when the table has none.
void AppendName(std::string& out, std::span<const char* const> names, long value) {
    // The sign is tested before the cast, since a negative value cast to size_t would become a
    // huge index.
    if (value >= 0 && static_cast<std::size_t>(value) < names.size())
        out += names[static_cast<std::size_t>(value)];
    else
        AppendDecimal(out, value);
}

// Expects a type with its flag bits already masked off and returns the name without the VT_
// prefix, which AppendVarType adds. A null return tells that caller to print the number instead.
const char* BaseTypeName(unsigned vt) {
    switch (vt) {
    case VT_EMPTY:
        return "EMPTY";
    case VT_NULL:
        return "NULL";
    case VT_I2:
        return "I2";
    case VT_I4:
        return "I4";
    case VT_R4:
        return "R4";
    case VT_R8:
        return "R8";
    case VT_CY:
        return "CY";
    case VT_DATE:
        return "DATE";
    case VT_BSTR:
        return "BSTR";
    case VT_DISPATCH:
        return "DISPATCH";
    case VT_ERROR:
        return "ERROR";
    case VT_BOOL:
        return "BOOL";
    case VT_VARIANT:
        return "VARIANT";
    case VT_UNKNOWN:
        return "UNKNOWN";
    case VT_DECIMAL:
        return "DECIMAL";
    case VT_I1:
        return "I1";
    case VT_UI1:
        return "UI1";
    case VT_UI2:
        return "UI2";
    case VT_UI4:
        return "UI4";
    case VT_I8:
        return "I8";
    case VT_UI8:
        return "UI8";
    case VT_INT:
        return "INT";
    case VT_UINT:
        return "UINT";
    case VT_VOID:
        return "VOID";
    case VT_HRESULT:
        return "HRESULT";
    case VT_PTR:
        return "PTR";
    case VT_SAFEARRAY:
        return "SAFEARRAY";
    case VT_CARRAY:
        return "CARRAY";
    case VT_USERDEFINED:
        return "USERDEFINED";
    case VT_LPSTR:
        return "LPSTR";
    case VT_LPWSTR:
        return "LPWSTR";
    case VT_RECORD:
        return "RECORD";
    case VT_INT_PTR:
        return "INT_PTR";
    case VT_UINT_PTR:
        return "UINT_PTR";
    case VT_FILETIME:
        return "FILETIME";
    case VT_BLOB:
        return "BLOB";
    case VT_STREAM:
        return "STREAM";
    case VT_STORAGE:
        return "STORAGE";
    case VT_STREAMED_OBJECT:
        return "STREAMED_OBJECT";
    case VT_STORED_OBJECT:
        return "STORED_OBJECT";
    case VT_BLOB_OBJECT:
        return "BLOB_OBJECT";
    case VT_CF:
        return "CF";
    case VT_CLSID:
        return "CLSID";
    case VT_VERSIONED_STREAM:
        return "VERSIONED_STREAM";
    case VT_BSTR_BLOB:
        return "BSTR_BLOB";
    default:
        return nullptr;
    }
}

// Gives the bit pattern of a 4-byte or 8-byte value as an unsigned integer of the same size; other
// sizes fail the assertion at compile time. memcpy is used because reading the value through a
// pointer of another type would be undefined behaviour.
template <class T>
auto BitsOf(T value) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    static_assert(sizeof(Bits) == sizeof(T));
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The stored value of a VARIANT without flag bits, as far as its type is a plain scalar.
void AppendRawValue(std::string& out, const VARIANT& v) {
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        out += '-';
        break;
    case VT_I1:
        // Plain char may be unsigned, in which case a stored -5 would print as 251 without this
        // cast.
        AppendDecimal(out, static_cast<signed char>(v.cVal));
        break;
    case VT_I2:
        AppendDecimal(out, v.iVal);
        break;
    case VT_I4:
        AppendDecimal(out, v.lVal);
        break;
    case VT_INT:
        AppendDecimal(out, v.intVal);
        break;
    case VT_BOOL:
        AppendDecimal(out, v.boolVal);
        break;
    case VT_I8:
        AppendDecimal(out, v.llVal);
        break;
    case VT_UI1:
        AppendUnsigned(out, v.bVal);
        break;
    case VT_UI2:
        AppendUnsigned(out, v.uiVal);
        break;
    case VT_UI4:
        AppendUnsigned(out, v.ulVal);
        break;
    case VT_UINT:
        AppendUnsigned(out, v.uintVal);
        break;
    case VT_UI8:
        AppendUnsigned(out, v.ullVal);
        break;
    case VT_ERROR:
        AppendHex8(out, static_cast<std::uint32_t>(v.scode));
        break;
    case VT_HRESULT:
        AppendHex8(out, static_cast<std::uint32_t>(v.lVal));
        break;
    // Floating-point values and dates are shown as bits, so nothing is rounded and 0.0 and -0.0
    // stay distinct. For example, -2.0f gives 0xC0000000.
    case VT_R4:
        AppendFormatted(out, "0x%08" PRIX32, BitsOf(v.fltVal));
        break;
    case VT_R8:
        AppendFormatted(out, "0x%016" PRIX64, BitsOf(v.dblVal));
        break;
    case VT_DATE:
        AppendFormatted(out, "0x%016" PRIX64, BitsOf(v.date));
        break;
    // Currency is stored as an integer scaled by 10000 and printed unscaled, so -1.5 appears as
    // -15000.
    case VT_CY:
        AppendDecimal(out, v.cyVal.int64);
        break;
    case VT_BSTR:
        AppendBstr(out, v.bstrVal);
        break;
    case VT_DECIMAL:
        out += "dec(scale=";
        AppendUnsigned(out, v.decVal.scale);
        out += ",sign=";
        AppendUnsigned(out, v.decVal.sign);
        out += ",hi=";
        AppendUnsigned(out, v.decVal.Hi32);
        out += ",lo=";
        AppendUnsigned(out, v.decVal.Lo64);
        out += ')';
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Only presence is shown, because an address would differ from run to run.
        out += v.punkVal ? "nonnull" : "null";
        break;
    default:
        out += '?';
    }
}

void AppendValueText(std::string& out, const VARIANT& v) {
    UniqueVariant text;
    // The conversion writes to a separate VARIANT, so the dumped value is not the destination. A
    // failed call is rendered as its code, and a result of some other type is named rather than
    // read as a string.
    HRESULT hr = VariantChangeType(text.Get(), const_cast<VARIANT*>(&v), 0, VT_BSTR);
    if (FAILED(hr)) {
        AppendFail(out, hr);
    } else if (text.Get()->vt != VT_BSTR) {
        out += "?vt";
        AppendVarType(out, text.Get()->vt);
    } else {
        AppendBstr(out, text.Get()->bstrVal);
    }
}

} // namespace

void AppendHex8(std::string& out, std::uint32_t value) {
    AppendFormatted(out, "0x%08" PRIX32, value);
}

void AppendFlags(std::string& out, std::uint32_t value) {
    AppendFormatted(out, "0x%04" PRIX32, value);
}

void AppendDecimal(std::string& out, long long value) {
    AppendFormatted(out, "%lld", value);
}

void AppendUnsigned(std::string& out, unsigned long long value) {
    AppendFormatted(out, "%llu", value);
}

void AppendFail(std::string& out, HRESULT hr) {
    out += "FAILED(";
    AppendHex8(out, static_cast<std::uint32_t>(hr));
    out += ')';
}

void AppendGuid(std::string& out, const GUID& g) {
    // The small fields are widened to unsigned to match %X. The eight bytes of Data4 are printed
    // in memory order, with a dash after the second.
    AppendFormatted(out, "{%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                    unsigned{g.Data2}, unsigned{g.Data3}, unsigned{g.Data4[0]},
                    unsigned{g.Data4[1]}, unsigned{g.Data4[2]}, unsigned{g.Data4[3]},
                    unsigned{g.Data4[4]}, unsigned{g.Data4[5]}, unsigned{g.Data4[6]},
                    unsigned{g.Data4[7]});
}

void AppendQuoted(std::string& out, const OLECHAR* text, std::size_t length) {
    out += '"';
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t c = text[i];
        // The bound is checked before the next unit is read, so a high surrogate at the very end
        // counts as unpaired.
        if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200,
            // which is 0x1F600; the extra step then skips the low half.
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            // An unpaired surrogate has no valid UTF-8 form, so its unit is shown as an escape.
            AppendFormatted(out, "\\u%04X", static_cast<unsigned>(c));
        } else {
            AppendEscaped(out, c);
        }
    }
    out += '"';
}

void AppendBstr(std::string& out, BSTR text) {
    // The word null stands without quotes, which keeps it apart from a string holding those
    // letters and from an empty string.
    if (!text)
        out += "null";
    else
        AppendQuoted(out, text, SysStringLen(text));
}

void AppendTypeKind(std::string& out, long value) {
    // The order must follow the TYPEKIND values, since the value is the index: ENUM is 0 and UNION
    // is 7. The other tables below depend on their enumerations in the same way.
    static constexpr const char* names[] = {"ENUM",     "RECORD",  "MODULE", "INTERFACE",
                                            "DISPATCH", "COCLASS", "ALIAS",  "UNION"};
    AppendName(out, names, value);
}

void AppendSysKind(std::string& out, long value) {
    static constexpr const char* names[] = {"WIN16", "WIN32", "MAC", "WIN64"};
    AppendName(out, names, value);
}

void AppendFuncKind(std::string& out, long value) {
    static constexpr const char* names[] = {"VIRTUAL", "PUREVIRTUAL", "NONVIRTUAL", "STATIC",
                                            "DISPATCH"};
    AppendName(out, names, value);
}

void AppendInvokeKind(std::string& out, long value) {
    // These constants are single bits (1, 2, 4, 8), so a table by index would have gaps. A
    // combination such as 3 matches no case and is printed as a number.
    switch (value) {
    case INVOKE_FUNC:
        out += "FUNC";
        break;
    case INVOKE_PROPERTYGET:
        out += "PROPERTYGET";
        break;
    case INVOKE_PROPERTYPUT:
        out += "PROPERTYPUT";
        break;
    case INVOKE_PROPERTYPUTREF:
        out += "PROPERTYPUTREF";
        break;
    default:
        AppendDecimal(out, value);
    }
}

void AppendCallConv(std::string& out, long value) {
    static constexpr const char* names[] = {"FASTCALL",  "CDECL",    "MSCPASCAL",
                                            "MACPASCAL", "STDCALL",  "FPFASTCALL",
                                            "SYSCALL",   "MPWCDECL", "MPWPASCAL"};
    AppendName(out, names, value);
}

void AppendVarKind(std::string& out, long value) {
    static constexpr const char* names[] = {"PERINSTANCE", "STATIC", "CONST", "DISPATCH"};
    AppendName(out, names, value);
}

void AppendVarType(std::string& out, VARTYPE vt) {
    // The low twelve bits hold the base type and the top four the flags. 0xF0FF therefore splits
    // into base 255, printed as VT_#255, and all four flags, appended in the table's order.
    unsigned base = vt & VT_TYPEMASK;
    if (const char* name = BaseTypeName(base)) {
        out += "VT_";
        out += name;
    } else {
        out += "VT_#";
        AppendUnsigned(out, base);
    }
    static constexpr std::pair<unsigned, std::string_view> flags[] = {
        {VT_VECTOR, "|VT_VECTOR"},
        {VT_ARRAY, "|VT_ARRAY"},
        {VT_BYREF, "|VT_BYREF"},
        {VT_RESERVED, "|VT_RESERVED"}};
    for (const auto& [bit, text] : flags)
        if (vt & bit)
            out += text;
}

void AppendValue(std::string& out, const VARIANT& value) {
    out += "vt=";
    AppendVarType(out, value.vt);
    out += " raw=";
    // With a flag bit set the union no longer holds a plain scalar: VT_I4 with VT_BYREF stores a
    // pointer, so reading it as a number would be misleading.
    if (value.vt & 0xF000)
        out += '?';
    else
        AppendRawValue(out, value);
    out += " text=";
    AppendValueText(out, value);
}

} // namespace tarvik::tlbdump

// GUIDs: comparison, the well-known interface ids and the 38-character registry text form.
#include "platform/api/oleauto.h"
#include "platform/linux/ole/unicode.h"

#include <cstring>

bool operator==(const GUID& a, const GUID& b) noexcept {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

using tarvik::ole::HexDigitValue;

constexpr int kGuidTextLength = 38; // {8-4-4-4-12}

// Byte positions of the 16 GUID bytes in the text, in the order Data1 (big end first),
// Data2, Data3, Data4[0..7].
constexpr int kBytePos[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
constexpr int kDashPos[4] = {9, 14, 19, 24};

void GuidBytes(const GUID& g, BYTE out[16]) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(g.Data1 >> (24 - 8 * i));
    out[4] = static_cast<BYTE>(g.Data2 >> 8);
    out[5] = static_cast<BYTE>(g.Data2);
    out[6] = static_cast<BYTE>(g.Data3 >> 8);
    out[7] = static_cast<BYTE>(g.Data3);
    std::memcpy(out + 8, g.Data4, 8);
}

GUID GuidFromBytes(const BYTE b[16]) {
    GUID g{};
    g.Data1 = (DWORD{b[0]} << 24) | (DWORD{b[1]} << 16) | (DWORD{b[2]} << 8) | b[3];
    g.Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
    g.Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
    std::memcpy(g.Data4, b + 8, 8);
    return g;
}

void WriteGuidText(const GUID& g, OLECHAR* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    BYTE bytes[16];
    GuidBytes(g, bytes);
    out[0] = u'{';
    for (int pos : kDashPos)
        out[pos] = u'-';
    for (int i = 0; i < 16; ++i) {
        out[kBytePos[i]] = static_cast<OLECHAR>(kHex[bytes[i] >> 4]);
        out[kBytePos[i] + 1] = static_cast<OLECHAR>(kHex[bytes[i] & 0xF]);
    }
    out[kGuidTextLength - 1] = u'}';
    out[kGuidTextLength] = 0;
}

bool ParseGuidText(LPCOLESTR s, GUID* out) {
    // Every character up to the closing brace is checked before the terminator is read,
    // so a short string stops at its own NUL.
    if (s[0] != u'{')
        return false;
    for (int i = 1; i < kGuidTextLength - 1; ++i) {
        bool dash = false;
        for (int pos : kDashPos)
            dash = dash || pos == i;
        if (dash ? s[i] != u'-' : HexDigitValue(s[i]) < 0)
            return false;
    }
    if (s[kGuidTextLength - 1] != u'}' || s[kGuidTextLength] != 0)
        return false;
    BYTE bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<BYTE>(HexDigitValue(s[kBytePos[i]]) << 4 | HexDigitValue(s[kBytePos[i] + 1]));
    *out = GuidFromBytes(bytes);
    return true;
}

} // namespace

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < kGuidTextLength + 1)
        return 0;
    WriteGuidText(rguid, lpsz);
    return kGuidTextLength + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (!lplpsz)
        return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidTextLength + 1) * sizeof(OLECHAR)));
    if (!*lplpsz)
        return E_OUTOFMEMORY;
    WriteGuidText(rclsid, *lplpsz);
    return S_OK;
}

// A null string stands for the null GUID, as with the system's service. ProgIDs are not
// looked up here: the registry layer resolves them.
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!pclsid)
        return E_INVALIDARG;
    *pclsid = GUID_NULL;
    if (!lpsz)
        return S_OK;
    return ParseGuidText(lpsz, pclsid) ? S_OK : CO_E_CLASSSTRING;
}

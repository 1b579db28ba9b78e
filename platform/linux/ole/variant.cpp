// VARIANT lifetime (init, clear, copy) and conversion of values to their text.
#include "platform/api/oleauto.h"
#include "platform/linux/ole/variant_text.h"

#include <cstring>
#include <optional>
#include <string>

using namespace tarvik::ole;

namespace {

constexpr USHORT kAlphaBool = 0x2; // VARIANT_ALPHABOOL
// The vector, array, by-reference and reserved bits; VariantChangeType refuses a target type with
// any of them.
constexpr VARTYPE kFlagBits = 0xF000;

VARTYPE BaseType(VARTYPE vt) {
    return vt & VT_TYPEMASK;
}
bool IsByRef(VARTYPE vt) {
    return (vt & VT_BYREF) != 0;
}

// The tags a VARIANT may carry: the value types up to VT_UINT (15 is unassigned) and
// VT_RECORD, alone, by reference or as arrays; EMPTY and NULL only as plain values.
bool IsVariantType(VARTYPE vt) {
    if (vt & (VT_VECTOR | VT_RESERVED))
        return false;
    const VARTYPE base = BaseType(vt);
    const bool valueType = (base <= VT_UINT && base != 15) || base == VT_RECORD;
    if (!valueType)
        return false;
    const bool decorated = (vt & (VT_BYREF | VT_ARRAY)) != 0;
    return !(decorated && base <= VT_NULL);
}

// Values this layer can own: arrays and records have no services of their own here.
bool IsOwnable(VARTYPE vt) {
    // A by-reference value owns nothing but its pointer, so even one that refers to an array or
    // record can be copied and cleared.
    return IsByRef(vt) || ((vt & VT_ARRAY) == 0 && BaseType(vt) != VT_RECORD);
}

void SetEmpty(VARIANT* v) {
    // The whole structure is zeroed, not just the tag, so no old pointer stays behind in the
    // union.
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

// The interface a plain DISPATCH or UNKNOWN value holds, or null.
IUnknown* InterfaceOf(const VARIANT& v) {
    // Compares the full tag, so by-reference interfaces give null and their reference counts are
    // left alone.
    if (v.vt == VT_DISPATCH)
        return v.pdispVal;
    return v.vt == VT_UNKNOWN ? v.punkVal : nullptr;
}

// Frees what a valid, ownable value holds.
void ReleaseValue(VARIANT* v) {
    // Again the full tag: a string held by reference belongs to someone else and is not freed.
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if (IUnknown* object = InterfaceOf(*v))
        object->Release();
}

// Overwrites dest without releasing what it held, so callers pass a cleared or fresh VARIANT. The
// bitwise copy is enough for numbers and references; strings then get their own allocation and
// interfaces an added reference.
HRESULT DuplicateInto(VARIANT* dest, const VARIANT& src) {
    std::memcpy(dest, &src, sizeof *dest);
    if (IsByRef(src.vt))
        return S_OK;
    if (src.vt == VT_BSTR && src.bstrVal) {
        // Copying by stored length keeps embedded NULs.
        dest->bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
        if (!dest->bstrVal) {
            // At this point dest still has the string tag from the copy, so it is emptied to leave
            // a valid value behind.
            SetEmpty(dest);
            return E_OUTOFMEMORY;
        }
    } else if (IUnknown* object = InterfaceOf(src)) {
        object->AddRef();
    }
    return S_OK;
}

// ---- Reading a value through VT_BYREF ----------------------------------------------------

std::size_t ValueSize(VARTYPE base) {
    switch (base) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    default:
        // 0 marks types that Dereference cannot copy by size; VT_DECIMAL and VT_VARIANT are dealt
        // with before it asks.
        return 0;
    }
}

// A plain (not by-reference) view of src that shares its storage: nothing in it is owned.
HRESULT Dereference(const VARIANT& src, VARIANT* plain) {
    if (!IsByRef(src.vt)) {
        std::memcpy(plain, &src, sizeof *plain);
        return S_OK;
    }
    if (!src.byref)
        return E_INVALIDARG;
    const VARTYPE base = BaseType(src.vt);
    if (src.vt & VT_ARRAY)
        return DISP_E_TYPEMISMATCH;
    if (base == VT_VARIANT) {
        const auto* inner = static_cast<const VARIANT*>(src.byref);
        // One level of indirection only, as the system's own service allows.
        if (inner->vt == (VT_BYREF | VT_VARIANT) || !IsVariantType(inner->vt))
            return E_INVALIDARG;
        if (!IsOwnable(inner->vt))
            return DISP_E_TYPEMISMATCH;
        // Recurses at most once, because an inner reference to another VARIANT was refused above.
        // An inner VT_BYREF | VT_I4 is still followed to its number.
        return Dereference(*inner, plain);
    }
    SetEmpty(plain);
    if (base == VT_DECIMAL) {
        std::memcpy(&plain->decVal, src.byref, sizeof(DECIMAL));
    } else {
        const std::size_t size = ValueSize(base);
        if (size == 0)
            return DISP_E_TYPEMISMATCH;
        // The simple members of the union share one address, so copying size bytes to llVal fills
        // the right member; SetEmpty has zeroed the rest.
        std::memcpy(&plain->llVal, src.byref, size);
    }
    // The tag is set last because a DECIMAL covers the whole VARIANT and its first two bytes
    // overlap vt.
    plain->vt = base;
    return S_OK;
}

// ---- Texts -------------------------------------------------------------------------------

std::optional<std::string> TextOf(const VARIANT& v, USHORT flags) {
    switch (v.vt) {
    case VT_I1:
        // Plain char may be unsigned on some targets; the cast makes the byte FF read as -1
        // everywhere.
        return std::to_string(static_cast<signed char>(v.cVal));
    case VT_I2:
        return std::to_string(v.iVal);
    case VT_I4:
        return std::to_string(v.lVal);
    case VT_INT:
        return std::to_string(v.intVal);
    case VT_I8:
        return std::to_string(v.llVal);
    case VT_UI1:
        return std::to_string(v.bVal);
    case VT_UI2:
        return std::to_string(v.uiVal);
    case VT_UI4:
        return std::to_string(v.ulVal);
    case VT_UINT:
        return std::to_string(v.uintVal);
    case VT_UI8:
        return std::to_string(v.ullVal);
    case VT_BOOL:
        if (flags & kAlphaBool)
            return v.boolVal ? "True" : "False";
        // Without the flag the stored number is the text, so VARIANT_TRUE becomes "-1".
        return std::to_string(v.boolVal);
    case VT_R4:
        return FloatText(v.fltVal, 7);
    case VT_R8:
        return FloatText(v.dblVal, 15);
    case VT_CY:
        return CurrencyText(v.cyVal.int64);
    case VT_DATE:
        return DateText(v.date);
    case VT_DECIMAL:
        return DecimalText(v.decVal);
    case VT_EMPTY:
        // An empty value succeeds with an empty text, unlike VT_NULL, which falls to the default
        // and has none.
        return std::string();
    default:
        return std::nullopt;
    }
}

// Consulted once TextOf has returned nothing. Dates and decimals do have a text form, so for them
// the value is at fault and not the type.
HRESULT FailureFor(const VARIANT& v) {
    switch (v.vt) {
    case VT_DATE:
    case VT_DECIMAL:
        return E_INVALIDARG; // out of range
    case VT_DISPATCH:
        return DISP_E_BADVARTYPE;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Widens char by char, which is right only for ASCII.
BSTR BstrFromAscii(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

HRESULT ConvertToBstr(const VARIANT& plain, USHORT flags, VARIANT* out) {
    if (plain.vt == VT_BSTR)
        return DuplicateInto(out, plain);
    const std::optional<std::string> text = TextOf(plain, flags);
    if (!text)
        return FailureFor(plain);
    SetEmpty(out);
    out->bstrVal = BstrFromAscii(*text);
    if (!out->bstrVal)
        return E_OUTOFMEMORY;
    // The tag is set only once the string exists, so a failed allocation leaves out as VT_EMPTY.
    out->vt = VT_BSTR;
    return S_OK;
}

} // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (pvarg)
        SetEmpty(pvarg);
}

// An unsupported tag is refused before anything is touched. The tag decides what gets freed, so
// pvarg must have been initialized.
HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg)
        return E_INVALIDARG;
    if (!IsVariantType(pvarg->vt) || !IsOwnable(pvarg->vt))
        return DISP_E_BADVARTYPE;
    ReleaseValue(pvarg);
    SetEmpty(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    // Copying onto itself has to stop here, since clearing the destination would free the source's
    // value.
    if (pvargDest == pvargSrc)
        return S_OK;
    // The source is checked before the destination is cleared, so a bad source leaves the
    // destination as it was.
    if (!IsVariantType(pvargSrc->vt) || !IsOwnable(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    if (HRESULT hr = VariantClear(pvargDest); FAILED(hr))
        return hr;
    return DuplicateInto(pvargDest, *pvargSrc);
}

// Works in three steps: view the source as a plain value, build an owned result, then replace the
// destination. A VT_BYREF | VT_I4 pointing at 42 becomes a plain 42 and, for VT_BSTR, the string
// "42". Targets other than the value's own type and VT_BSTR give E_NOTIMPL.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    if (!IsVariantType(pvarSrc->vt) || (vt & kFlagBits) || !IsVariantType(vt))
        return DISP_E_BADVARTYPE;
    if (!IsOwnable(pvarSrc->vt)) // arrays and records: no copy, no text
        return vt == pvarSrc->vt ? DISP_E_BADVARTYPE : DISP_E_TYPEMISMATCH;
    // Only borrows the source's storage, so it must not be cleared or released.
    VARIANT plain;
    if (HRESULT hr = Dereference(*pvarSrc, &plain); FAILED(hr))
        return hr;
    VARIANT converted;
    SetEmpty(&converted);
    HRESULT hr = E_NOTIMPL;
    if (vt == plain.vt)
        hr = DuplicateInto(&converted, plain);
    else if (vt == VT_BSTR)
        hr = ConvertToBstr(plain, wFlags, &converted);
    if (FAILED(hr))
        return hr;
    // The source may be the destination: it is read completely before this point.
    if (HRESULT clear = VariantClear(pvargDest); FAILED(clear)) {
        // The new value has no other owner yet and would leak if the destination cannot be
        // cleared.
        ReleaseValue(&converted);
        return clear;
    }
    // Hands ownership to the destination, so converted is not released afterwards.
    std::memcpy(pvargDest, &converted, sizeof converted);
    return S_OK;
}

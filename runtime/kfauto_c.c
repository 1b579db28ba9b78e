/* The C side of KFAUTO: VARIANT conversions, argument lists and IDispatch calls. */
#include "kfrt.h"

#include <wchar.h>

/* KF_USE_NONE comes only from the caller: kf_auto_add turns it into OUT for the name $RETURN and
   into IN for other names, so a listed argument has one of the other three. */
enum KfUse { KF_USE_NONE = 0, KF_USE_IN = 1, KF_USE_OUT = 2, KF_USE_INOUT = 3 };
/* kf_auto_invoke checks the kind against the first and last value, so a kind added at either end
   needs that check changed too, along with PlanCall and CallFlags. */
enum KfCall { KF_METHOD = 0, KF_GET = 1, KF_PUT = 2, KF_PUTREF = 3, KF_PUT_GUESS = 4 };

static int IsInteger(int ftype)
{
    return ftype >= KF_I1 && ftype <= KF_I8;
}


/* Also the distance between neighbouring Fortran elements in the array routines. aux is the
   character length for KF_CH; a code not listed counts as a VARIANT. */
static size_t ElementSize(int ftype, int64_t aux)
{
    switch (ftype) {
    case KF_I1: case KF_L1: return 1;
    case KF_I2: case KF_L2: return 2;
    case KF_I4: case KF_L4: case KF_R4: return 4;
    case KF_I8: case KF_L8: case KF_R8: return 8;
    case KF_CH: return (size_t)aux;
    default: return sizeof(VARIANT);
    }
}

/* The table is indexed by the ftype code itself, so its order must follow the KF_ codes from KF_I1
   to KF_VAR; position 0 is a filler. */
static VARTYPE NaturalType(int ftype)
{
    static const VARTYPE types[] = { VT_EMPTY, VT_UI1, VT_I2, VT_I4, VT_I8, VT_R4, VT_R8,
                                     VT_BOOL, VT_BOOL, VT_BOOL, VT_BOOL, VT_BSTR, VT_VARIANT };
    return ftype >= KF_I1 && ftype <= KF_VAR ? types[ftype] : VT_EMPTY;
}

/* Sign-extends to 64 bits: the byte 0xFF gives -1. Sizes other than 1, 2 and 4 read eight bytes. */
static int64_t ReadInteger(const void* addr, size_t size)
{
    switch (size) {
    case 1: return *(const int8_t*)addr;
    case 2: return *(const int16_t*)addr;
    case 4: return *(const int32_t*)addr;
    default: return *(const int64_t*)addr;
    }
}

/* A value that does not fit keeps only its low bytes and gives no error: 300 written to one byte
   leaves 44. */
static void WriteInteger(void* addr, size_t size, int64_t value)
{
    switch (size) {
    case 1: *(int8_t*)addr = (int8_t)value; break;
    case 2: *(int16_t*)addr = (int16_t)value; break;
    case 4: *(int32_t*)addr = (int32_t)value; break;
    default: *(int64_t*)addr = value; break;
    }
}

/* A hint names a type only when it is neither absent nor VT_VARIANT. */
static int NamesType(int vt)
{
    return vt > 0 && vt != VT_VARIANT;
}

/* Both types hold a COM pointer in the same place, so either is handled through V_UNKNOWN. */
static int IsInterfaceType(int vt)
{
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

/* Strings are copied and interface handles get a reference, so out can be cleared without harm to
   the Fortran variable. A value first takes its natural type and then the hinted one: KF_I4
   holding 5 with the hint VT_R8 becomes VT_I4 5, then VT_R8 5.0. */
HRESULT KfVariantFromValue(int ftype, const void* addr, int64_t aux, int vt, VARIANT* out)
{
    VariantInit(out);
    size_t size = ElementSize(ftype, aux);
    /* With these hints the integer is a handle or an error code. It must be caught before the
       switch, where a conversion to VT_BSTR would give the digits of the address instead of the
       string. */
    if (IsInteger(ftype) && NamesType(vt) && (IsInterfaceType(vt) || vt == VT_BSTR || vt == VT_ERROR)) {
        intptr_t handle = (intptr_t)ReadInteger(addr, size);
        out->vt = (VARTYPE)vt;
        if (vt == VT_ERROR) {
            V_ERROR(out) = (SCODE)handle;
        } else if (vt == VT_BSTR) {
            BSTR text = (BSTR)handle;
            /* A null handle stays a VT_BSTR holding NULL, which COM treats as an empty string. */
            V_BSTR(out) = text != NULL ? SysAllocStringLen(text, SysStringLen(text)) : NULL;
            if (text != NULL && V_BSTR(out) == NULL) {
                out->vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
        } else {
            V_UNKNOWN(out) = (IUnknown*)handle;
            /* VariantClear on out will release one reference, so the VARIANT needs its own beside
               the caller's. */
            if (handle != 0)
                IUnknown_AddRef(V_UNKNOWN(out));
        }
        return S_OK;
    }
    switch (ftype) {
    case KF_I1: out->vt = VT_UI1; V_UI1(out) = *(const BYTE*)addr; break;
    case KF_I2: out->vt = VT_I2; V_I2(out) = *(const SHORT*)addr; break;
    case KF_I4: out->vt = VT_I4; V_I4(out) = *(const LONG*)addr; break;
    case KF_I8: out->vt = VT_I8; V_I8(out) = *(const LONGLONG*)addr; break;
    case KF_R4: out->vt = VT_R4; V_R4(out) = *(const float*)addr; break;
    case KF_R8: out->vt = VT_R8; V_R8(out) = *(const double*)addr; break;
    case KF_L1: case KF_L2: case KF_L4: case KF_L8:
        out->vt = VT_BOOL;
        /* Any nonzero pattern counts as true, because Fortran compilers differ in the bits of
           .TRUE.; VARIANT_TRUE itself is -1. */
        V_BOOL(out) = ReadInteger(addr, size) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case KF_CH:
        V_BSTR(out) = KfBstrFromChars((const char*)addr, (int)aux);
        if (V_BSTR(out) == NULL)
            return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        break;
    case KF_VAR: {
        HRESULT hr = VariantCopy(out, (VARIANT*)addr);
        if (FAILED(hr))
            return hr;
        break;
    }
    default:
        return E_INVALIDARG;
    }
    if (!NamesType(vt) || out->vt == vt)
        return S_OK;
    /* Converts in place. After a failure out still holds the unconverted value, so it is cleared
       and the caller has nothing to release. */
    HRESULT hr = VariantChangeType(out, out, 0, (VARTYPE)vt);
    if (FAILED(hr))
        VariantClear(out);
    return hr;
}

/* When isIntegral is 0, StoreInteger converts through VT_I8 instead. A true VT_BOOL comes out as
   -1, and a VT_UI8 beyond the signed range comes out negative. */
static int64_t IntegralValue(const VARIANT* v, int* isIntegral)
{
    *isIntegral = 1;
    switch (v->vt) {
    case VT_I1: return V_I1(v);
    case VT_UI1: return V_UI1(v);
    case VT_I2: return V_I2(v);
    case VT_UI2: return V_UI2(v);
    case VT_I4: return V_I4(v);
    case VT_UI4: return V_UI4(v);
    case VT_INT: return V_INT(v);
    case VT_UINT: return V_UINT(v);
    case VT_I8: return V_I8(v);
    case VT_UI8: return (int64_t)V_UI8(v);
    case VT_ERROR: return V_ERROR(v);
    case VT_BOOL: return V_BOOL(v);
    default: *isIntegral = 0; return 0;
    }
}

/* The order of the tests matters: an interface in src is stored as a pointer whatever the hint,
   then the hint chooses between object and string, and only the rest is treated as a number. */
static HRESULT StoreInteger(const VARIANT* src, void* addr, size_t size, int vtHint)
{
    if (IsInterfaceType(src->vt)) {
        /* A pointer cut to a shorter integer could not be used again, so a variable too narrow for
           it is refused. */
        if (size < sizeof(void*))
            return DISP_E_TYPEMISMATCH;
        IUnknown* unknown = V_UNKNOWN(src);
        /* The stored handle needs its own reference, because the source VARIANT is cleared later.
           The receiver has to release it. */
        if (unknown != NULL)
            IUnknown_AddRef(unknown);
        WriteInteger(addr, size, (intptr_t)unknown);
        return S_OK;
    }
    if (IsInterfaceType(vtHint)) {
        if (src->vt != VT_EMPTY && src->vt != VT_NULL)
            return DISP_E_TYPEMISMATCH; /* an object was asked for */
        WriteInteger(addr, size, 0);
        return S_OK;
    }
    if (vtHint == VT_BSTR) {
        if (size < sizeof(BSTR))
            return DISP_E_TYPEMISMATCH;
        VARIANT text;
        VariantInit(&text);
        HRESULT hr = VariantChangeType(&text, (VARIANT*)src, 0, VT_BSTR);
        if (FAILED(hr))
            return hr;
        /* text is not cleared on this path: that would free the string whose address was just
           stored. */
        WriteInteger(addr, size, (intptr_t)V_BSTR(&text)); /* the caller frees it */
        return S_OK;
    }
    int isIntegral;
    int64_t value = IntegralValue(src, &isIntegral);
    if (!isIntegral) {
        VARIANT wide;
        VariantInit(&wide);
        HRESULT hr = VariantChangeType(&wide, (VARIANT*)src, 0, VT_I8);
        if (FAILED(hr))
            return hr;
        value = V_I8(&wide);
    }
    WriteInteger(addr, size, value);
    return S_OK;
}

/* Works on a local copy, so src stays unchanged. aux has two meanings here: the length for KF_CH,
   and the value stored for true for a LOGICAL. With aux -1, true stores -1 and false stores 0. */
static HRESULT StoreConverted(const VARIANT* src, int ftype, void* addr, int64_t aux)
{
    VARTYPE wanted = NaturalType(ftype);
    if (ftype == KF_R4)
        wanted = VT_R4;
    else if (ftype == KF_R8)
        wanted = VT_R8;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = src->vt == wanted ? VariantCopy(&value, (VARIANT*)src)
                                   : VariantChangeType(&value, (VARIANT*)src, 0, wanted);
    if (FAILED(hr))
        return hr;
    switch (ftype) {
    case KF_R4: *(float*)addr = V_R4(&value); break;
    case KF_R8: *(double*)addr = V_R8(&value); break;
    case KF_CH:
        KfCharsFromWide(V_BSTR(&value), V_BSTR(&value) ? (int)SysStringLen(V_BSTR(&value)) : 0,
                        (char*)addr, (int)aux);
        break;
    default: /* LOGICAL: the compiler's own bit pattern of .TRUE. */
        WriteInteger(addr, ElementSize(ftype, aux), V_BOOL(&value) != VARIANT_FALSE ? aux : 0);
        break;
    }
    VariantClear(&value);
    return S_OK;
}

HRESULT KfValueFromVariant(const VARIANT* in, int ftype, void* addr, int64_t aux, int vtHint)
{
    VARIANT direct;
    VariantInit(&direct);
    const VARIANT* src = in;
    /* References are resolved first, because the tests further on compare vt with plain types, and
       VT_BYREF | VT_I4 would match none of them. */
    if (in->vt & VT_BYREF) {
        HRESULT hr = VariantCopyInd(&direct, (VARIANT*)in);
        if (FAILED(hr))
            return hr;
        src = &direct;
    }
    HRESULT hr;
    if (ftype == KF_VAR) {
        /* VariantCopy frees what its target holds, so the target is made empty first; stray bytes
           there could be taken for something to free. */
        VariantInit((VARIANT*)addr);
        hr = VariantCopy((VARIANT*)addr, (VARIANT*)src);
    } else if (IsInteger(ftype)) {
        hr = StoreInteger(src, addr, ElementSize(ftype, aux), vtHint);
    } else if (ftype >= KF_R4 && ftype <= KF_CH) {
        hr = StoreConverted(src, ftype, addr, aux);
    } else {
        hr = E_INVALIDARG;
    }
    VariantClear(&direct);
    return hr;
}

/* Used for input arrays and for output storage alike, so a hint gives the same element type in
   both directions. */
static VARTYPE ElementType(int ftype, int vtHint)
{
    return NamesType(vtHint) ? (VARTYPE)vtHint : NaturalType(ftype);
}

/* Only the element count is known here, so an array of any shape becomes one vector with lower
   bound 0, in storage order. If one element fails, the whole array is destroyed and out stays
   empty. */
static HRESULT VariantFromArray(int ftype, const char* addr, int64_t aux, intptr_t count,
                                int vtHint, VARIANT* out)
{
    VariantInit(out);
    VARTYPE elementType = ElementType(ftype, vtHint);
    SAFEARRAY* array = SafeArrayCreateVector(elementType, 0, (ULONG)count);
    if (array == NULL)
        return E_OUTOFMEMORY;
    size_t size = ElementSize(ftype, aux);
    HRESULT hr = S_OK;
    for (LONG i = 0; i < (LONG)count && SUCCEEDED(hr); ++i) {
        VARIANT element;
        /* In an array of VARIANTs each element keeps its natural type, hence -1; otherwise it is
           converted to the array's own type. */
        hr = KfVariantFromValue(ftype, addr + (size_t)i * size, aux,
                                elementType == VT_VARIANT ? -1 : elementType, &element);
        if (FAILED(hr))
            break;
        /* SafeArrayPutElement takes the pointer itself for strings and interfaces, but an address
           for other values; members such as V_I4 and V_R8 share the address of V_I8. */
        void* data = &V_I8(&element);
        if (elementType == VT_VARIANT)
            data = &element;
        else if (elementType == VT_BSTR)
            data = V_BSTR(&element);
        else if (IsInterfaceType(elementType))
            data = V_UNKNOWN(&element);
        hr = SafeArrayPutElement(array, &i, data);
        /* The array has made its own copy or taken its own reference, so the temporary can go. */
        VariantClear(&element);
    }
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    out->vt = VT_ARRAY | elementType;
    V_ARRAY(out) = array;
    return S_OK;
}

/* Copies the elements of a SAFEARRAY, in storage order, into as many Fortran elements as
   both have. */
static HRESULT ArrayFromVariant(const VARIANT* in, int ftype, char* addr, int64_t aux,
                                intptr_t count, int vtHint)
{
    /* An empty or null VARIANT, or a NULL array, counts as success and leaves the Fortran elements
       as they were; a scalar is a mismatch. */
    SAFEARRAY* array = NULL;
    if ((in->vt & (VT_ARRAY | VT_BYREF)) == (VT_ARRAY | VT_BYREF))
        array = V_ARRAYREF(in) ? *V_ARRAYREF(in) : NULL;
    else if (in->vt & VT_ARRAY)
        array = V_ARRAY(in);
    else if (in->vt == VT_EMPTY || in->vt == VT_NULL)
        return S_OK;
    else
        return DISP_E_TYPEMISMATCH;
    if (array == NULL)
        return S_OK;
    VARTYPE elementType = in->vt & VT_TYPEMASK;
    UINT elementSize = SafeArrayGetElemsize(array);
    intptr_t total = 1;
    /* Bounds of 2 and 3 give a total of 6. With count 4 the loop copies four elements; with count
       10 the last four Fortran elements keep their values. */
    for (UINT d = 0; d < array->cDims; ++d)
        total *= (intptr_t)array->rgsabound[d].cElements;
    char* data = NULL;
    /* Locks the array. Once this succeeds, every way out must pass SafeArrayUnaccessData, so the
       loop ends through hr and does not return. */
    HRESULT hr = SafeArrayAccessData(array, (void**)&data);
    if (FAILED(hr))
        return hr;
    size_t size = ElementSize(ftype, aux);
    for (intptr_t i = 0; i < total && i < count && SUCCEEDED(hr); ++i) {
        const char* element = data + (size_t)i * elementSize;
        /* A bitwise view of the element, without a reference or string copy of its own. Clearing
           it would free what the array still owns; KfValueFromVariant makes the copies. */
        VARIANT borrowed;
        const VARIANT* source = &borrowed;
        VariantInit(&borrowed);
        if (elementType == VT_VARIANT) {
            source = (const VARIANT*)element;
        } else if (elementType == VT_DECIMAL) {
            /* A DECIMAL covers the whole VARIANT including vt, so the type can only be set after
               this copy. */
            memcpy(&V_DECIMAL(&borrowed), element, sizeof(DECIMAL));
            borrowed.vt = VT_DECIMAL;
        } else {
            memcpy(&V_I8(&borrowed), element, elementSize < 8 ? elementSize : 8);
            borrowed.vt = elementType;
        }
        hr = KfValueFromVariant(source, ftype, addr + (size_t)i * size, aux, vtHint);
    }
    SafeArrayUnaccessData(array);
    return hr;
}

/* ---- Argument lists ---- */

typedef struct KfArg {
    WCHAR* name;
    int use;
    int ftype;
    /* The Fortran variable itself. Inputs are read from it when the argument is added, but outputs
       are written to it during the call, so it must live until then. */
    void* addr;
    int64_t aux;
    intptr_t count; /* elements of an array, or -1 for a scalar */
    int vtHint;
    int byrefVariant; /* an output passed as a VARIANT*, not as a typed pointer */
    VARIANT value;    /* the input value, or the storage an output is written into */
} KfArg;

/* items can move when the list grows, so a pointer to an item or its value holds only until the
   next kf_auto_add. PassedForm takes such pointers anew for each call. */
typedef struct KfArgs {
    KfArg* items;
    int count;
    int capacity;
    HRESULT error; /* the first failure while adding; the call gives it */
} KfArgs;

/* Zeroed memory is a valid empty list, as S_OK is 0. A failed allocation gives the handle 0, which
   kf_auto_add ignores and kf_auto_invoke answers with E_INVALIDARG. */
intptr_t kf_auto_allocate(void)
{
    KfArgs* list = (KfArgs*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(KfArgs));
    return (intptr_t)list;
}

void kf_auto_deallocate(intptr_t handle)
{
    KfArgs* list = (KfArgs*)handle;
    if (list == NULL)
        return;
    for (int i = 0; i < list->count; ++i) {
        VariantClear(&list->items[i].value);
        SysFreeString(list->items[i].name);
    }
    if (list->items != NULL)
        HeapFree(GetProcessHeap(), 0, list->items);
    HeapFree(GetProcessHeap(), 0, list);
}

static int NameIs(const WCHAR* name, const WCHAR* wanted)
{
    return name != NULL && _wcsicmp(name, wanted) == 0;
}

/* The comparison ignores case, so $return works as well. */
static int IsResultName(const WCHAR* name)
{
    return NameIs(name, L"$RETURN");
}

/* "$ARGn" names positional argument n (from 1); gives 0 for any other name. */
static int PositionOf(const WCHAR* name)
{
    if (name == NULL || _wcsnicmp(name, L"$ARG", 4) != 0 || name[4] == 0)
        return 0;
    long position = 0;
    for (const WCHAR* p = name + 4; *p; ++p) {
        /* The limit is tested before a digit is added, which keeps the sum far from overflow.
           $ARG12 gives 1, then 12; $ARG1X and $ARG0 both give 0 and count as ordinary names. */
        if (*p < L'0' || *p > L'9' || position > 100000)
            return 0;
        position = position * 10 + (*p - L'0');
    }
    return (int)position;
}

/* The storage of an output starts empty, of the type the value is written as. */
static void ResetOutput(KfArg* arg)
{
    VariantClear(&arg->value);
    arg->byrefVariant = 0;
    if (arg->count >= 0) {
        arg->value.vt = VT_ARRAY | ElementType(arg->ftype, arg->vtHint);
    } else if (arg->ftype == KF_VAR || arg->vtHint == VT_VARIANT) {
        /* vt stays VT_EMPTY: the server gets the address of the whole VARIANT and sets the type
           itself. */
        arg->byrefVariant = 1;
    } else if (IsInteger(arg->ftype) && NamesType(arg->vtHint)) {
        /* The hint decides the pointer type the server sees: KF_I8 with VT_DISPATCH is passed as
           VT_BYREF | VT_DISPATCH. */
        arg->value.vt = (VARTYPE)arg->vtHint;
    } else {
        arg->value.vt = NaturalType(arg->ftype);
    }
}

/* Runs when the argument is added, so a later change to the variable does not reach the server. An
   INOUT VARIANT is marked to be passed whole, which lets the server change its type. */
static HRESULT ReadInput(KfArg* arg)
{
    if (arg->count >= 0)
        return VariantFromArray(arg->ftype, (const char*)arg->addr, arg->aux, arg->count,
                                arg->vtHint, &arg->value);
    HRESULT hr = KfVariantFromValue(arg->ftype, arg->addr, arg->aux, arg->vtHint, &arg->value);
    if (SUCCEEDED(hr) && arg->use == KF_USE_INOUT && (arg->ftype == KF_VAR || arg->vtHint == VT_VARIANT))
        arg->byrefVariant = 1;
    return hr;
}

/* The first failure sticks: later adds do nothing and kf_auto_invoke returns the error without
   calling the server, so a caller can test the call alone. */
void kf_auto_add(intptr_t handle, const char* name, int32_t nameLength, int32_t ftype,
                 void* addr, int64_t aux, intptr_t count, int32_t use, int32_t vt)
{
    KfArgs* list = (KfArgs*)handle;
    if (list == NULL || list->error != S_OK)
        return;
    if (list->count == list->capacity) {
        int capacity = list->capacity ? list->capacity * 2 : 8;
        SIZE_T bytes = (SIZE_T)capacity * sizeof(KfArg);
        KfArg* items = list->items
            ? (KfArg*)HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, list->items, bytes)
            : (KfArg*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
        /* items and capacity change only after success. A failed HeapReAlloc leaves the old block
           valid, and kf_auto_deallocate still frees it. */
        if (items == NULL) {
            list->error = E_OUTOFMEMORY;
            return;
        }
        list->items = items;
        list->capacity = capacity;
    }
    KfArg* arg = &list->items[list->count];
    memset(arg, 0, sizeof(*arg));
    VariantInit(&arg->value);
    arg->name = KfBstrFromChars(name, nameLength);
    /* The slot is not counted yet, so kf_auto_deallocate would not reach the name; it has to be
       freed here. */
    if (arg->name == NULL || ftype < KF_I1 || ftype > KF_VAR || use < KF_USE_NONE || use > KF_USE_INOUT) {
        SysFreeString(arg->name);
        list->error = arg->name == NULL ? E_OUTOFMEMORY : E_INVALIDARG;
        return;
    }
    arg->ftype = ftype;
    arg->addr = addr;
    arg->aux = aux;
    arg->count = count;
    arg->vtHint = vt;
    arg->use = use != KF_USE_NONE ? use : IsResultName(arg->name) ? KF_USE_OUT : KF_USE_IN;
    HRESULT hr = S_OK;
    if (arg->use == KF_USE_OUT)
        ResetOutput(arg);
    else
        hr = ReadInput(arg);
    /* Counted even when reading the input failed, because the name is already owned and only
       counted items are freed. */
    ++list->count;
    if (FAILED(hr))
        list->error = hr;
}

/* ---- The last exception a call raised, per thread ---- */

static __thread EXCEPINFO g_exception;
/* While this is 1, g_exception owns its three strings. Being per thread, an exception can be read
   only on the thread that made the call. */
static __thread int g_hasException;

static void ForgetException(void)
{
    if (g_hasException) {
        SysFreeString(g_exception.bstrSource);
        SysFreeString(g_exception.bstrDescription);
        SysFreeString(g_exception.bstrHelpFile);
    }
    memset(&g_exception, 0, sizeof(g_exception));
    g_hasException = 0;
}

/* Does not forget the exception, so it can be asked again until the next kf_auto_invoke on this
   thread. wCode stands in when scode is 0; without an exception the code is 0 and both texts have
   length 0. */
int32_t kf_auto_except_info(int32_t* code, char* source, int32_t sourceLength,
                            char* description, int32_t descriptionLength)
{
    *code = g_hasException ? (g_exception.scode != 0 ? g_exception.scode : g_exception.wCode) : 0;
    BSTR from = g_hasException ? g_exception.bstrSource : NULL;
    BSTR text = g_hasException ? g_exception.bstrDescription : NULL;
    KfCharsFromWide(from, from ? (int)SysStringLen(from) : 0, source, sourceLength);
    KfCharsFromWide(text, text ? (int)SysStringLen(text) : 0, description, descriptionLength);
    return g_hasException;
}

/* ---- Calls ---- */

typedef struct KfCallPlan {
    /* Index of the argument that receives the return value, or -1; it is not passed as a
       parameter. */
    int resultIndex;
    /* Index of the new value in a property put, or -1. */
    int valueIndex;
    int* positions;     /* per argument: its position from 1, or 0 when named */
    DISPID* ids;        /* [0] the member, then one per named argument */
    int namedCount;
    /* Sets the size of the positional part of the call, gaps included. */
    int maxPosition;
} KfCallPlan;

/* Member and argument names go into one lookup, since the argument ids belong to that member. The
   ids come back in the order of names, with the member first. */
static HRESULT ResolveNames(IDispatch* dispatch, KfArgs* list, KfCallPlan* plan,
                            const WCHAR* memberName, int* namedIndex)
{
    LPOLESTR* names = (LPOLESTR*)HeapAlloc(GetProcessHeap(), 0,
                                           sizeof(LPOLESTR) * (SIZE_T)(list->count + 1));
    if (names == NULL)
        return E_OUTOFMEMORY;
    int n = 0;
    names[n++] = (LPOLESTR)memberName;
    for (int i = 0; i < plan->namedCount; ++i)
        names[n++] = list->items[namedIndex[i]].name;
    HRESULT hr = IDispatch_GetIDsOfNames(dispatch, &kIidNull, names, (UINT)n,
                                         LOCALE_USER_DEFAULT, plan->ids);
    if (FAILED(hr) && plan->namedCount > 0) {
        /* Argument names the server does not know: pass those arguments by position. */
        hr = IDispatch_GetIDsOfNames(dispatch, &kIidNull, names, 1, LOCALE_USER_DEFAULT, plan->ids);
        /* They are placed after the highest numbered position: next to $ARG2 the first one gets 3,
           and position 1 stays a gap. hr is now that of the member alone, so an unknown member
           still fails. */
        for (int i = 0; i < plan->namedCount; ++i)
            plan->positions[namedIndex[i]] = ++plan->maxPosition;
        plan->namedCount = 0;
    }
    HeapFree(GetProcessHeap(), 0, names);
    return hr;
}

/* Gives each argument its role: result, property value, positional or named. plan and its arrays
   must arrive zeroed, because namedCount and maxPosition are counted up from there. */
static HRESULT PlanCall(IDispatch* dispatch, KfArgs* list, int kind, int byName,
                        const WCHAR* memberName, KfCallPlan* plan)
{
    plan->resultIndex = -1;
    plan->valueIndex = -1;
    if (kind == KF_METHOD || kind == KF_GET) {
        for (int i = 0; i < list->count && plan->resultIndex < 0; ++i)
            if (IsResultName(list->items[i].name))
                plan->resultIndex = i;
        /* Without a $RETURN argument, a get delivers its result to the first argument, even one
           marked IN. */
        if (kind == KF_GET && plan->resultIndex < 0 && list->count > 0)
            plan->resultIndex = 0;
    } else if (list->count > 0) {
        plan->valueIndex = 0;
    }
    /* An empty member name is taken from the result or value argument: a put whose first argument
       is named Caption sets the member Caption. */
    if (byName && memberName[0] == 0) {
        int named = plan->resultIndex >= 0 ? plan->resultIndex : plan->valueIndex;
        if (named < 0)
            return DISP_E_UNKNOWNNAME;
        memberName = list->items[named].name;
    }
    int* namedIndex = (int*)HeapAlloc(GetProcessHeap(), 0, sizeof(int) * (SIZE_T)(list->count + 1));
    if (namedIndex == NULL)
        return E_OUTOFMEMORY;
    for (int i = 0; i < list->count; ++i) {
        if (i == plan->resultIndex || i == plan->valueIndex)
            continue;
        int position = PositionOf(list->items[i].name);
        plan->positions[i] = position;
        if (position > plan->maxPosition)
            plan->maxPosition = position;
        if (position == 0)
            namedIndex[plan->namedCount++] = i;
    }
    HRESULT hr = S_OK;
    if (byName) {
        hr = ResolveNames(dispatch, list, plan, memberName, namedIndex);
    } else {
        /* In a call by member id no names are looked up, so named arguments become positional:
           after $ARG1, two of them get 2 and 3. */
        for (int i = 0; i < plan->namedCount; ++i)
            plan->positions[namedIndex[i]] = ++plan->maxPosition;
        plan->namedCount = 0;
    }
    HeapFree(GetProcessHeap(), 0, namedIndex);
    return hr;
}

/* The returned VARIANT only borrows from arg->value: it must not be cleared, and arg must stay in
   place until the call returns. For outputs the server writes straight into arg->value, where
   StoreOutputs reads it. */
static VARIANT PassedForm(KfArg* arg)
{
    VARIANT passed;
    VariantInit(&passed);
    if (arg->use == KF_USE_IN) {
        passed = arg->value; /* by value; the server does not own it */
    } else if (arg->byrefVariant) {
        passed.vt = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&passed) = &arg->value;
    } else {
        passed.vt = VT_BYREF | arg->value.vt;
        V_BYREF(&passed) = arg->value.vt == VT_DECIMAL ? (void*)&V_DECIMAL(&arg->value)
                                                       : (void*)&V_I8(&arg->value);
    }
    return passed;
}

/* IDispatch expects named arguments first and positional ones in reverse. For a put with two
   indexes, named is 1 and maxPosition 2: the value goes to slot 0, index 2 to slot 1 and index 1
   to slot 2. */
static HRESULT FillParams(KfArgs* list, const KfCallPlan* plan, DISPPARAMS* params,
                          DISPID* namedIds)
{
    int named = (plan->valueIndex >= 0 ? 1 : 0) + plan->namedCount;
    params->cNamedArgs = (UINT)named;
    params->cArgs = (UINT)(named + plan->maxPosition);
    params->rgdispidNamedArgs = named > 0 ? namedIds : NULL;
    for (UINT i = 0; i < params->cArgs; ++i) {
        VariantInit(&params->rgvarg[i]);
        params->rgvarg[i].vt = VT_ERROR; /* a gap: "parameter not found" */
        V_ERROR(&params->rgvarg[i]) = DISP_E_PARAMNOTFOUND;
    }
    int next = 0;
    if (plan->valueIndex >= 0) {
        /* IDispatch recognises the new value of a put or putref by this reserved id. */
        namedIds[next] = DISPID_PROPERTYPUT;
        params->rgvarg[next++] = PassedForm(&list->items[plan->valueIndex]);
    }
    int namedSeen = 0;
    for (int i = 0; i < list->count; ++i) {
        if (i == plan->resultIndex || i == plan->valueIndex)
            continue;
        int position = plan->positions[i];
        if (position == 0) {
            /* ResolveNames filled ids in list order and this loop keeps that order, so a counter
               is enough to pair them. */
            namedIds[next] = plan->ids[1 + namedSeen++];
            params->rgvarg[next++] = PassedForm(&list->items[i]);
            continue;
        }
        VARIANT* slot = &params->rgvarg[named + plan->maxPosition - position];
        if (slot->vt != VT_ERROR || V_ERROR(slot) != DISP_E_PARAMNOTFOUND)
            return E_INVALIDARG; /* two arguments at one position */
        *slot = PassedForm(&list->items[i]);
    }
    return S_OK;
}

/* Goes on after a failed conversion, so the other outputs still arrive, and returns the first
   error. The result index is tested before use, as that argument may be marked IN. */
static HRESULT StoreOutputs(KfArgs* list, const KfCallPlan* plan, const VARIANT* result)
{
    HRESULT first = S_OK;
    for (int i = 0; i < list->count; ++i) {
        KfArg* arg = &list->items[i];
        HRESULT hr = S_OK;
        if (i == plan->resultIndex) {
            hr = arg->count >= 0 ? ArrayFromVariant(result, arg->ftype, (char*)arg->addr, arg->aux,
                                                    arg->count, arg->vtHint)
                                 : KfValueFromVariant(result, arg->ftype, arg->addr, arg->aux,
                                                      arg->vtHint);
        } else if (arg->use != KF_USE_IN) {
            hr = arg->count >= 0 ? ArrayFromVariant(&arg->value, arg->ftype, (char*)arg->addr,
                                                    arg->aux, arg->count, arg->vtHint)
                                 : KfValueFromVariant(&arg->value, arg->ftype, arg->addr, arg->aux,
                                                      arg->vtHint);
        }
        if (FAILED(hr) && first == S_OK)
            first = hr;
    }
    return first;
}

/* Get and method are combined where a value is expected, because a server may offer the member as
   either. */
static WORD CallFlags(int kind, int hasResult)
{
    switch (kind) {
    case KF_GET: return DISPATCH_PROPERTYGET | DISPATCH_METHOD;
    case KF_PUT: return DISPATCH_PROPERTYPUT;
    case KF_PUTREF: return DISPATCH_PROPERTYPUTREF;
    case KF_PUT_GUESS: return DISPATCH_PROPERTYPUT;
    default: return hasResult ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    }
}

/* Keeps the exception of a call that raised one, for AUTOGetExceptInfo; frees any other. */
static void KeepException(HRESULT hr, EXCEPINFO* exception)
{
    if (hr == DISP_E_EXCEPTION) {
        /* A server may postpone filling in the texts, so this has to run before the structure is
           copied. */
        if (exception->pfnDeferredFillIn != NULL)
            exception->pfnDeferredFillIn(exception);
        /* The strings now belong to g_exception and are not freed here. It holds none at this
           point: kf_auto_invoke cleared it, and CallPlanned tries again only after
           DISP_E_MEMBERNOTFOUND, which stores nothing. */
        g_exception = *exception;
        g_hasException = 1;
        return;
    }
    SysFreeString(exception->bstrSource);
    SysFreeString(exception->bstrDescription);
    SysFreeString(exception->bstrHelpFile);
}

static HRESULT Invoke(IDispatch* dispatch, DISPID member, WORD flags, DISPPARAMS* params,
                      VARIANT* result)
{
    EXCEPINFO exception;
    UINT argError = 0;
    /* The server need not fill this in, and KeepException frees its strings; zeroed pointers make
       that harmless. */
    memset(&exception, 0, sizeof(exception));
    HRESULT hr = IDispatch_Invoke(dispatch, member, &kIidNull, LOCALE_USER_DEFAULT, flags, params,
                                  result, &exception, &argError);
    KeepException(hr, &exception);
    return hr;
}

static HRESULT CallPlanned(IDispatch* dispatch, KfArgs* list, int kind, KfCallPlan* plan)
{
    /* The put value and the named arguments together never exceed list->count; the extra 1 keeps
       the size above zero. */
    int slots = list->count + plan->maxPosition + 1;
    VARIANT* args = (VARIANT*)HeapAlloc(GetProcessHeap(), 0, sizeof(VARIANT) * (SIZE_T)slots);
    DISPID* namedIds = (DISPID*)HeapAlloc(GetProcessHeap(), 0, sizeof(DISPID) * (SIZE_T)slots);
    HRESULT hr = args != NULL && namedIds != NULL ? S_OK : E_OUTOFMEMORY;
    DISPPARAMS params = { args, NULL, 0, 0 };
    if (SUCCEEDED(hr))
        hr = FillParams(list, plan, &params, namedIds);
    VARIANT result;
    VariantInit(&result);
    if (SUCCEEDED(hr)) {
        int hasResult = plan->resultIndex >= 0;
        hr = Invoke(dispatch, plan->ids[0], CallFlags(kind, hasResult), &params,
                    hasResult ? &result : NULL);
        /* A put whose member has only a putref (the usual case for an object value). */
        const VARIANT* value = plan->valueIndex >= 0 ? &list->items[plan->valueIndex].value : NULL;
        /* Only an interface value is tried again, and only when the server reports no such put.
           After another error the put may already have run. */
        if (kind == KF_PUT_GUESS && hr == DISP_E_MEMBERNOTFOUND && value != NULL &&
            IsInterfaceType(value->vt))
            hr = Invoke(dispatch, plan->ids[0], DISPATCH_PROPERTYPUTREF, &params, NULL);
        /* Outputs are copied only after success, so a failed call leaves the Fortran variables as
           they were. */
        if (SUCCEEDED(hr))
            hr = StoreOutputs(list, plan, &result);
    }
    VariantClear(&result);
    /* Must follow StoreOutputs, which has by now copied strings and taken references for the
       Fortran side. */
    for (int i = 0; i < list->count; ++i)
        if (list->items[i].use == KF_USE_OUT)
            ResetOutput(&list->items[i]);
    /* Freed without VariantClear, because the slots only borrow from the list. */
    if (args != NULL)
        HeapFree(GetProcessHeap(), 0, args);
    if (namedIds != NULL)
        HeapFree(GetProcessHeap(), 0, namedIds);
    return hr;
}

int32_t kf_auto_invoke(intptr_t object, intptr_t handle, int32_t memberId, const char* name,
                       int32_t nameLength, int32_t kind)
{
    /* Comes before the checks, so that even a rejected call leaves no older exception for
       kf_auto_except_info to report. */
    ForgetException();
    KfArgs* list = (KfArgs*)handle;
    if (list == NULL || kind < KF_METHOD || kind > KF_PUT_GUESS)
        return E_INVALIDARG;
    if (object == 0)
        return E_POINTER;
    if (list->error != S_OK)
        return list->error;
    /* A negative length means a call by memberId; a length of 0 still counts as by name, and
       PlanCall then finds the name among the arguments. */
    int byName = nameLength >= 0;
    BSTR memberName = byName ? KfBstrFromChars(name, nameLength) : NULL;
    KfCallPlan plan;
    memset(&plan, 0, sizeof(plan));
    plan.positions = (int*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(int) * (SIZE_T)(list->count + 1));
    plan.ids = (DISPID*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DISPID) * (SIZE_T)(list->count + 1));
    HRESULT hr = plan.positions && plan.ids && (!byName || memberName) ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = PlanCall((IDispatch*)object, list, kind, byName, memberName, &plan);
    if (!byName)
        plan.ids[0] = memberId;
    if (SUCCEEDED(hr))
        hr = CallPlanned((IDispatch*)object, list, kind, &plan);
    SysFreeString(memberName);
    if (plan.positions)
        HeapFree(GetProcessHeap(), 0, plan.positions);
    if (plan.ids)
        HeapFree(GetProcessHeap(), 0, plan.ids);
    return hr;
}

/* ---- VARIANT helpers ---- */

int32_t kf_variant_from(int32_t ftype, const void* addr, int64_t aux, int32_t vt, VARIANT* out)
{
    /* out is overwritten without being cleared, so a VARIANT that still owns something has to be
       cleared first. */
    return KfVariantFromValue(ftype, addr, aux, vt, out);
}

int32_t kf_variant_to(const VARIANT* in, int32_t ftype, void* addr, int64_t aux, int32_t vtHint)
{
    /* A string handle or interface pointer stored through addr belongs to the caller, who has to
       free or release it. */
    return KfValueFromVariant(in, ftype, addr, aux, vtHint);
}

int32_t kf_variant_clear(VARIANT* v)
{
    /* Leaves VT_EMPTY on success, so clearing the same VARIANT again does nothing. */
    return VariantClear(v);
}

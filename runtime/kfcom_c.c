/* The C side of KFCOM: initialisation, object creation, reference counts and BSTRs. */
#include "kfrt.h"

BSTR KfBstrFromChars(const char* text, int length)
{
    while (length > 0 && text[length - 1] == ' ')
        --length;
    /* A length of 0 is an error to MultiByteToWideChar, so blank text skips both calls and becomes
       an empty BSTR rather than NULL. This first call has no buffer and only counts the UTF-16
       units to allocate. */
    int wide = length > 0 ? MultiByteToWideChar(CP_ACP, 0, text, length, NULL, 0) : 0;
    BSTR result = SysAllocStringLen(NULL, (UINT)wide);
    if (result != NULL && wide > 0)
        MultiByteToWideChar(CP_ACP, 0, text, length, result, wide);
    return result;
}

int KfCharsFromWide(const WCHAR* text, int wideLength, char* out, int outLength)
{
    int written = 0;
    int needed = 0;
    if (text != NULL && wideLength > 0) {
        /* Asks for the size first: one wide character can take more than one byte in the ANSI code
           page, so wideLength does not tell whether the text fits. */
        needed = WideCharToMultiByte(CP_ACP, 0, text, wideLength, NULL, 0, NULL, NULL);
        if (needed <= outLength) {
            written = WideCharToMultiByte(CP_ACP, 0, text, wideLength, out, outLength, NULL, NULL);
        } else {
            /* WideCharToMultiByte fails on a buffer that is too small instead of cutting the text,
               so the whole text goes to a temporary buffer and its first bytes are copied. With
               needed 12 and outLength 8, 8 bytes are stored and 12 is returned. */
            char* whole = (char*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)needed);
            if (whole != NULL) {
                WideCharToMultiByte(CP_ACP, 0, text, wideLength, whole, needed, NULL, NULL);
                memcpy(out, whole, (size_t)outLength);
                HeapFree(GetProcessHeap(), 0, whole);
                written = outLength;
            }
        }
    }
    /* Null or empty text and a failed allocation arrive here with written at 0, so out becomes all
       blanks. */
    if (written < outLength)
        memset(out + written, ' ', (size_t)(outLength - written));
    return needed;
}

int32_t kf_com_initialize(void)
{
    /* S_FALSE, for a thread already initialised, is a success too and needs its own
       kf_com_uninitialize. */
    return CoInitialize(NULL);
}

void kf_com_uninitialize(void)
{
    CoUninitialize();
}

int32_t kf_com_create_by_guid(const GUID* clsid, int32_t clsctx, const GUID* iid, intptr_t* obj)
{
    void* created = NULL;
    HRESULT hr = CoCreateInstance(clsid, NULL, (DWORD)clsctx, iid, &created);
    *obj = SUCCEEDED(hr) ? (intptr_t)created : 0;
    return hr;
}

static HRESULT ClassFromProgId(const char* progId, int length, CLSID* clsid)
{
    BSTR wide = KfBstrFromChars(progId, length);
    if (wide == NULL)
        return E_OUTOFMEMORY;
    HRESULT hr = CLSIDFromProgID(wide, clsid);
    SysFreeString(wide);
    return hr;
}

int32_t kf_com_create_by_progid(const char* progId, int32_t length, intptr_t* obj)
{
    CLSID clsid;
    *obj = 0;
    HRESULT hr = ClassFromProgId(progId, length, &clsid);
    if (SUCCEEDED(hr))
        hr = kf_com_create_by_guid(&clsid, CLSCTX_SERVER, &kIidDispatch, obj);
    return hr;
}

int32_t kf_com_get_active_by_progid(const char* progId, int32_t length, intptr_t* obj)
{
    CLSID clsid;
    IUnknown* unknown = NULL;
    *obj = 0;
    HRESULT hr = ClassFromProgId(progId, length, &clsid);
    if (SUCCEEDED(hr))
        hr = GetActiveObject(&clsid, NULL, &unknown);
    if (SUCCEEDED(hr)) {
        void* dispatch = NULL;
        /* GetActiveObject gives only an IUnknown. The IDispatch asked for here carries its own
           reference, so the first one is released whether or not the query succeeds. */
        hr = IUnknown_QueryInterface(unknown, &kIidDispatch, &dispatch);
        IUnknown_Release(unknown);
        if (SUCCEEDED(hr))
            *obj = (intptr_t)dispatch;
    }
    return hr;
}

int32_t kf_com_query_interface(intptr_t obj, const GUID* iid, intptr_t* newObj)
{
    void* found = NULL;
    *newObj = 0;
    if (obj == 0)
        return E_POINTER;
    HRESULT hr = IUnknown_QueryInterface((IUnknown*)obj, iid, &found);
    if (SUCCEEDED(hr))
        *newObj = (intptr_t)found;
    return hr;
}

int32_t kf_com_add_ref(intptr_t obj)
{
    return obj == 0 ? 0 : (int32_t)IUnknown_AddRef((IUnknown*)obj);
}

int32_t kf_com_release(intptr_t obj)
{
    return obj == 0 ? 0 : (int32_t)IUnknown_Release((IUnknown*)obj);
}

intptr_t kf_bstr_from_string(const char* text, int32_t length)
{
    return (intptr_t)KfBstrFromChars(text, length);
}

int32_t kf_bstr_to_string(intptr_t bstr, char* out, int32_t outLength)
{
    BSTR text = (BSTR)bstr;
    /* The length comes from the BSTR's own prefix, so embedded nulls are kept and a plain wide
       string must not be passed. */
    return KfCharsFromWide(text, text != NULL ? (int)SysStringLen(text) : 0, out, outLength);
}

void kf_bstr_free(intptr_t bstr)
{
    SysFreeString((BSTR)bstr);
}

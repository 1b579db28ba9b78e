/* The C side of KFCOM: initialisation, object creation, reference counts and BSTRs. */
#include "kfrt.h"

#include <stdlib.h>
#include <string.h>

/* The code page of every conversion between Fortran text and UTF-16, one for the whole
   process. Each conversion reads it once, so that a change made by another thread meanwhile
   never splits one conversion between two pages. */
static volatile LONG g_codePage = CP_ACP;

static UINT CodePage(void)
{
    return (UINT)InterlockedCompareExchange(&g_codePage, 0, 0);
}

/* A page the system converts with in both directions (the pseudo pages CP_ACP and CP_OEMCP
   included), tried on one character rather than looked up, since that is what counts. */
static int ConvertsWith(UINT page)
{
    WCHAR wide;
    char narrow[8];
    return MultiByteToWideChar(page, 0, "a", 1, &wide, 1) == 1 &&
           WideCharToMultiByte(page, 0, L"a", 1, narrow, (int)sizeof(narrow), NULL, NULL) > 0;
}

int32_t kf_set_code_page(int32_t page)
{
    if (page < 0 || !ConvertsWith((UINT)page))
        return E_INVALIDARG;
    InterlockedExchange(&g_codePage, (LONG)page);
    return S_OK;
}

int32_t kf_get_code_page(void)
{
    return (int32_t)CodePage();
}

BSTR KfBstrFromChars(const char* text, int length)
{
    UINT page = CodePage();
    while (length > 0 && text[length - 1] == ' ')
        --length;
    int wide = length > 0 ? MultiByteToWideChar(page, 0, text, length, NULL, 0) : 0;
    BSTR result = SysAllocStringLen(NULL, (UINT)wide);
    if (result != NULL && wide > 0)
        MultiByteToWideChar(page, 0, text, length, result, wide);
    return result;
}

/* How many UTF-16 units from the start of text make whole characters whose narrow form fits
   in limit bytes, so that a cut never ends inside a character (a surrogate pair or a
   character of several bytes). Each character is measured alone, which for a page that shifts
   between states can only overestimate its share. */
static int UnitsThatFit(UINT page, const WCHAR* text, int wideLength, int limit)
{
    int units = 0;
    int bytes = 0;
    while (units < wideLength) {
        int step = IS_HIGH_SURROGATE(text[units]) && units + 1 < wideLength &&
                   IS_LOW_SURROGATE(text[units + 1]) ? 2 : 1;
        int size = WideCharToMultiByte(page, 0, text + units, step, NULL, 0, NULL, NULL);
        if (size <= 0 || bytes + size > limit)
            break;
        bytes += size;
        units += step;
    }
    return units;
}

int KfCharsFromWide(const WCHAR* text, int wideLength, char* out, int outLength)
{
    UINT page = CodePage();
    int written = 0;
    int needed = 0;
    if (text != NULL && wideLength > 0) {
        needed = WideCharToMultiByte(page, 0, text, wideLength, NULL, 0, NULL, NULL);
        int units = needed <= outLength ? wideLength : UnitsThatFit(page, text, wideLength, outLength);
        if (units > 0)
            written = WideCharToMultiByte(page, 0, text, units, out, outLength, NULL, NULL);
    }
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

/* A DLL's entry by name (the exact bytes, entryLength of them) or, with no name, by ordinal.
   The DLL stays loaded, so that the entry stays valid for the process. */
int32_t kf_dll_entry(const char* dll, int32_t dllLength, const char* entry, int32_t entryLength,
                     int32_t ordinal, FARPROC* address)
{
    *address = NULL;
    if (dllLength <= 0 || entryLength < 0 || (entryLength == 0 && (ordinal < 1 || ordinal > 0xFFFF)))
        return E_INVALIDARG;
    char* dllName = malloc((size_t)dllLength + 1);
    char* entryName = malloc((size_t)entryLength + 1);
    HRESULT hr = S_OK;
    if (dllName == NULL || entryName == NULL) {
        hr = E_OUTOFMEMORY;
    } else {
        memcpy(dllName, dll, (size_t)dllLength);
        dllName[dllLength] = 0;
        memcpy(entryName, entry, (size_t)entryLength);
        entryName[entryLength] = 0;
        HMODULE module = LoadLibraryA(dllName);
        if (module == NULL) {
            hr = HRESULT_FROM_WIN32(GetLastError());
        } else {
            *address = GetProcAddress(module, entryLength > 0 ? entryName
                                                              : MAKEINTRESOURCEA(ordinal));
            if (*address == NULL) {
                hr = HRESULT_FROM_WIN32(GetLastError());
                FreeLibrary(module);
            }
        }
    }
    free(dllName);
    free(entryName);
    return hr;
}

/* What the system itself says about wide text, for the codepage program: a BSTR's UTF-16
   units, a BSTR made from units, the ANSI page's own conversion, and files named in UTF-16. */
#define COBJMACROS
#include <windows.h>
#include <oleauto.h>
#include <stdint.h>

/* Copies up to capacity units of the BSTR; gives its length in units. */
int32_t rt_c_bstr_units(intptr_t bstr, int32_t* units, int32_t capacity)
{
    BSTR text = (BSTR)bstr;
    int32_t length = text != NULL ? (int32_t)SysStringLen(text) : 0;
    for (int32_t i = 0; i < length && i < capacity; ++i)
        units[i] = text[i];
    return length;
}

/* The same for the BSTR of a VT_BSTR VARIANT; -1 for any other VARIANT. */
int32_t rt_c_variant_units(const VARIANT* v, int32_t* units, int32_t capacity)
{
    return v->vt == VT_BSTR ? rt_c_bstr_units((intptr_t)V_BSTR(v), units, capacity) : -1;
}

intptr_t rt_c_bstr_from_units(const int32_t* units, int32_t count)
{
    BSTR text = SysAllocStringLen(NULL, (UINT)count);
    for (int32_t i = 0; text != NULL && i < count; ++i)
        text[i] = (WCHAR)units[i];
    return (intptr_t)text;
}

int32_t rt_c_ansi_page(void)
{
    return (int32_t)GetACP();
}

/* text in the ANSI page as UTF-16 units, up to capacity; gives the number of units. */
int32_t rt_c_ansi_units(const char* text, int32_t length, int32_t* units, int32_t capacity)
{
    WCHAR wide[256];
    int count = MultiByteToWideChar(CP_ACP, 0, text, length, wide, 256);
    for (int i = 0; i < count && i < capacity; ++i)
        units[i] = wide[i];
    return count;
}

/* A path from UTF-16 units, NUL-ended; FALSE when it does not fit. */
static BOOL PathOf(const int32_t* units, int32_t count, WCHAR* path, int32_t capacity)
{
    if (count < 0 || count >= capacity)
        return FALSE;
    for (int32_t i = 0; i < count; ++i)
        path[i] = (WCHAR)units[i];
    path[count] = 0;
    return TRUE;
}

int32_t rt_c_file_exists(const int32_t* units, int32_t count)
{
    WCHAR path[MAX_PATH];
    return PathOf(units, count, path, MAX_PATH) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

int32_t rt_c_delete_file(const int32_t* units, int32_t count)
{
    WCHAR path[MAX_PATH];
    return PathOf(units, count, path, MAX_PATH) && DeleteFileW(path);
}

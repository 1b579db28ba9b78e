/* What the C compiler says about the layouts that KFWINTY declares, for the layout program. */
#define COBJMACROS
#include <windows.h>
#include <oleauto.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* The leading 4-byte integer exposes the padding: VARIANT is aligned to 8, so value lies at offset
   8, not 4. */
struct VariantAfterInt {
    int32_t before;
    VARIANT value;
};

struct GuidAfterShort {
    int16_t before;
    GUID id;
};

void rt_c_layout(int32_t* variantSize, int32_t* variantAfterInt, int32_t* guidSize,
                 int32_t* guidAfterShort)
{
    *variantSize = (int32_t)sizeof(VARIANT);
    *variantAfterInt = (int32_t)offsetof(struct VariantAfterInt, value);
    *guidSize = (int32_t)sizeof(GUID);
    *guidAfterShort = (int32_t)offsetof(struct GuidAfterShort, id);
}

int32_t rt_c_is_param_not_found(const VARIANT* v)
{
    /* The tag is tested first because the union holds an error code only under VT_ERROR. */
    return v->vt == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND;
}

int32_t rt_c_is_bool(const VARIANT* v, int32_t value)
{
    /* Compares the exact 16 bits: VARIANT_TRUE is -1, so a value of 1 does not match it. */
    return v->vt == VT_BOOL && V_BOOL(v) == (VARIANT_BOOL)value;
}

void rt_c_make_bool(VARIANT* v, int32_t value)
{
    /* VariantInit releases nothing, so v must not own a value yet. */
    VariantInit(v);
    v->vt = VT_BOOL;
    V_BOOL(v) = (VARIANT_BOOL)value;
}

int32_t rt_c_is_iid_idispatch(const GUID* id)
{
    return memcmp(id, &IID_IDispatch, sizeof(GUID)) == 0;
}

int32_t rt_c_is_iid_iunknown(const GUID* id)
{
    return memcmp(id, &IID_IUnknown, sizeof(GUID)) == 0;
}

/* Internal declarations shared by the C parts of the support library. */
#ifndef KFRT_H
#define KFRT_H

#define COBJMACROS
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <stdint.h>

/* The two interface ids the library needs, so that programs need not link libuuid. */
static const IID kIidNull = { 0, 0, 0, { 0, 0, 0, 0, 0, 0, 0, 0 } };
static const IID kIidDispatch = { 0x00020400, 0, 0, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };

/* Fortran type codes, as KFAUTO passes them. */
enum KfType {
    KF_I1 = 1, KF_I2, KF_I4, KF_I8, KF_R4, KF_R8, KF_L1, KF_L2, KF_L4, KF_L8, KF_CH, KF_VAR
};

/* Wide text from Fortran characters (trailing blanks dropped); NULL when out of memory. */
BSTR KfBstrFromChars(const char* text, int length);
/* Copies wide text into Fortran characters, blank-padded or cut; gives the text's length. */
int KfCharsFromWide(const WCHAR* text, int wideLength, char* out, int outLength);

/* A VARIANT made from one Fortran value (ftype, address, aux: the length of a CHARACTER or
   the bit pattern of .TRUE. for a LOGICAL), turned into vt unless vt is negative. */
HRESULT KfVariantFromValue(int ftype, const void* addr, int64_t aux, int vt, VARIANT* out);
/* Stores a VARIANT's value into one Fortran value, converting it; vtHint is the VARTYPE the
   caller named for the value (VT_BSTR or an interface for an integer), or negative. */
HRESULT KfValueFromVariant(const VARIANT* in, int ftype, void* addr, int64_t aux, int vtHint);

#endif

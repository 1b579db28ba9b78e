! The layouts of KFWINTY's types against the C compiler's, the constants against the system's,
! and the VARIANT helpers' conversions (VARIANT_BOOL is -1, whatever .TRUE. is stored as).
PROGRAM LAYOUT
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFAUTO
    USE RTCHECK
    IMPLICIT NONE

    TYPE, BIND(C) :: VariantPair
        INTEGER(C_INT32_T) :: before
        TYPE(VARIANT) :: value
    END TYPE VariantPair
    TYPE, BIND(C) :: GuidPair
        INTEGER(C_INT16_T) :: before
        TYPE(GUID) :: id
    END TYPE GuidPair

    INTERFACE
        SUBROUTINE rt_c_layout(variantSize, variantAfterInt, guidSize, guidAfterShort) BIND(C)
            IMPORT :: C_INT32_T
            INTEGER(C_INT32_T), INTENT(OUT) :: variantSize, variantAfterInt, guidSize, guidAfterShort
        END SUBROUTINE rt_c_layout
        FUNCTION rt_c_is_param_not_found(v) RESULT(yes) BIND(C)
            IMPORT :: C_INT32_T, VARIANT
            TYPE(VARIANT), INTENT(IN) :: v
            INTEGER(C_INT32_T) :: yes
        END FUNCTION rt_c_is_param_not_found
        FUNCTION rt_c_is_bool(v, value) RESULT(yes) BIND(C)
            IMPORT :: C_INT32_T, VARIANT
            TYPE(VARIANT), INTENT(IN) :: v
            INTEGER(C_INT32_T), VALUE :: value
            INTEGER(C_INT32_T) :: yes
        END FUNCTION rt_c_is_bool
        SUBROUTINE rt_c_make_bool(v, value) BIND(C)
            IMPORT :: C_INT32_T, VARIANT
            TYPE(VARIANT), INTENT(OUT) :: v
            INTEGER(C_INT32_T), VALUE :: value
        END SUBROUTINE rt_c_make_bool
        FUNCTION rt_c_is_iid_idispatch(id) RESULT(yes) BIND(C)
            IMPORT :: C_INT32_T, GUID
            TYPE(GUID), INTENT(IN) :: id
            INTEGER(C_INT32_T) :: yes
        END FUNCTION rt_c_is_iid_idispatch
        FUNCTION rt_c_is_iid_iunknown(id) RESULT(yes) BIND(C)
            IMPORT :: C_INT32_T, GUID
            TYPE(GUID), INTENT(IN) :: id
            INTEGER(C_INT32_T) :: yes
        END FUNCTION rt_c_is_iid_iunknown
    END INTERFACE

    INTEGER(C_INT32_T) :: variantSize, variantAfterInt, guidSize, guidAfterShort, hr
    TYPE(VariantPair), TARGET :: pair
    TYPE(GuidPair), TARGET :: guids
    TYPE(VARIANT) :: v
    LOGICAL :: flag
    LOGICAL(2) :: flag2
    INTEGER(8) :: wide
    CHARACTER(LEN=20) :: text
    REAL(4) :: real4
    INTEGER(C_INTPTR_T) :: handle

    CALL rt_c_layout(variantSize, variantAfterInt, guidSize, guidAfterShort)
    CALL Check('VARIANT has the C size', C_SIZEOF(v) == variantSize)
    CALL Check('VARIANT is 16 bytes with 32-bit pointers, 24 with 64-bit ones', &
               C_SIZEOF(v) == MERGE(16, 24, BIT_SIZE(0_C_INTPTR_T) == 32))
    CALL Check('a VARIANT after an INTEGER(4) has the C offset', &
               Offset(C_LOC(pair), C_LOC(pair%value)) == variantAfterInt)
    CALL Check('GUID has the C size', C_SIZEOF(guids%id) == guidSize)
    CALL Check('a GUID after an INTEGER(2) has the C offset', &
               Offset(C_LOC(guids), C_LOC(guids%id)) == guidAfterShort)
    CALL Check('OPTIONAL_VARIANT is VT_ERROR with DISP_E_PARAMNOTFOUND', &
               rt_c_is_param_not_found(OPTIONAL_VARIANT) /= 0)
    CALL Check('IID_IDispatch is the system''s', rt_c_is_iid_idispatch(IID_IDispatch) /= 0)
    CALL Check('IID_IUnknown is the system''s', rt_c_is_iid_iunknown(IID_IUnknown) /= 0)

    v = VariantFromLogical(.TRUE.)
    CALL Check('VariantFromLogical(.TRUE.) is VT_BOOL -1', rt_c_is_bool(v, -1) /= 0)
    v = VariantFromLogical(.FALSE._2)
    CALL Check('VariantFromLogical(.FALSE._2) is VT_BOOL 0', rt_c_is_bool(v, 0) /= 0)
    CALL rt_c_make_bool(v, -1)
    hr = VariantToLogical(v, flag)
    CALL Check('VARIANT_TRUE gives a LOGICAL whose .NOT. is false', hr == S_OK .AND. flag .AND. &
               .NOT. (.NOT. flag))
    hr = VariantToLogical(v, flag2)
    CALL Check('VARIANT_TRUE gives a LOGICAL(2) whose .NOT. is false', hr == S_OK .AND. &
               LOGICAL(flag2) .AND. .NOT. LOGICAL(.NOT. flag2))
    hr = VariantToString(v, text)
    CALL Check('VariantToString of VARIANT_TRUE', hr == S_OK .AND. text /= ' ')
    WRITE (*, '(A)') 'INFO VariantToString of VARIANT_TRUE: "' // TRIM(text) // '"'

    v = VariantFromString('12345678901')
    hr = VariantToInteger(v, wide)
    CALL Check('VariantToInteger converts text to INTEGER(8)', hr == S_OK .AND. wide == 12345678901_8)
    CALL VariantClear(v)
    v = VariantFromReal(1.5_4)
    hr = VariantToString(v, text)
    CALL Check('VariantToString of 1.5', hr == S_OK .AND. (text == '1.5' .OR. text == '1,5'))
    v = VariantFromInteger(300_2)
    hr = VariantToReal(v, real4)
    CALL Check('VariantToReal of 300', hr == S_OK .AND. real4 == 300.0)
    v = VariantFromInteger(-1_1)
    hr = VariantToInteger(v, wide)
    CALL Check('INTEGER(1) goes as an unsigned byte', hr == S_OK .AND. wide == 255)
    v = VariantFromString('not a number')
    hr = VariantToInteger(v, wide)
    CALL Check('VariantToInteger of text that is no number fails', hr /= S_OK)
    CALL VariantClear(v, hr)
    CALL Check('VariantClear leaves VT_EMPTY', hr == S_OK .AND. v%vt == VT_EMPTY)
    v = VariantFromInteger(5_C_INT32_T)
    hr = VariantToObject(v, handle)
    CALL Check('VariantToObject of a number fails', hr == DISP_E_TYPEMISMATCH .AND. handle == 0)
    CALL VariantInit(v)
    hr = VariantToObject(v, handle)
    CALL Check('VariantToObject of VT_EMPTY gives 0', hr == S_OK .AND. handle == 0)
    CALL Finish('layout')

CONTAINS

    FUNCTION Offset(base, field) RESULT(bytes)
        TYPE(C_PTR), INTENT(IN) :: base, field
        INTEGER(C_INT32_T) :: bytes
        bytes = INT(TRANSFER(field, 0_C_INTPTR_T) - TRANSFER(base, 0_C_INTPTR_T), C_INT32_T)
    END FUNCTION Offset

END PROGRAM LAYOUT

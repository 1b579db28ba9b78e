! KFAUTO: OLE Automation calls from Fortran. An argument list (a handle made by
! AUTOAllocateInvokeArgs) collects the arguments of one call with AUTOAddArg; AUTOInvoke and the
! property calls call the member through the object's IDispatch, write the outputs back and
! give the HRESULT; AUTODeallocateInvokeArgs frees the list. The VARIANT helpers make and read
! VARIANTs.
!
! Argument names: '$RETURN' is the call's result; '$ARGn' is positional argument n (from 1;
! positions left out are passed as "parameter not found"); any other name is a named argument
! of a call by name (an argument whose name the server does not know, and any named argument
! of a call by dispatch id, takes the next position instead). For a property get the first
! argument added is the result unless one is named '$RETURN'; for a property put or putref the
! first argument added is the value assigned.
MODULE KFAUTO
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY, ONLY: VARIANT, VT_DISPATCH, VT_UNKNOWN
    IMPLICIT NONE
    PRIVATE

    PUBLIC :: AUTO_ARG_IN, AUTO_ARG_OUT, AUTO_ARG_INOUT
    PUBLIC :: AUTOAllocateInvokeArgs, AUTODeallocateInvokeArgs, AUTOAddArg, AUTOInvoke
    PUBLIC :: AUTOGetPropertyByID, AUTOSetPropertyByID, AUTOSetPropertyRefByID
    PUBLIC :: AUTOGetPropertyInvokeArgs, AUTOSetPropertyInvokeArgs, AUTOSetPropertyRefInvokeArgs
    PUBLIC :: AUTOGetExceptInfo
    PUBLIC :: VariantInit, VariantClear, VariantFromString, VariantToString
    PUBLIC :: VariantFromInteger, VariantToInteger, VariantFromReal, VariantToReal
    PUBLIC :: VariantFromLogical, VariantToLogical, VariantFromObject, VariantToObject

    ! How a call uses an argument.
    INTEGER(C_INT), PARAMETER :: AUTO_ARG_IN = 1, AUTO_ARG_OUT = 2, AUTO_ARG_INOUT = 3

    ! Fortran type codes of the C side.
    INTEGER(C_INT32_T), PARAMETER :: KF_I1 = 1, KF_I2 = 2, KF_I4 = 3, KF_I8 = 4, KF_R4 = 5
    INTEGER(C_INT32_T), PARAMETER :: KF_R8 = 6, KF_L1 = 7, KF_L2 = 8, KF_L4 = 9, KF_L8 = 10
    INTEGER(C_INT32_T), PARAMETER :: KF_CH = 11, KF_VAR = 12

    ! Call kinds of the C side.
    INTEGER(C_INT32_T), PARAMETER :: KF_METHOD = 0, KF_GET = 1, KF_PUT = 2, KF_PUTREF = 3
    INTEGER(C_INT32_T), PARAMETER :: KF_PUT_GUESS = 4

    INTERFACE AUTOAddArg
        MODULE PROCEDURE AUTOAddArg_I1, AUTOAddArg_I1A
        MODULE PROCEDURE AUTOAddArg_I2, AUTOAddArg_I2A
        MODULE PROCEDURE AUTOAddArg_I4, AUTOAddArg_I4A
        MODULE PROCEDURE AUTOAddArg_I8, AUTOAddArg_I8A
        MODULE PROCEDURE AUTOAddArg_R4, AUTOAddArg_R4A
        MODULE PROCEDURE AUTOAddArg_R8, AUTOAddArg_R8A
        MODULE PROCEDURE AUTOAddArg_L1, AUTOAddArg_L1A
        MODULE PROCEDURE AUTOAddArg_L2, AUTOAddArg_L2A
        MODULE PROCEDURE AUTOAddArg_L4, AUTOAddArg_L4A
        MODULE PROCEDURE AUTOAddArg_L8, AUTOAddArg_L8A
        MODULE PROCEDURE AUTOAddArg_CH, AUTOAddArg_CHA
        MODULE PROCEDURE AUTOAddArg_VAR, AUTOAddArg_VARA
    END INTERFACE AUTOAddArg

    INTERFACE AUTOInvoke
        MODULE PROCEDURE AUTOInvoke_ByName, AUTOInvoke_ByID
    END INTERFACE AUTOInvoke

    INTERFACE VariantFromInteger
        MODULE PROCEDURE VariantFromInteger_I1, VariantFromInteger_I2, VariantFromInteger_I4, VariantFromInteger_I8
    END INTERFACE VariantFromInteger
    INTERFACE VariantToInteger
        MODULE PROCEDURE VariantToInteger_I1, VariantToInteger_I2, VariantToInteger_I4, VariantToInteger_I8
    END INTERFACE VariantToInteger
    INTERFACE VariantFromReal
        MODULE PROCEDURE VariantFromReal_R4, VariantFromReal_R8
    END INTERFACE VariantFromReal
    INTERFACE VariantToReal
        MODULE PROCEDURE VariantToReal_R4, VariantToReal_R8
    END INTERFACE VariantToReal
    INTERFACE VariantFromLogical
        MODULE PROCEDURE VariantFromLogical_L1, VariantFromLogical_L2, VariantFromLogical_L4, VariantFromLogical_L8
    END INTERFACE VariantFromLogical
    INTERFACE VariantToLogical
        MODULE PROCEDURE VariantToLogical_L1, VariantToLogical_L2, VariantToLogical_L4, VariantToLogical_L8
    END INTERFACE VariantToLogical

    INTERFACE
        FUNCTION kf_auto_allocate() RESULT(handle) BIND(C, NAME='kf_auto_allocate')
            IMPORT :: C_INTPTR_T
            INTEGER(C_INTPTR_T) :: handle
        END FUNCTION kf_auto_allocate

        SUBROUTINE kf_auto_deallocate(handle) BIND(C, NAME='kf_auto_deallocate')
            IMPORT :: C_INTPTR_T
            INTEGER(C_INTPTR_T), VALUE :: handle
        END SUBROUTINE kf_auto_deallocate

        SUBROUTINE kf_auto_add(handle, name, nameLength, ftype, addr, aux, count, use, vt) &
                BIND(C, NAME='kf_auto_add')
            IMPORT :: C_INTPTR_T, C_INT32_T, C_INT64_T, C_CHAR, C_PTR
            INTEGER(C_INTPTR_T), VALUE :: handle
            CHARACTER(KIND=C_CHAR), INTENT(IN) :: name(*)
            INTEGER(C_INT32_T), VALUE :: nameLength, ftype
            TYPE(C_PTR), VALUE :: addr
            INTEGER(C_INT64_T), VALUE :: aux
            INTEGER(C_INTPTR_T), VALUE :: count
            INTEGER(C_INT32_T), VALUE :: use, vt
        END SUBROUTINE kf_auto_add

        FUNCTION kf_auto_invoke(object, handle, memberId, name, nameLength, kind) RESULT(hr) &
                BIND(C, NAME='kf_auto_invoke')
            IMPORT :: C_INTPTR_T, C_INT32_T, C_CHAR
            INTEGER(C_INTPTR_T), VALUE :: object, handle
            INTEGER(C_INT32_T), VALUE :: memberId
            CHARACTER(KIND=C_CHAR), INTENT(IN) :: name(*)
            INTEGER(C_INT32_T), VALUE :: nameLength, kind
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_auto_invoke

        FUNCTION kf_auto_except_info(code, source, sourceLength, description, descriptionLength) &
                RESULT(held) BIND(C, NAME='kf_auto_except_info')
            IMPORT :: C_INT32_T, C_CHAR
            INTEGER(C_INT32_T), INTENT(OUT) :: code
            CHARACTER(KIND=C_CHAR), INTENT(OUT) :: source(*)
            INTEGER(C_INT32_T), VALUE :: sourceLength
            CHARACTER(KIND=C_CHAR), INTENT(OUT) :: description(*)
            INTEGER(C_INT32_T), VALUE :: descriptionLength
            INTEGER(C_INT32_T) :: held
        END FUNCTION kf_auto_except_info

        FUNCTION kf_variant_from(ftype, addr, aux, vt, v) RESULT(hr) BIND(C, NAME='kf_variant_from')
            IMPORT :: C_INT32_T, C_INT64_T, C_PTR, VARIANT
            INTEGER(C_INT32_T), VALUE :: ftype
            TYPE(C_PTR), VALUE :: addr
            INTEGER(C_INT64_T), VALUE :: aux
            INTEGER(C_INT32_T), VALUE :: vt
            TYPE(VARIANT), INTENT(OUT) :: v
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_variant_from

        FUNCTION kf_variant_to(v, ftype, addr, aux, vtHint) RESULT(hr) BIND(C, NAME='kf_variant_to')
            IMPORT :: C_INT32_T, C_INT64_T, C_PTR, VARIANT
            TYPE(VARIANT), INTENT(IN) :: v
            INTEGER(C_INT32_T), VALUE :: ftype
            TYPE(C_PTR), VALUE :: addr
            INTEGER(C_INT64_T), VALUE :: aux
            INTEGER(C_INT32_T), VALUE :: vtHint
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_variant_to

        FUNCTION kf_variant_clear(v) RESULT(hr) BIND(C, NAME='kf_variant_clear')
            IMPORT :: C_INT32_T, VARIANT
            TYPE(VARIANT), INTENT(INOUT) :: v
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_variant_clear
    END INTERFACE

CONTAINS

    ! A new, empty argument list (0 when out of memory).
    FUNCTION AUTOAllocateInvokeArgs() RESULT(invokeargs)
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = kf_auto_allocate()
    END FUNCTION AUTOAllocateInvokeArgs

    ! Frees an argument list and the values it holds (nothing for 0).
    SUBROUTINE AUTODeallocateInvokeArgs(invokeargs)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CALL kf_auto_deallocate(invokeargs)
    END SUBROUTINE AUTODeallocateInvokeArgs

    SUBROUTINE AddOne(invokeargs, name, ftype, addr, aux, count, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(C_INT32_T), INTENT(IN) :: ftype
        TYPE(C_PTR), INTENT(IN) :: addr
        INTEGER(C_INT64_T), INTENT(IN) :: aux
        INTEGER(C_INTPTR_T), INTENT(IN) :: count
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        INTEGER(C_INT32_T) :: useValue, vtValue
        useValue = 0
        IF (PRESENT(use)) useValue = use
        vtValue = -1
        IF (PRESENT(vt)) vtValue = vt
        CALL kf_auto_add(invokeargs, name, LEN(name, C_INT32_T), ftype, addr, aux, count, &
                         useValue, vtValue)
    END SUBROUTINE AddOne

    ! The specifics of AUTOAddArg: add arg under name, used as use says (AUTO_ARG_IN when
    ! absent, AUTO_ARG_OUT for '$RETURN'), as the VARTYPE vt when present. Inputs are copied at
    ! once; outputs are written back by the call, so an output must be a variable that keeps its
    ! address until then.
    SUBROUTINE AUTOAddArg_I1(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(1), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_I1, C_LOC(arg), 0_C_INT64_T, -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_I1

    SUBROUTINE AUTOAddArg_I1A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(1), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_I1, first, 0_C_INT64_T, SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_I1A

    SUBROUTINE AUTOAddArg_I2(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(2), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_I2, C_LOC(arg), 0_C_INT64_T, -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_I2

    SUBROUTINE AUTOAddArg_I2A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(2), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_I2, first, 0_C_INT64_T, SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_I2A

    SUBROUTINE AUTOAddArg_I4(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(4), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_I4, C_LOC(arg), 0_C_INT64_T, -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_I4

    SUBROUTINE AUTOAddArg_I4A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(4), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_I4, first, 0_C_INT64_T, SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_I4A

    SUBROUTINE AUTOAddArg_I8(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(8), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_I8, C_LOC(arg), 0_C_INT64_T, -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_I8

    SUBROUTINE AUTOAddArg_I8A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(8), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_I8, first, 0_C_INT64_T, SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_I8A

    SUBROUTINE AUTOAddArg_R4(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        REAL(4), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_R4, C_LOC(arg), 0_C_INT64_T, -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_R4

    SUBROUTINE AUTOAddArg_R4A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        REAL(4), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_R4, first, 0_C_INT64_T, SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_R4A

    SUBROUTINE AUTOAddArg_R8(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        REAL(8), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_R8, C_LOC(arg), 0_C_INT64_T, -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_R8

    SUBROUTINE AUTOAddArg_R8A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        REAL(8), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_R8, first, 0_C_INT64_T, SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_R8A

    SUBROUTINE AUTOAddArg_L1(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL(1), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_L1, C_LOC(arg), INT(TRANSFER(.TRUE._1, 0_1), C_INT64_T), -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_L1

    SUBROUTINE AUTOAddArg_L1A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL(1), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_L1, first, INT(TRANSFER(.TRUE._1, 0_1), C_INT64_T), SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_L1A

    SUBROUTINE AUTOAddArg_L2(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL(2), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_L2, C_LOC(arg), INT(TRANSFER(.TRUE._2, 0_2), C_INT64_T), -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_L2

    SUBROUTINE AUTOAddArg_L2A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL(2), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_L2, first, INT(TRANSFER(.TRUE._2, 0_2), C_INT64_T), SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_L2A

    SUBROUTINE AUTOAddArg_L4(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL(4), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_L4, C_LOC(arg), INT(TRANSFER(.TRUE._4, 0_4), C_INT64_T), -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_L4

    SUBROUTINE AUTOAddArg_L4A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL(4), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_L4, first, INT(TRANSFER(.TRUE._4, 0_4), C_INT64_T), SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_L4A

    SUBROUTINE AUTOAddArg_L8(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL(8), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_L8, C_LOC(arg), INT(TRANSFER(.TRUE._8, 0_8), C_INT64_T), -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_L8

    SUBROUTINE AUTOAddArg_L8A(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL(8), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_L8, first, INT(TRANSFER(.TRUE._8, 0_8), C_INT64_T), SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_L8A

    SUBROUTINE AUTOAddArg_CH(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        CHARACTER(LEN=*, KIND=C_CHAR), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_CH, C_LOC(arg), INT(LEN(arg), C_INT64_T), -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_CH

    SUBROUTINE AUTOAddArg_CHA(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        CHARACTER(LEN=*, KIND=C_CHAR), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_CH, first, INT(LEN(arg), C_INT64_T), SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_CHA

    SUBROUTINE AUTOAddArg_VAR(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        TYPE(VARIANT), TARGET :: arg
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        CALL AddOne(invokeargs, name, KF_VAR, C_LOC(arg), 0_C_INT64_T, -1_C_INTPTR_T, use, vt)
    END SUBROUTINE AUTOAddArg_VAR

    SUBROUTINE AUTOAddArg_VARA(invokeargs, name, arg, use, vt)
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        CHARACTER(LEN=*), INTENT(IN) :: name
        TYPE(VARIANT), TARGET, CONTIGUOUS :: arg(:)
        INTEGER(C_INT), INTENT(IN), OPTIONAL :: use
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(C_PTR) :: first
        first = C_NULL_PTR
        IF (SIZE(arg) > 0) first = C_LOC(arg(1))
        CALL AddOne(invokeargs, name, KF_VAR, first, 0_C_INT64_T, SIZE(arg, KIND=C_INTPTR_T), use, vt)
    END SUBROUTINE AUTOAddArg_VARA

    FUNCTION CallMember(object, memberId, name, invokeargs, kind, byName) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object, invokeargs
        INTEGER(C_INT32_T), INTENT(IN) :: memberId, kind
        CHARACTER(LEN=*), INTENT(IN) :: name
        LOGICAL, INTENT(IN) :: byName
        INTEGER(C_INT32_T) :: status
        INTEGER(C_INT32_T) :: nameLength
        nameLength = -1
        IF (byName) nameLength = LEN(name, C_INT32_T)
        status = kf_auto_invoke(object, invokeargs, memberId, name // C_NULL_CHAR, nameLength, kind)
    END FUNCTION CallMember

    ! Calls the method name of object with the arguments of invokeargs; gives the HRESULT.
    FUNCTION AUTOInvoke_ByName(object, name, invokeargs) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object
        CHARACTER(LEN=*), INTENT(IN) :: name
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        INTEGER(C_INT32_T) :: status
        status = CallMember(object, 0_C_INT32_T, name, invokeargs, KF_METHOD, .TRUE.)
    END FUNCTION AUTOInvoke_ByName

    ! Calls the method with dispatch id memberId.
    FUNCTION AUTOInvoke_ByID(object, memberId, invokeargs) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object
        INTEGER(C_INT32_T), INTENT(IN) :: memberId
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        INTEGER(C_INT32_T) :: status
        status = CallMember(object, memberId, '', invokeargs, KF_METHOD, .FALSE.)
    END FUNCTION AUTOInvoke_ByID

    ! Gets the property with dispatch id memberId into the list's result.
    FUNCTION AUTOGetPropertyByID(object, memberId, invokeargs) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object
        INTEGER(C_INT32_T), INTENT(IN) :: memberId
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        INTEGER(C_INT32_T) :: status
        status = CallMember(object, memberId, '', invokeargs, KF_GET, .FALSE.)
    END FUNCTION AUTOGetPropertyByID

    ! Puts the list's first argument into the property with dispatch id memberId. An object
    ! value is assigned by reference when the property has no plain put.
    FUNCTION AUTOSetPropertyByID(object, memberId, invokeargs) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object
        INTEGER(C_INT32_T), INTENT(IN) :: memberId
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        INTEGER(C_INT32_T) :: status
        status = CallMember(object, memberId, '', invokeargs, KF_PUT_GUESS, .FALSE.)
    END FUNCTION AUTOSetPropertyByID

    ! Assigns the list's first argument by reference (putref) to the property memberId.
    FUNCTION AUTOSetPropertyRefByID(object, memberId, invokeargs) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object
        INTEGER(C_INT32_T), INTENT(IN) :: memberId
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        INTEGER(C_INT32_T) :: status
        status = CallMember(object, memberId, '', invokeargs, KF_PUTREF, .FALSE.)
    END FUNCTION AUTOSetPropertyRefByID

    ! Gets the property named by the list's result argument (the first one added).
    FUNCTION AUTOGetPropertyInvokeArgs(object, invokeargs) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        INTEGER(C_INT32_T) :: status
        status = CallMember(object, 0_C_INT32_T, '', invokeargs, KF_GET, .TRUE.)
    END FUNCTION AUTOGetPropertyInvokeArgs

    ! Puts the list's first argument into the property of the same name.
    FUNCTION AUTOSetPropertyInvokeArgs(object, invokeargs) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        INTEGER(C_INT32_T) :: status
        status = CallMember(object, 0_C_INT32_T, '', invokeargs, KF_PUT_GUESS, .TRUE.)
    END FUNCTION AUTOSetPropertyInvokeArgs

    ! Assigns the list's first argument by reference to the property of the same name.
    FUNCTION AUTOSetPropertyRefInvokeArgs(object, invokeargs) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: object
        INTEGER(C_INTPTR_T), INTENT(IN) :: invokeargs
        INTEGER(C_INT32_T) :: status
        status = CallMember(object, 0_C_INT32_T, '', invokeargs, KF_PUTREF, .TRUE.)
    END FUNCTION AUTOSetPropertyRefInvokeArgs

    ! The exception of the calling thread's last call that gave DISP_E_EXCEPTION: its code
    ! (scode, or wCode when scode is 0), source and description, blank-padded; code 0 and
    ! blanks when the last call raised none.
    SUBROUTINE AUTOGetExceptInfo(code, source, description)
        INTEGER(C_INT32_T), INTENT(OUT) :: code
        CHARACTER(LEN=*), INTENT(OUT) :: source, description
        INTEGER(C_INT32_T) :: held
        held = kf_auto_except_info(code, source, LEN(source, C_INT32_T), description, &
                                   LEN(description, C_INT32_T))
    END SUBROUTINE AUTOGetExceptInfo

    ! Makes v empty (VT_EMPTY) without freeing what it held.
    SUBROUTINE VariantInit(v)
        TYPE(VARIANT), INTENT(OUT) :: v
        v = VARIANT()
    END SUBROUTINE VariantInit

    ! Frees what v holds (a BSTR, an array, an object reference) and makes it empty; status is
    ! the HRESULT.
    SUBROUTINE VariantClear(v, status)
        TYPE(VARIANT), INTENT(INOUT) :: v
        INTEGER(C_INT32_T), INTENT(OUT), OPTIONAL :: status
        INTEGER(C_INT32_T) :: hr
        hr = kf_variant_clear(v)
        IF (PRESENT(status)) status = hr
    END SUBROUTINE VariantClear

    ! A VT_BSTR VARIANT holding string without its trailing blanks (VT_EMPTY when out of
    ! memory); VariantClear frees it.
    FUNCTION VariantFromString(string) RESULT(v)
        CHARACTER(LEN=*, KIND=C_CHAR), INTENT(IN), TARGET :: string
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_CH, C_LOC(string), INT(LEN(string), C_INT64_T), -1_C_INT32_T, v)
    END FUNCTION VariantFromString

    ! Copies v as text into string (converted as VariantChangeType does, blank-padded or cut);
    ! gives the HRESULT.
    FUNCTION VariantToString(v, string) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        CHARACTER(LEN=*, KIND=C_CHAR), INTENT(OUT), TARGET :: string
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_CH, C_LOC(string), INT(LEN(string), C_INT64_T), -1_C_INT32_T)
    END FUNCTION VariantToString

    ! A VARIANT holding a new reference to the object obj: VT_DISPATCH, or vt (VT_UNKNOWN).
    FUNCTION VariantFromObject(obj, vt) RESULT(v)
        INTEGER(C_INTPTR_T), INTENT(IN), TARGET :: obj
        INTEGER(C_SHORT), INTENT(IN), OPTIONAL :: vt
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status, vtValue
        vtValue = VT_DISPATCH
        IF (PRESENT(vt)) vtValue = vt
        IF (vtValue /= VT_UNKNOWN) vtValue = VT_DISPATCH
        status = kf_variant_from(ObjectCode(), C_LOC(obj), 0_C_INT64_T, vtValue, v)
    END FUNCTION VariantFromObject

    ! The object v holds, as a new reference in obj (0 for an empty VARIANT); gives the HRESULT.
    FUNCTION VariantToObject(v, obj) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        INTEGER(C_INTPTR_T), INTENT(OUT), TARGET :: obj
        INTEGER(C_INT32_T) :: status
        obj = 0
        status = kf_variant_to(v, ObjectCode(), C_LOC(obj), 0_C_INT64_T, INT(VT_UNKNOWN, C_INT32_T))
    END FUNCTION VariantToObject

    PURE FUNCTION ObjectCode() RESULT(code)
        INTEGER(C_INT32_T) :: code
        code = KF_I8
        IF (BIT_SIZE(0_C_INTPTR_T) == 32) code = KF_I4
    END FUNCTION ObjectCode

    ! The generic VariantFromInteger, VariantFromReal, VariantFromLogical (a VARIANT of
    ! VT_UI1, VT_I2, VT_I4, VT_I8, VT_R4, VT_R8 or VT_BOOL) and VariantToInteger, VariantToReal,
    ! VariantToLogical (the value converted, and the HRESULT).
    FUNCTION VariantFromInteger_I1(value) RESULT(v)
        INTEGER(1), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_I1, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T, v)
    END FUNCTION VariantFromInteger_I1

    FUNCTION VariantFromInteger_I2(value) RESULT(v)
        INTEGER(2), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_I2, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T, v)
    END FUNCTION VariantFromInteger_I2

    FUNCTION VariantFromInteger_I4(value) RESULT(v)
        INTEGER(4), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_I4, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T, v)
    END FUNCTION VariantFromInteger_I4

    FUNCTION VariantFromInteger_I8(value) RESULT(v)
        INTEGER(8), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_I8, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T, v)
    END FUNCTION VariantFromInteger_I8

    FUNCTION VariantFromReal_R4(value) RESULT(v)
        REAL(4), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_R4, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T, v)
    END FUNCTION VariantFromReal_R4

    FUNCTION VariantFromReal_R8(value) RESULT(v)
        REAL(8), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_R8, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T, v)
    END FUNCTION VariantFromReal_R8

    FUNCTION VariantFromLogical_L1(value) RESULT(v)
        LOGICAL(1), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_L1, C_LOC(value), INT(TRANSFER(.TRUE._1, 0_1), C_INT64_T), -1_C_INT32_T, v)
    END FUNCTION VariantFromLogical_L1

    FUNCTION VariantFromLogical_L2(value) RESULT(v)
        LOGICAL(2), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_L2, C_LOC(value), INT(TRANSFER(.TRUE._2, 0_2), C_INT64_T), -1_C_INT32_T, v)
    END FUNCTION VariantFromLogical_L2

    FUNCTION VariantFromLogical_L4(value) RESULT(v)
        LOGICAL(4), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_L4, C_LOC(value), INT(TRANSFER(.TRUE._4, 0_4), C_INT64_T), -1_C_INT32_T, v)
    END FUNCTION VariantFromLogical_L4

    FUNCTION VariantFromLogical_L8(value) RESULT(v)
        LOGICAL(8), INTENT(IN), TARGET :: value
        TYPE(VARIANT) :: v
        INTEGER(C_INT32_T) :: status
        status = kf_variant_from(KF_L8, C_LOC(value), INT(TRANSFER(.TRUE._8, 0_8), C_INT64_T), -1_C_INT32_T, v)
    END FUNCTION VariantFromLogical_L8

    FUNCTION VariantToInteger_I1(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        INTEGER(1), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_I1, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T)
    END FUNCTION VariantToInteger_I1

    FUNCTION VariantToInteger_I2(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        INTEGER(2), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_I2, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T)
    END FUNCTION VariantToInteger_I2

    FUNCTION VariantToInteger_I4(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        INTEGER(4), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_I4, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T)
    END FUNCTION VariantToInteger_I4

    FUNCTION VariantToInteger_I8(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        INTEGER(8), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_I8, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T)
    END FUNCTION VariantToInteger_I8

    FUNCTION VariantToReal_R4(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        REAL(4), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_R4, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T)
    END FUNCTION VariantToReal_R4

    FUNCTION VariantToReal_R8(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        REAL(8), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_R8, C_LOC(value), 0_C_INT64_T, -1_C_INT32_T)
    END FUNCTION VariantToReal_R8

    FUNCTION VariantToLogical_L1(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        LOGICAL(1), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_L1, C_LOC(value), INT(TRANSFER(.TRUE._1, 0_1), C_INT64_T), -1_C_INT32_T)
    END FUNCTION VariantToLogical_L1

    FUNCTION VariantToLogical_L2(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        LOGICAL(2), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_L2, C_LOC(value), INT(TRANSFER(.TRUE._2, 0_2), C_INT64_T), -1_C_INT32_T)
    END FUNCTION VariantToLogical_L2

    FUNCTION VariantToLogical_L4(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        LOGICAL(4), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_L4, C_LOC(value), INT(TRANSFER(.TRUE._4, 0_4), C_INT64_T), -1_C_INT32_T)
    END FUNCTION VariantToLogical_L4

    FUNCTION VariantToLogical_L8(v, value) RESULT(status)
        TYPE(VARIANT), INTENT(IN) :: v
        LOGICAL(8), INTENT(OUT), TARGET :: value
        INTEGER(C_INT32_T) :: status
        status = kf_variant_to(v, KF_L8, C_LOC(value), INT(TRANSFER(.TRUE._8, 0_8), C_INT64_T), -1_C_INT32_T)
    END FUNCTION VariantToLogical_L8
END MODULE KFAUTO

! VBScript.RegExp through IDispatch and through its function table: Pattern, IgnoreCase, Test.
! The procedures after CONTAINS are named and shaped like the wrappers of a generated module.
PROGRAM REGEXP
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE KFAUTO
    USE RTCHECK
    IMPLICIT NONE

    ! Function-table slots of IRegExp.
    INTEGER, PARAMETER :: kPutPattern = 8, kPutIgnoreCase = 10, kTest = 14

    INTEGER(C_INT32_T) :: hr, count
    INTEGER(C_INTPTR_T) :: re, args
    CHARACTER(LEN=40) :: text
    LOGICAL :: matched

    CALL COMInitialize(hr)

    CALL COMCreateObjectByProgID('VBScript.RegExp', re, hr)
    CALL CheckStatus('auto: create VBScript.RegExp by ProgID', hr)
    IF (hr == S_OK) THEN
        CALL IRegExp_SetPattern(re, 'a+b', hr)
        CALL CheckStatus('auto: Pattern put', hr)
        CALL Check('auto: Test matches', IRegExp_Test(re, 'xxaab', hr))
        CALL CheckStatus('auto: Test status', hr)
        CALL Check('auto: Test does not match', .NOT. IRegExp_Test(re, 'xyz', hr))
        CALL Check('auto: Test is case-sensitive', .NOT. IRegExp_Test(re, 'AAB', hr))
        CALL IRegExp_SetIgnoreCase(re, .TRUE., hr)
        CALL CheckStatus('auto: IgnoreCase put', hr)
        CALL Check('auto: Test ignores case', IRegExp_Test(re, 'AAB', hr))

        ! The property forms by name: the member is the name of the first argument.
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, 'Pattern', '^[0-9]+$', AUTO_ARG_IN, VT_BSTR)
        hr = AUTOSetPropertyInvokeArgs(re, args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckStatus('auto: Pattern put by name', hr)
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, 'Pattern', text, AUTO_ARG_OUT, VT_BSTR)
        hr = AUTOGetPropertyInvokeArgs(re, args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckText('auto: Pattern get by name', text, '^[0-9]+$')
        CALL Check('auto: Test with the new pattern', IRegExp_Test(re, '2026', hr))
        CALL Check('auto: last reference released', COMReleaseObject(re) == 0)
    END IF

    CALL COMCreateObjectByGUID(GuidOf(INT(Z'3F4DACA4', C_INT64_T), INT(Z'160D'), INT(Z'11D2'), &
        'A8E900104B365C9F'), CLSCTX_INPROC_SERVER, GuidOf(INT(Z'3F4DACA0', C_INT64_T), &
        INT(Z'160D'), INT(Z'11D2'), 'A8E900104B365C9F'), re, hr)
    CALL CheckStatus('com: create RegExp as IRegExp', hr)
    IF (hr == S_OK) THEN
        hr = IRegExp_SetPattern_COM(re, 'a+b')
        CALL CheckStatus('com: Pattern put', hr)
        hr = IRegExp_Test_COM(re, 'xxaab', matched)
        CALL Check('com: Test matches', hr == S_OK .AND. matched)
        hr = IRegExp_Test_COM(re, 'AAB', matched)
        CALL Check('com: Test is case-sensitive', hr == S_OK .AND. .NOT. matched)
        hr = IRegExp_SetIgnoreCase_COM(re, .TRUE.)
        CALL CheckStatus('com: IgnoreCase put', hr)
        hr = IRegExp_Test_COM(re, 'AAB', matched)
        CALL Check('com: Test ignores case', hr == S_OK .AND. matched)
        count = COMReleaseObject(re)
        CALL Check('com: last reference released', count == 0)
    END IF

    CALL COMUninitialize()
    CALL Finish('regexp')

CONTAINS

    ! ---- Automation (IRegExp by dispatch id) ----

    SUBROUTINE IRegExp_SetPattern(obj, Pattern, status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: Pattern
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, 'Pattern', Pattern, AUTO_ARG_IN, VT_BSTR)
        status = AUTOSetPropertyByID(obj, 10001_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END SUBROUTINE IRegExp_SetPattern

    SUBROUTINE IRegExp_SetIgnoreCase(obj, IgnoreCase, status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        LOGICAL, INTENT(IN) :: IgnoreCase
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, 'IgnoreCase', IgnoreCase, AUTO_ARG_IN)
        status = AUTOSetPropertyByID(obj, 10002_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END SUBROUTINE IRegExp_SetIgnoreCase

    FUNCTION IRegExp_Test(obj, sourceString, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: sourceString
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        LOGICAL, TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT)
        CALL AUTOAddArg(invokeargs, '$ARG1', sourceString, AUTO_ARG_IN, VT_BSTR)
        status = AUTOInvoke(obj, 10005_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IRegExp_Test

    ! ---- Function table ----

    FUNCTION IRegExp_SetPattern_COM(obj, pPattern) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: pPattern
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(BstrInProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: bstr
        CALL C_F_PROCPOINTER(Slot(obj, kPutPattern), method)
        bstr = ConvertStringToBSTR(pPattern)
        hr = method(obj, bstr)
        CALL SysFreeString(bstr)
    END FUNCTION IRegExp_SetPattern_COM

    FUNCTION IRegExp_SetIgnoreCase_COM(obj, pIgnoreCase) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        LOGICAL, INTENT(IN) :: pIgnoreCase
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(BoolInProc), POINTER :: method
        CALL C_F_PROCPOINTER(Slot(obj, kPutIgnoreCase), method)
        hr = method(obj, MERGE(VARIANT_TRUE, VARIANT_FALSE, pIgnoreCase))
    END FUNCTION IRegExp_SetIgnoreCase_COM

    FUNCTION IRegExp_Test_COM(obj, sourceString, pMatch) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: sourceString
        LOGICAL, INTENT(OUT) :: pMatch
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(BstrInBoolOutProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: bstr
        INTEGER(C_SHORT) :: matched
        CALL C_F_PROCPOINTER(Slot(obj, kTest), method)
        bstr = ConvertStringToBSTR(sourceString)
        hr = method(obj, bstr, matched)
        pMatch = matched /= VARIANT_FALSE
        CALL SysFreeString(bstr)
    END FUNCTION IRegExp_Test_COM

END PROGRAM REGEXP

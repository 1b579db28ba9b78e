! VBScript.RegExp through modules that Tarvik wrote with /FORTRAN:2003 from vbscript.dll's
! regular-expression library (vbscript.dll\3): VBREGEXP_AUTO (/KIND:AUTO, IDispatch) and
! VBREGEXP_COM (/KIND:COM, the function table): Pattern, IgnoreCase, Test. The support
! library's property calls by name besides.
PROGRAM REGEXP
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE KFAUTO
    USE RTCHECK
    USE VBREGEXP_AUTO, ONLY: IRegExp_SetPattern, IRegExp_GetPattern, IRegExp_SetIgnoreCase, &
        IRegExp_Test
    USE VBREGEXP_COM, ONLY: CLSID_RegExp, IID_IRegExp, IRegExp_SetPattern_COM => &
        IRegExp_SetPattern, IRegExp_GetPattern_COM => IRegExp_GetPattern, &
        IRegExp_SetIgnoreCase_COM => IRegExp_SetIgnoreCase, IRegExp_Test_COM => IRegExp_Test
    IMPLICIT NONE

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
        CALL IRegExp_GetPattern(re, text, hr)
        CALL CheckText('auto: Pattern get', text, 'a+b')
        CALL IRegExp_Test(re, 'xxaab', matched, hr)
        CALL Check('auto: Test matches', hr == S_OK .AND. matched)
        CALL IRegExp_Test(re, 'xyz', matched, hr)
        CALL Check('auto: Test does not match', hr == S_OK .AND. .NOT. matched)
        CALL IRegExp_Test(re, 'AAB', matched)
        CALL Check('auto: Test is case-sensitive', .NOT. matched)
        CALL IRegExp_SetIgnoreCase(re, .TRUE., hr)
        CALL CheckStatus('auto: IgnoreCase put', hr)
        CALL IRegExp_Test(re, 'AAB', matched, hr)
        CALL Check('auto: Test ignores case', hr == S_OK .AND. matched)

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
        CALL IRegExp_Test(re, '2026', matched, hr)
        CALL Check('auto: Test with the new pattern', hr == S_OK .AND. matched)
        CALL Check('auto: last reference released', COMReleaseObject(re) == 0)
    END IF

    CALL COMCreateObjectByGUID(CLSID_RegExp, CLSCTX_INPROC_SERVER, IID_IRegExp, re, hr)
    CALL CheckStatus('com: create RegExp as IRegExp', hr)
    IF (hr == S_OK) THEN
        hr = IRegExp_SetPattern_COM(re, 'a+b')
        CALL CheckStatus('com: Pattern put', hr)
        hr = IRegExp_GetPattern_COM(re, text)
        CALL Check('com: Pattern get', hr == S_OK .AND. text == 'a+b')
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
END PROGRAM REGEXP

! Scripting.Dictionary through modules that Tarvik wrote with /FORTRAN:2003 from scrrun.dll:
! SCRRUN_AUTO (/KIND:AUTO, IDispatch) and SCRRUN_COM (/KIND:COM, the function table): Add with
! VARIANTs, Count, Item get and put, Exists. The support library's own argument lists besides:
! in-out VARIANTs, CHARACTER keys, arrays through SAFEARRAYs, the failures a list reports.
PROGRAM DICTIONARY
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE KFAUTO
    USE RTCHECK
    USE SCRRUN_AUTO, ONLY: IDictionary_Add, IDictionary_GetCount, IDictionary_GetItem, &
        IDictionary_SetItem1, IDictionary_Exists
    USE SCRRUN_COM, ONLY: CLSID_Dictionary, IID_IDictionary, IDictionary_Add_COM => &
        IDictionary_Add, IDictionary_GetCount_COM => IDictionary_GetCount, &
        IDictionary_GetItem_COM => IDictionary_GetItem, IDictionary_SetItem1_COM => &
        IDictionary_SetItem1, IDictionary_Exists_COM => IDictionary_Exists
    IMPLICIT NONE

    INTEGER(C_INT32_T) :: hr, count, number
    INTEGER(C_INTPTR_T) :: dict, args
    TYPE(VARIANT) :: key, item, got
    TYPE(VARIANT) :: listed(4)
    INTEGER(4), TARGET :: numbers(3), back(3)
    CHARACTER(LEN=40) :: text
    REAL(8) :: real8
    LOGICAL, TARGET :: found

    CALL COMInitialize(hr)

    ! Automation.
    CALL COMCreateObjectByProgID('Scripting.Dictionary', dict, hr)
    CALL CheckStatus('auto: create Scripting.Dictionary by ProgID', hr)
    IF (hr == S_OK) THEN
        CALL Check('auto: AddRef gives 2', COMAddRefObject(dict) == 2)
        CALL Check('auto: Release gives 1', COMReleaseObject(dict) == 1)
        key = VariantFromString('a')
        item = VariantFromInteger(1_C_INT32_T)
        CALL IDictionary_Add(dict, key, item, hr)
        CALL CheckStatus('auto: Add a string key and an integer item', hr)
        CALL VariantClear(key)
        key = VariantFromString('b')
        item = VariantFromString('two')
        CALL IDictionary_Add(dict, key, item, hr)
        CALL CheckStatus('auto: Add a string item', hr)
        CALL VariantClear(key)
        CALL VariantClear(item)
        key = VariantFromInteger(3_C_INT16_T)
        item = VariantFromReal(2.5_C_DOUBLE)
        CALL IDictionary_Add(dict, key, item, hr)
        CALL CheckStatus('auto: Add an integer key and a real item', hr)
        CALL IDictionary_GetCount(dict, count, hr)
        CALL Check('auto: Count is 3', hr == S_OK .AND. count == 3)

        CALL IDictionary_GetItem(dict, VariantFromString('b'), got, hr)
        CALL CheckStatus('auto: Item get', hr)
        hr = VariantToString(got, text)
        CALL CheckText('auto: Item of b', text, 'two')
        CALL VariantClear(got)
        CALL IDictionary_GetItem(dict, key, got, hr)
        hr = VariantToReal(got, real8)
        CALL Check('auto: Item of 3 is 2.5', hr == S_OK .AND. real8 == 2.5_C_DOUBLE)

        CALL IDictionary_SetItem1(dict, VariantFromString('a'), VariantFromInteger(10_C_INT32_T), hr)
        CALL CheckStatus('auto: Item put', hr)
        CALL IDictionary_GetItem(dict, VariantFromString('a'), got, hr)
        hr = VariantToInteger(got, number)
        CALL Check('auto: Item of a is 10 after the put', hr == S_OK .AND. number == 10)
        CALL IDictionary_GetCount(dict, count, hr)
        CALL Check('auto: Count is still 3', hr == S_OK .AND. count == 3)

        CALL IDictionary_Exists(dict, key, found, hr)
        CALL Check('auto: Exists 3', hr == S_OK .AND. found)
        CALL IDictionary_Exists(dict, VariantFromString('zzz'), found, hr)
        CALL Check('auto: not Exists zzz', hr == S_OK .AND. .NOT. found)
        CALL IDictionary_Exists(dict, key, found)
        CALL Check('auto: Exists without the status argument', found)

        ! An in-out VARIANT goes by reference (VT_BYREF | VT_VARIANT).
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$RETURN', found, AUTO_ARG_OUT)
        CALL AUTOAddArg(args, '$ARG1', key, AUTO_ARG_INOUT)
        hr = AUTOInvoke(dict, 'Exists', args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL Check('auto: Exists with the key in-out', hr == S_OK .AND. found)
        hr = VariantToInteger(key, number)
        CALL Check('auto: the in-out key comes back unchanged', hr == S_OK .AND. number == 3)

        ! A key passed as CHARACTER, not as a VARIANT.
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, 'Item', text, AUTO_ARG_OUT, VT_BSTR)
        CALL AUTOAddArg(args, '$ARG1', 'b')
        hr = AUTOGetPropertyByID(dict, 0_C_INT32_T, args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckText('auto: Item of b, key and result as CHARACTER', text, 'two')

        ! Arrays: an INTEGER array in as a SAFEARRAY, back out into an array.
        numbers = [7, 8, 9]
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$ARG1', 'array')
        CALL AUTOAddArg(args, '$ARG2', numbers)
        hr = AUTOInvoke(dict, 1_C_INT32_T, args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckStatus('auto: Add an INTEGER array', hr)
        back = 0
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, 'Item', back, AUTO_ARG_OUT)
        CALL AUTOAddArg(args, '$ARG1', 'array')
        hr = AUTOGetPropertyByID(dict, 0_C_INT32_T, args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL Check('auto: the array comes back', hr == S_OK .AND. ALL(back == numbers))
        CALL RoundTrip('auto: a CHARACTER array comes back', 'names')
        CALL RoundTrip('auto: a REAL(8) array comes back', 'reals')
        CALL RoundTrip('auto: a LOGICAL array comes back', 'flags')
        CALL RoundTrip('auto: a VARIANT array comes back', 'variants')
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$RETURN', listed, AUTO_ARG_OUT)
        hr = AUTOInvoke(dict, 'Keys', args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckStatus('auto: Keys as an array of VARIANTs', hr)
        hr = VariantToString(listed(4), text)
        CALL CheckText('auto: the fourth key', text, 'array')
        CALL IDictionary_GetCount(dict, count, hr)
        CALL Check('auto: Count is 8 with the arrays', hr == S_OK .AND. count == 8)
        DO number = 1, 4
            CALL VariantClear(listed(number))
        END DO
        ! Failures the list reports instead of calling.
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$ARG1', 'a')
        CALL Check('auto: a null object gives E_POINTER', AUTOInvoke(0_C_INTPTR_T, 3_C_INT32_T, args) == E_POINTER)
        CALL Check('auto: an unknown member name gives DISP_E_UNKNOWNNAME', &
                   AUTOInvoke(dict, 'NoSuchMember', args) == DISP_E_UNKNOWNNAME)
        CALL AUTOAddArg(args, '$ARG1', 'b')
        CALL Check('auto: two arguments at one position give E_INVALIDARG', &
                   AUTOInvoke(dict, 3_C_INT32_T, args) == E_INVALIDARG)
        CALL AUTODeallocateInvokeArgs(args)
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$ARG1', 'not a number', AUTO_ARG_IN, VT_I4)
        CALL Check('auto: a conversion that fails while adding fails the call', &
                   AUTOInvoke(dict, 3_C_INT32_T, args) == DISP_E_TYPEMISMATCH)
        CALL AUTODeallocateInvokeArgs(args)
        CALL Check('auto: a null list gives E_INVALIDARG', &
                   AUTOInvoke(dict, 3_C_INT32_T, 0_C_INTPTR_T) == E_INVALIDARG)
        CALL IDictionary_GetCount(dict, count, hr)
        CALL Check('auto: the failed calls left the dictionary as it was', count == 8)

        CALL VariantClear(key)
        CALL VariantClear(item)
        CALL Check('auto: last reference released', COMReleaseObject(dict) == 0)
    END IF

    ! Function table.
    CALL COMCreateObjectByGUID(CLSID_Dictionary, CLSCTX_INPROC_SERVER, IID_IDictionary, dict, hr)
    CALL CheckStatus('com: create Dictionary as IDictionary', hr)
    IF (hr == S_OK) THEN
        key = VariantFromString('k')
        item = VariantFromString('v')
        hr = IDictionary_Add_COM(dict, key, item)
        CALL CheckStatus('com: Add', hr)
        CALL VariantClear(item)
        hr = IDictionary_GetCount_COM(dict, count)
        CALL Check('com: Count is 1', hr == S_OK .AND. count == 1)
        hr = IDictionary_GetItem_COM(dict, key, got)
        hr = VariantToString(got, text)
        CALL CheckText('com: Item get', text, 'v')
        CALL VariantClear(got)
        item = VariantFromInteger(5_C_INT32_T)
        hr = IDictionary_SetItem1_COM(dict, key, item)
        CALL CheckStatus('com: Item put', hr)
        hr = IDictionary_GetItem_COM(dict, key, got)
        hr = VariantToInteger(got, number)
        CALL Check('com: Item of k is 5 after the put', hr == S_OK .AND. number == 5)
        hr = IDictionary_Exists_COM(dict, key, found)
        CALL Check('com: Exists k', hr == S_OK .AND. found)
        CALL VariantClear(key)
        key = VariantFromString('nope')
        hr = IDictionary_Exists_COM(dict, key, found)
        CALL Check('com: not Exists nope', hr == S_OK .AND. .NOT. found)
        CALL VariantClear(key)
        CALL Check('com: last reference released', COMReleaseObject(dict) == 0)
    END IF

    CALL COMUninitialize()
    CALL Finish('dictionary')

CONTAINS

    ! Adds an array of one type under key and reads it back into another array of that type.
    SUBROUTINE RoundTrip(label, key)
        CHARACTER(LEN=*), INTENT(IN) :: label, key
        CHARACTER(LEN=4), TARGET :: names(2), namesBack(2)
        REAL(8), TARGET :: reals(3), realsBack(3)
        LOGICAL, TARGET :: flags(3), flagsBack(3)
        TYPE(VARIANT), TARGET :: variants(2), variantsBack(2)
        INTEGER(C_INTPTR_T) :: list
        INTEGER(C_INT32_T) :: status, value
        LOGICAL :: same
        names = ['ab  ', 'cd  ']
        reals = [0.5_8, -2.0_8, 1.0E300_8]
        flags = [.TRUE., .FALSE., .TRUE.]
        variants(1) = VariantFromInteger(11_C_INT32_T)
        variants(2) = VariantFromString('twelve')
        list = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(list, '$ARG1', key)
        SELECT CASE (key)
        CASE ('names')
            CALL AUTOAddArg(list, '$ARG2', names)
        CASE ('reals')
            CALL AUTOAddArg(list, '$ARG2', reals)
        CASE ('flags')
            CALL AUTOAddArg(list, '$ARG2', flags)
        CASE DEFAULT
            CALL AUTOAddArg(list, '$ARG2', variants)
        END SELECT
        status = AUTOInvoke(dict, 1_C_INT32_T, list)
        CALL AUTODeallocateInvokeArgs(list)
        list = AUTOAllocateInvokeArgs()
        SELECT CASE (key)
        CASE ('names')
            CALL AUTOAddArg(list, 'Item', namesBack, AUTO_ARG_OUT)
        CASE ('reals')
            CALL AUTOAddArg(list, 'Item', realsBack, AUTO_ARG_OUT)
        CASE ('flags')
            CALL AUTOAddArg(list, 'Item', flagsBack, AUTO_ARG_OUT)
        CASE DEFAULT
            CALL AUTOAddArg(list, 'Item', variantsBack, AUTO_ARG_OUT)
        END SELECT
        CALL AUTOAddArg(list, '$ARG1', key)
        IF (status == S_OK) status = AUTOGetPropertyByID(dict, 0_C_INT32_T, list)
        CALL AUTODeallocateInvokeArgs(list)
        SELECT CASE (key)
        CASE ('names')
            same = ALL(namesBack == names)
        CASE ('reals')
            same = ALL(realsBack == reals)
        CASE ('flags')
            same = ALL(flagsBack .EQV. flags) .AND. .NOT. (.NOT. flagsBack(1))
        CASE DEFAULT
            same = VariantToInteger(variantsBack(1), value) == S_OK .AND. value == 11
            same = same .AND. VariantToString(variantsBack(2), text) == S_OK .AND. text == 'twelve'
            CALL VariantClear(variantsBack(1))
            CALL VariantClear(variantsBack(2))
        END SELECT
        CALL VariantClear(variants(2))
        CALL Check(label, status == S_OK .AND. same)
    END SUBROUTINE RoundTrip

END PROGRAM DICTIONARY

! Text beyond Latin-1 through the support library's conversions, in the code page that
! COMSetCodePage chooses: the ANSI page by default, then UTF-8 for BSTRs and VARIANTs both ways
! (cuts inside characters of two, three and four bytes and a stray byte included), a
! Scripting.Dictionary key and item and a FileSystemObject file name and line through the
! modules that Tarvik wrote with /FORTRAN:2003 from scrrun.dll, another page by number, pages
! the system refuses, and the ANSI page again. The UTF-16 side is read and made by the
! system's own calls (codepage_c.c).
PROGRAM CODEPAGE
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE KFAUTO
    USE RTCHECK
    USE SCRRUN_AUTO, ONLY: IDictionary_Add, IDictionary_GetItem, IFileSystem3_CreateTextFile, &
        IFileSystem3_OpenTextFile, IFileSystem3_FileExists, ITextStream_WriteLine, &
        ITextStream_ReadLine, ITextStream_Close
    USE SCRRUN_COM, ONLY: CLSID_FileSystemObject, IID_IFileSystem3, IFileSystem_GetBaseName
    IMPLICIT NONE

    INTERFACE
        FUNCTION rt_c_bstr_units(bstr, units, capacity) RESULT(count) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T
            INTEGER(C_INTPTR_T), VALUE :: bstr
            INTEGER(C_INT32_T), INTENT(OUT) :: units(*)
            INTEGER(C_INT32_T), VALUE :: capacity
            INTEGER(C_INT32_T) :: count
        END FUNCTION rt_c_bstr_units
        FUNCTION rt_c_variant_units(v, units, capacity) RESULT(count) BIND(C)
            IMPORT :: C_INT32_T, VARIANT
            TYPE(VARIANT), INTENT(IN) :: v
            INTEGER(C_INT32_T), INTENT(OUT) :: units(*)
            INTEGER(C_INT32_T), VALUE :: capacity
            INTEGER(C_INT32_T) :: count
        END FUNCTION rt_c_variant_units
        FUNCTION rt_c_bstr_from_units(units, count) RESULT(bstr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T
            INTEGER(C_INT32_T), INTENT(IN) :: units(*)
            INTEGER(C_INT32_T), VALUE :: count
            INTEGER(C_INTPTR_T) :: bstr
        END FUNCTION rt_c_bstr_from_units
        FUNCTION rt_c_ansi_page() RESULT(page) BIND(C)
            IMPORT :: C_INT32_T
            INTEGER(C_INT32_T) :: page
        END FUNCTION rt_c_ansi_page
        FUNCTION rt_c_ansi_units(text, length, units, capacity) RESULT(count) BIND(C)
            IMPORT :: C_INT32_T, C_CHAR
            CHARACTER(KIND=C_CHAR), INTENT(IN) :: text(*)
            INTEGER(C_INT32_T), VALUE :: length
            INTEGER(C_INT32_T), INTENT(OUT) :: units(*)
            INTEGER(C_INT32_T), VALUE :: capacity
            INTEGER(C_INT32_T) :: count
        END FUNCTION rt_c_ansi_units
        FUNCTION rt_c_file_exists(units, count) RESULT(yes) BIND(C)
            IMPORT :: C_INT32_T
            INTEGER(C_INT32_T), INTENT(IN) :: units(*)
            INTEGER(C_INT32_T), VALUE :: count
            INTEGER(C_INT32_T) :: yes
        END FUNCTION rt_c_file_exists
        FUNCTION rt_c_delete_file(units, count) RESULT(yes) BIND(C)
            IMPORT :: C_INT32_T
            INTEGER(C_INT32_T), INTENT(IN) :: units(*)
            INTEGER(C_INT32_T), VALUE :: count
            INTEGER(C_INT32_T) :: yes
        END FUNCTION rt_c_delete_file
    END INTERFACE

    ! "Привет Ωμέγα 日本語 𝄞": Cyrillic, Greek, CJK and U+1D11E, beyond the 16-bit range, in
    ! UTF-8 bytes and in UTF-16 units (U+1D11E is a surrogate pair).
    INTEGER, PARAMETER :: kBytes(38) = [ &
        208, 159, 209, 128, 208, 184, 208, 178, 208, 181, 209, 130, 32, &
        206, 169, 206, 188, 206, 173, 206, 179, 206, 177, 32, &
        230, 151, 165, 230, 156, 172, 232, 170, 158, 32, &
        240, 157, 132, 158]
    INTEGER(C_INT32_T), PARAMETER :: kUnits(19) = [ &
        1055, 1088, 1080, 1074, 1077, 1090, 32, &
        937, 956, 941, 947, 945, 32, &
        26085, 26412, 35486, 32, &
        55348, 56606]
    ! Where the Greek word lies in each.
    INTEGER, PARAMETER :: kGreekBytes(2) = [14, 23], kGreekUnits(2) = [8, 12]
    ! "Жи" in windows-1251 and in UTF-16.
    INTEGER, PARAMETER :: kCyrillicBytes(2) = [198, 232]
    INTEGER(C_INT32_T), PARAMETER :: kCyrillicUnits(2) = [1046, 1080]

    CHARACTER(LEN=SIZE(kBytes)) :: utf8
    CHARACTER(LEN=260), TARGET :: text, path
    CHARACTER(LEN=2) :: bits
    INTEGER(C_INT32_T) :: hr, count, length
    INTEGER(C_INT32_T) :: units(256)
    INTEGER(C_INT32_T), ALLOCATABLE :: widePath(:)
    INTEGER(C_INTPTR_T) :: bstr, dict, fs, stream, args
    TYPE(VARIANT) :: v, key, item, got
    TYPE(VARIANT), TARGET :: keys(1)
    LOGICAL :: found

    utf8 = TextOf(kBytes)
    CALL COMInitialize(hr)
    WRITE (*, '(A,I0)') 'INFO the ANSI code page is ', rt_c_ansi_page()

    ! The default: the ANSI page, whatever it is.
    CALL Check('the code page is CP_ACP by default', COMGetCodePage() == CP_ACP)
    CALL CheckAnsiPage('default')
    IF (rt_c_ansi_page() /= CP_UTF8) THEN
        bstr = ConvertStringToBSTR(utf8)
        CALL Check('default: UTF-8 bytes are not read as UTF-8', &
                   rt_c_bstr_units(bstr, units, SIZE(units, KIND=C_INT32_T)) /= SIZE(kUnits))
        CALL SysFreeString(bstr)
    END IF

    ! UTF-8 on request.
    CALL COMSetCodePage(CP_UTF8, hr)
    CALL CheckStatus('COMSetCodePage(CP_UTF8)', hr)
    CALL Check('COMGetCodePage gives CP_UTF8', COMGetCodePage() == CP_UTF8)

    bstr = ConvertStringToBSTR(utf8 // '   ')
    count = rt_c_bstr_units(bstr, units, SIZE(units, KIND=C_INT32_T))
    CALL CheckUnits('utf-8: ConvertStringToBSTR gives the UTF-16 units', units, count, kUnits)
    CALL SysFreeString(bstr)

    bstr = rt_c_bstr_from_units(kUnits, SIZE(kUnits, KIND=C_INT32_T))
    length = ConvertBSTRToString(bstr, text)
    CALL CheckText('utf-8: ConvertBSTRToString gives the UTF-8 bytes, blank-padded', text, utf8)
    CALL Check('utf-8: ConvertBSTRToString counts the bytes', length == SIZE(kBytes))
    ! A cut ends after the last whole character: inside и (2 bytes), 日 (3) and U+1D11E (4).
    CALL CheckCut('utf-8: cut inside a character of two bytes', bstr, 5, 4)
    CALL CheckCut('utf-8: cut inside a character of three bytes', bstr, 26, 24)
    CALL CheckCut('utf-8: cut inside a surrogate pair', bstr, 37, 34)
    CALL SysFreeString(bstr)
    bstr = ConvertStringToBSTR(utf8)
    length = ConvertBSTRToString(bstr, text)
    CALL CheckText('utf-8: a BSTR round trip keeps the bytes', text, utf8)
    CALL SysFreeString(bstr)

    ! A byte that begins no UTF-8 character becomes U+FFFD.
    bstr = ConvertStringToBSTR('a' // CHAR(255) // 'b')
    count = rt_c_bstr_units(bstr, units, SIZE(units, KIND=C_INT32_T))
    CALL CheckUnits('utf-8: a stray byte becomes U+FFFD', units, count, [97, 65533, 98])
    CALL SysFreeString(bstr)

    v = VariantFromString(utf8)
    count = rt_c_variant_units(v, units, SIZE(units, KIND=C_INT32_T))
    CALL CheckUnits('utf-8: VariantFromString holds the UTF-16 units', units, count, kUnits)
    hr = VariantToString(v, text)
    CALL CheckText('utf-8: VariantToString gives the UTF-8 bytes', text, utf8)
    CALL VariantClear(v)

    CALL DictionaryRoundTrip()
    CALL FileNamedInUtf8()

    ! Another page by number, and pages the system does not convert with.
    CALL COMSetCodePage(1251, hr)
    CALL CheckStatus('COMSetCodePage(1251)', hr)
    bstr = ConvertStringToBSTR(TextOf(kCyrillicBytes))
    count = rt_c_bstr_units(bstr, units, SIZE(units, KIND=C_INT32_T))
    CALL CheckUnits('cp1251: ConvertStringToBSTR gives the UTF-16 units', units, count, kCyrillicUnits)
    CALL SysFreeString(bstr)
    bstr = rt_c_bstr_from_units(kCyrillicUnits, SIZE(kCyrillicUnits, KIND=C_INT32_T))
    length = ConvertBSTRToString(bstr, text)
    CALL CheckText('cp1251: ConvertBSTRToString gives the page''s bytes', text, TextOf(kCyrillicBytes))
    CALL SysFreeString(bstr)
    bstr = rt_c_bstr_from_units(kUnits(kGreekUnits(1):kGreekUnits(2)), 5_C_INT32_T)
    length = ConvertBSTRToString(bstr, text)
    CALL CheckText('cp1251: Greek, which the page lacks, comes back as its default character', &
                   text, '?????')
    CALL SysFreeString(bstr)
    CALL COMSetCodePage(12345, hr)
    CALL Check('a page the system lacks gives E_INVALIDARG and keeps the page', &
               hr == E_INVALIDARG .AND. COMGetCodePage() == 1251)
    CALL COMSetCodePage(-1, hr)
    CALL Check('a negative page gives E_INVALIDARG and keeps the page', &
               hr == E_INVALIDARG .AND. COMGetCodePage() == 1251)

    ! Back to the ANSI page, without a status argument.
    CALL COMSetCodePage(CP_ACP)
    CALL Check('COMGetCodePage gives CP_ACP again', COMGetCodePage() == CP_ACP)
    CALL CheckAnsiPage('CP_ACP again')

    CALL COMUninitialize()
    CALL Finish('codepage')

CONTAINS

    FUNCTION TextOf(bytes) RESULT(string)
        INTEGER, INTENT(IN) :: bytes(:)
        CHARACTER(LEN=SIZE(bytes)) :: string
        INTEGER :: i
        DO i = 1, SIZE(bytes)
            string(i:i) = CHAR(bytes(i))
        END DO
    END FUNCTION TextOf

    FUNCTION UnitsOf(ascii) RESULT(wide)
        CHARACTER(LEN=*), INTENT(IN) :: ascii
        INTEGER(C_INT32_T) :: wide(LEN(ascii))
        INTEGER :: i
        wide = [(ICHAR(ascii(i:i), C_INT32_T), i = 1, LEN(ascii))]
    END FUNCTION UnitsOf

    SUBROUTINE CheckUnits(label, got, count, expected)
        CHARACTER(LEN=*), INTENT(IN) :: label
        INTEGER(C_INT32_T), INTENT(IN) :: got(:), count, expected(:)
        CHARACTER(LEN=12) :: shown
        LOGICAL :: same
        same = count == SIZE(expected)
        IF (same) same = ALL(got(1:count) == expected)
        WRITE (shown, '(I0)') count
        IF (same) THEN
            CALL Check(label, .TRUE.)
        ELSE
            CALL Check(label // ' (got ' // TRIM(shown) // ' units)', .FALSE.)
        END IF
    END SUBROUTINE CheckUnits

    ! The UTF-8 bytes read as the system's ANSI page reads them, both ways.
    SUBROUTINE CheckAnsiPage(label)
        CHARACTER(LEN=*), INTENT(IN) :: label
        INTEGER(C_INT32_T) :: ansi(256), ansiCount
        ansiCount = rt_c_ansi_units(utf8, LEN(utf8, C_INT32_T), ansi, SIZE(ansi, KIND=C_INT32_T))
        bstr = ConvertStringToBSTR(utf8)
        count = rt_c_bstr_units(bstr, units, SIZE(units, KIND=C_INT32_T))
        CALL CheckUnits(label // ': ConvertStringToBSTR converts as the ANSI page does', units, count, &
                        ansi(1:ansiCount))
        CALL SysFreeString(bstr)
        bstr = rt_c_bstr_from_units(kUnits(kGreekUnits(1):kGreekUnits(2)), 5_C_INT32_T)
        length = ConvertBSTRToString(bstr, text)
        CALL SysFreeString(bstr)
        IF (rt_c_ansi_page() /= CP_UTF8) &
            CALL Check(label // ': Greek text does not come back as UTF-8', &
                       text /= utf8(kGreekBytes(1):kGreekBytes(2)))
    END SUBROUTINE CheckAnsiPage

    ! The text of bstr into width bytes: the first kept bytes and blanks, the whole length given.
    SUBROUTINE CheckCut(label, bstr, width, kept)
        CHARACTER(LEN=*), INTENT(IN) :: label
        INTEGER(C_INTPTR_T), INTENT(IN) :: bstr
        INTEGER, INTENT(IN) :: width, kept
        CHARACTER(LEN=:), ALLOCATABLE :: short
        ALLOCATE (CHARACTER(LEN=width) :: short)
        length = ConvertBSTRToString(bstr, short)
        CALL Check(label, length == SIZE(kBytes) .AND. short(1:kept) == utf8(1:kept) .AND. &
                   short(kept + 1:) == ' ')
    END SUBROUTINE CheckCut

    ! The whole text as a Dictionary key and the Greek word as its item, through SCRRUN_AUTO;
    ! the key as CHARACTER through KFAUTO; the key the server holds, in UTF-16 units.
    SUBROUTINE DictionaryRoundTrip()
        CALL COMCreateObjectByProgID('Scripting.Dictionary', dict, hr)
        CALL CheckStatus('dictionary: create Scripting.Dictionary', hr)
        IF (hr /= S_OK) RETURN
        key = VariantFromString(utf8)
        item = VariantFromString(utf8(kGreekBytes(1):kGreekBytes(2)))
        CALL IDictionary_Add(dict, key, item, hr)
        CALL CheckStatus('dictionary: Add', hr)
        CALL IDictionary_GetItem(dict, key, got, hr)
        CALL CheckStatus('dictionary: Item get', hr)
        count = rt_c_variant_units(got, units, SIZE(units, KIND=C_INT32_T))
        CALL CheckUnits('dictionary: the item comes back as its UTF-16 units', units, count, &
                        kUnits(kGreekUnits(1):kGreekUnits(2)))
        hr = VariantToString(got, text)
        CALL CheckText('dictionary: the item as UTF-8', text, utf8(kGreekBytes(1):kGreekBytes(2)))
        CALL VariantClear(got)

        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, 'Item', text, AUTO_ARG_OUT, VT_BSTR)
        CALL AUTOAddArg(args, '$ARG1', utf8)
        hr = AUTOGetPropertyByID(dict, 0_C_INT32_T, args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckStatus('dictionary: Item get with a CHARACTER key', hr)
        CALL CheckText('dictionary: the CHARACTER result', text, utf8(kGreekBytes(1):kGreekBytes(2)))

        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$RETURN', keys, AUTO_ARG_OUT)
        hr = AUTOInvoke(dict, 'Keys', args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckStatus('dictionary: Keys', hr)
        count = rt_c_variant_units(keys(1), units, SIZE(units, KIND=C_INT32_T))
        CALL CheckUnits('dictionary: the server holds the key as its UTF-16 units', units, count, kUnits)
        CALL VariantClear(keys(1))
        CALL VariantClear(key)
        CALL VariantClear(item)
        count = COMReleaseObject(dict)
    END SUBROUTINE DictionaryRoundTrip

    ! A file whose name and line hold the text: made and read through SCRRUN_AUTO, its base
    ! name through SCRRUN_COM, its name on disk seen by the system in UTF-16.
    SUBROUTINE FileNamedInUtf8()
        WRITE (bits, '(I2)') BIT_SIZE(0_C_INTPTR_T)
        path = 'C:\windows\temp\tarvikrt_' // utf8 // '_' // bits // '.txt'
        widePath = [UnitsOf('C:\windows\temp\tarvikrt_'), kUnits, UnitsOf('_' // bits // '.txt')]
        count = rt_c_delete_file(widePath, SIZE(widePath, KIND=C_INT32_T)) ! an earlier run's
        CALL COMCreateObjectByProgID('Scripting.FileSystemObject', fs, hr)
        CALL CheckStatus('fso: create Scripting.FileSystemObject', hr)
        IF (hr /= S_OK) RETURN
        CALL IFileSystem3_CreateTextFile(fs, path, .TRUE., .TRUE., stream, hr)
        CALL CheckStatus('fso: CreateTextFile (Unicode) named in UTF-8', hr)
        IF (hr == S_OK) THEN
            CALL ITextStream_WriteLine(stream, utf8, hr)
            CALL CheckStatus('fso: WriteLine', hr)
            CALL ITextStream_Close(stream, hr)
            count = COMReleaseObject(stream)
        END IF
        CALL Check('fso: the file on disk has the name of the UTF-16 units', &
                   rt_c_file_exists(widePath, SIZE(widePath, KIND=C_INT32_T)) /= 0)
        CALL IFileSystem3_FileExists(fs, path, found, hr)
        CALL Check('fso: FileExists', hr == S_OK .AND. found)
        CALL IFileSystem3_OpenTextFile(fs, path, 1, .FALSE., -1, stream, hr)
        CALL CheckStatus('fso: OpenTextFile (Unicode)', hr)
        IF (hr == S_OK) THEN
            CALL ITextStream_ReadLine(stream, text, hr)
            CALL CheckText('fso: ReadLine gives the line written', text, utf8)
            CALL ITextStream_Close(stream, hr)
            count = COMReleaseObject(stream)
        END IF
        count = COMReleaseObject(fs)

        CALL COMCreateObjectByGUID(CLSID_FileSystemObject, CLSCTX_INPROC_SERVER, IID_IFileSystem3, &
            fs, hr)
        CALL CheckStatus('fso com: create FileSystemObject as IFileSystem3', hr)
        IF (hr == S_OK) THEN
            hr = IFileSystem_GetBaseName(fs, path, text)
            CALL CheckText('fso com: GetBaseName', text, 'tarvikrt_' // utf8 // '_' // bits)
            count = COMReleaseObject(fs)
        END IF
        CALL Check('fso: the file removed', rt_c_delete_file(widePath, SIZE(widePath, KIND=C_INT32_T)) /= 0)
    END SUBROUTINE FileNamedInUtf8

END PROGRAM CODEPAGE

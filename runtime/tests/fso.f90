! Scripting.FileSystemObject through IDispatch and through its function tables: create a text
! file, write a line, read it back, FileExists, GetBaseName. The procedures after CONTAINS are
! named and shaped like the wrappers of a generated module.
PROGRAM FSO
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE KFAUTO
    USE RTCHECK
    IMPLICIT NONE

    ! Function-table slots of IFileSystem3 and ITextStream.
    INTEGER, PARAMETER :: kGetBaseName = 12, kFileExists = 17, kCreateTextFile = 30
    INTEGER, PARAMETER :: kOpenTextFile = 31, kReadLine = 12, kWriteLine = 15, kClose = 19

    ABSTRACT INTERFACE
        FUNCTION CreateTextFileProc(this, fileName, overwrite, unicode, stream) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_SHORT, C_INT32_T
            !GCC$ ATTRIBUTES STDCALL :: CreateTextFileProc
            INTEGER(C_INTPTR_T), VALUE :: this, fileName
            INTEGER(C_SHORT), VALUE :: overwrite, unicode
            INTEGER(C_INTPTR_T), INTENT(OUT) :: stream
            INTEGER(C_INT32_T) :: hr
        END FUNCTION CreateTextFileProc
        FUNCTION OpenTextFileProc(this, fileName, mode, create, format, stream) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_SHORT, C_INT32_T, C_INT
            !GCC$ ATTRIBUTES STDCALL :: OpenTextFileProc
            INTEGER(C_INTPTR_T), VALUE :: this, fileName
            INTEGER(C_INT), VALUE :: mode
            INTEGER(C_SHORT), VALUE :: create
            INTEGER(C_INT), VALUE :: format
            INTEGER(C_INTPTR_T), INTENT(OUT) :: stream
            INTEGER(C_INT32_T) :: hr
        END FUNCTION OpenTextFileProc
    END INTERFACE

    CHARACTER(LEN=*), PARAMETER :: kLine = 'Hello from Fortran, 42'
    INTEGER(C_INT32_T) :: hr, code, count
    INTEGER(C_INTPTR_T) :: fs, stream, args
    CHARACTER(LEN=260) :: path, missing, text
    CHARACTER(LEN=200) :: source, description
    CHARACTER(LEN=2) :: bits
    LOGICAL :: found

    WRITE (bits, '(I2)') BIT_SIZE(0_C_INTPTR_T)
    path = 'C:\windows\temp\tarvikrt_fso' // bits // '.txt'
    missing = 'C:\windows\temp\tarvikrt_missing' // bits // '.txt'

    CALL COMInitialize(hr)
    CALL Check('COMInitialize', hr == S_OK .OR. hr == S_FALSE)

    ! Automation.
    CALL COMCreateObjectByProgID('Scripting.FileSystemObject', fs, hr)
    CALL CheckStatus('auto: create Scripting.FileSystemObject by ProgID', hr)
    IF (hr == S_OK) THEN
        stream = IFileSystem3_CreateTextFile(fs, path, .TRUE., .FALSE., hr)
        CALL CheckStatus('auto: CreateTextFile', hr)
        CALL Check('auto: CreateTextFile gives a TextStream', stream /= 0)
        CALL ITextStream_WriteLine(stream, kLine, hr)
        CALL CheckStatus('auto: WriteLine', hr)
        CALL ITextStream_Close(stream, hr)
        CALL CheckStatus('auto: Close', hr)
        count = COMReleaseObject(stream)

        ! OpenTextFile by name, with the optional Create and Format left out.
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$RETURN', stream, AUTO_ARG_OUT, VT_DISPATCH)
        CALL AUTOAddArg(args, '$ARG1', path, AUTO_ARG_IN, VT_BSTR)
        CALL AUTOAddArg(args, '$ARG2', 1_C_INT)
        hr = AUTOInvoke(fs, 'OpenTextFile', args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckStatus('auto: OpenTextFile by name, optional arguments left out', hr)
        text = ITextStream_ReadLine(stream, hr)
        CALL CheckStatus('auto: ReadLine', hr)
        CALL CheckText('auto: the line read back is the line written', text, kLine)
        CALL ITextStream_Close(stream, hr)
        count = COMReleaseObject(stream)

        CALL Check('auto: FileExists of the file', IFileSystem3_FileExists(fs, path, hr))
        CALL CheckStatus('auto: FileExists status', hr)
        CALL Check('auto: FileExists of a missing file', .NOT. IFileSystem3_FileExists(fs, missing))
        CALL CheckText('auto: GetBaseName', IFileSystem3_GetBaseName(fs, path, hr), &
                       'tarvikrt_fso' // bits)

        ! A named argument, resolved by the server.
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$RETURN', text, AUTO_ARG_OUT, VT_BSTR)
        CALL AUTOAddArg(args, 'Path', 'C:\dir\named.ext')
        hr = AUTOInvoke(fs, 'GetBaseName', args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckStatus('auto: GetBaseName with a named argument', hr)
        CALL CheckText('auto: GetBaseName with a named argument gives', text, 'named')

        ! A name the server does not know: the argument is passed by position instead.
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$RETURN', text, AUTO_ARG_OUT, VT_BSTR)
        CALL AUTOAddArg(args, 'NoSuchParameter', 'C:\dir\positional.ext')
        hr = AUTOInvoke(fs, 'GetBaseName', args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckText('auto: an unknown argument name falls back to its position', text, 'positional')

        ! A gap among the positional arguments goes as "parameter not found" (IOMode's default).
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$RETURN', stream, AUTO_ARG_OUT, VT_DISPATCH)
        CALL AUTOAddArg(args, '$ARG1', path, AUTO_ARG_IN, VT_BSTR)
        CALL AUTOAddArg(args, '$ARG3', .FALSE.)
        hr = AUTOInvoke(fs, 1100_C_INT32_T, args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL CheckStatus('auto: OpenTextFile with a gap at IOMode', hr)
        text = ITextStream_ReadLine(stream, hr)
        CALL CheckText('auto: and it reads the line', text, kLine)
        CALL ITextStream_Close(stream, hr)
        count = COMReleaseObject(stream)
        CALL AUTOGetExceptInfo(code, source, description)
        CALL Check('auto: no exception held after a call that succeeded', code == 0)

        ! A failing call: the server's exception text.
        args = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(args, '$RETURN', stream, AUTO_ARG_OUT, VT_DISPATCH)
        CALL AUTOAddArg(args, '$ARG1', missing, AUTO_ARG_IN, VT_BSTR)
        hr = AUTOInvoke(fs, 1100_C_INT32_T, args)
        CALL AUTODeallocateInvokeArgs(args)
        CALL Check('auto: OpenTextFile of a missing file fails', hr /= S_OK)
        CALL AUTOGetExceptInfo(code, source, description)
        WRITE (*, '(A)') 'INFO auto: OpenTextFile of a missing file: HRESULT ' // Hex(hr) // &
            ', exception code ' // Hex(code) // ', "' // TRIM(description) // '"'
        CALL Check('auto: DISP_E_EXCEPTION carries a code', hr /= DISP_E_EXCEPTION .OR. code /= 0)
        count = COMReleaseObject(fs)
        WRITE (*, '(A,I0)') 'INFO auto: the last Release of the FileSystemObject gives ', count
    END IF

    ! Function tables.
    CALL COMCreateObjectByGUID(GuidOf(INT(Z'0D43FE01', C_INT64_T), INT(Z'F093'), INT(Z'11CF'), &
        '894000A0C9054228'), CLSCTX_INPROC_SERVER, GuidOf(INT(Z'2A0B9D10', C_INT64_T), &
        INT(Z'4B87'), INT(Z'11D3'), 'A97A00104B365C9F'), fs, hr)
    CALL CheckStatus('com: create FileSystemObject as IFileSystem3', hr)
    IF (hr == S_OK) THEN
        path = 'C:\windows\temp\tarvikrt_fso_com' // bits // '.txt'
        hr = IFileSystem_CreateTextFile(fs, path, .TRUE., .FALSE., stream)
        CALL CheckStatus('com: CreateTextFile', hr)
        hr = ITextStream_WriteLine_COM(stream, kLine)
        CALL CheckStatus('com: WriteLine', hr)
        hr = ITextStream_Close_COM(stream)
        CALL CheckStatus('com: Close', hr)
        count = COMReleaseObject(stream)
        hr = IFileSystem_OpenTextFile(fs, path, 1, .FALSE., 0, stream)
        CALL CheckStatus('com: OpenTextFile', hr)
        hr = ITextStream_ReadLine_COM(stream, text)
        CALL CheckStatus('com: ReadLine', hr)
        CALL CheckText('com: the line read back is the line written', text, kLine)
        hr = ITextStream_Close_COM(stream)
        count = COMReleaseObject(stream)
        hr = IFileSystem_FileExists(fs, path, found)
        CALL Check('com: FileExists of the file', hr == S_OK .AND. found)
        hr = IFileSystem_FileExists(fs, missing, found)
        CALL Check('com: FileExists of a missing file', hr == S_OK .AND. .NOT. found)
        hr = IFileSystem_GetBaseName(fs, path, text)
        CALL CheckStatus('com: GetBaseName', hr)
        CALL CheckText('com: GetBaseName gives', text, 'tarvikrt_fso_com' // bits)
        count = COMReleaseObject(fs)
    END IF

    CALL COMUninitialize()
    CALL Finish('fso')

CONTAINS

    ! ---- Automation (IFileSystem3 and ITextStream by dispatch id) ----

    FUNCTION IFileSystem3_CreateTextFile(obj, FileName, Overwrite, Unicode, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: FileName
        LOGICAL, INTENT(IN) :: Overwrite, Unicode
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT, VT_DISPATCH)
        CALL AUTOAddArg(invokeargs, '$ARG1', FileName, AUTO_ARG_IN, VT_BSTR)
        CALL AUTOAddArg(invokeargs, '$ARG2', Overwrite)
        CALL AUTOAddArg(invokeargs, '$ARG3', Unicode)
        status = AUTOInvoke(obj, 1101_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IFileSystem3_CreateTextFile

    SUBROUTINE ITextStream_WriteLine(obj, Text, status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: Text
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$ARG1', Text, AUTO_ARG_IN, VT_BSTR)
        status = AUTOInvoke(obj, 10008_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END SUBROUTINE ITextStream_WriteLine

    FUNCTION ITextStream_ReadLine(obj, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        CHARACTER(LEN=260), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT, VT_BSTR)
        status = AUTOInvoke(obj, 10005_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION ITextStream_ReadLine

    SUBROUTINE ITextStream_Close(obj, status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        status = AUTOInvoke(obj, 10012_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END SUBROUTINE ITextStream_Close

    FUNCTION IFileSystem3_FileExists(obj, FileSpec, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: FileSpec
        INTEGER(C_INT32_T), INTENT(OUT), OPTIONAL :: status
        LOGICAL, TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        INTEGER(C_INT32_T) :: hr
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT)
        CALL AUTOAddArg(invokeargs, '$ARG1', FileSpec, AUTO_ARG_IN, VT_BSTR)
        hr = AUTOInvoke(obj, 10016_C_INT32_T, invokeargs)
        IF (PRESENT(status)) status = hr
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IFileSystem3_FileExists

    FUNCTION IFileSystem3_GetBaseName(obj, Path, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: Path
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        CHARACTER(LEN=260), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT, VT_BSTR)
        CALL AUTOAddArg(invokeargs, '$ARG1', Path, AUTO_ARG_IN, VT_BSTR)
        status = AUTOInvoke(obj, 10007_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IFileSystem3_GetBaseName

    ! ---- Function tables ----

    FUNCTION IFileSystem_CreateTextFile(obj, FileName, Overwrite, Unicode, ppts) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: FileName
        LOGICAL, INTENT(IN) :: Overwrite, Unicode
        INTEGER(C_INTPTR_T), INTENT(OUT) :: ppts
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(CreateTextFileProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: name
        CALL C_F_PROCPOINTER(Slot(obj, kCreateTextFile), method)
        name = ConvertStringToBSTR(FileName)
        hr = method(obj, name, MERGE(VARIANT_TRUE, VARIANT_FALSE, Overwrite), &
                    MERGE(VARIANT_TRUE, VARIANT_FALSE, Unicode), ppts)
        CALL SysFreeString(name)
    END FUNCTION IFileSystem_CreateTextFile

    FUNCTION IFileSystem_OpenTextFile(obj, FileName, IOMode, Create, Format, ppts) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: FileName
        INTEGER, INTENT(IN) :: IOMode, Format
        LOGICAL, INTENT(IN) :: Create
        INTEGER(C_INTPTR_T), INTENT(OUT) :: ppts
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(OpenTextFileProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: name
        CALL C_F_PROCPOINTER(Slot(obj, kOpenTextFile), method)
        name = ConvertStringToBSTR(FileName)
        hr = method(obj, name, INT(IOMode, C_INT), MERGE(VARIANT_TRUE, VARIANT_FALSE, Create), &
                    INT(Format, C_INT), ppts)
        CALL SysFreeString(name)
    END FUNCTION IFileSystem_OpenTextFile

    FUNCTION IFileSystem_FileExists(obj, FileSpec, pfExists) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: FileSpec
        LOGICAL, INTENT(OUT) :: pfExists
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(BstrInBoolOutProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: name
        INTEGER(C_SHORT) :: exists
        CALL C_F_PROCPOINTER(Slot(obj, kFileExists), method)
        name = ConvertStringToBSTR(FileSpec)
        hr = method(obj, name, exists)
        pfExists = exists /= VARIANT_FALSE
        CALL SysFreeString(name)
    END FUNCTION IFileSystem_FileExists

    FUNCTION IFileSystem_GetBaseName(obj, Path, pbstrResult) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: Path
        CHARACTER(LEN=*), INTENT(OUT) :: pbstrResult
        INTEGER(C_INT32_T) :: hr, length
        PROCEDURE(BstrInPtrOutProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: name, result
        CALL C_F_PROCPOINTER(Slot(obj, kGetBaseName), method)
        name = ConvertStringToBSTR(Path)
        result = 0
        hr = method(obj, name, result)
        length = ConvertBSTRToString(result, pbstrResult)
        CALL SysFreeString(result)
        CALL SysFreeString(name)
    END FUNCTION IFileSystem_GetBaseName

    FUNCTION ITextStream_WriteLine_COM(obj, Text) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: Text
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(BstrInProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: line
        CALL C_F_PROCPOINTER(Slot(obj, kWriteLine), method)
        line = ConvertStringToBSTR(Text)
        hr = method(obj, line)
        CALL SysFreeString(line)
    END FUNCTION ITextStream_WriteLine_COM

    FUNCTION ITextStream_ReadLine_COM(obj, Text) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(OUT) :: Text
        INTEGER(C_INT32_T) :: hr, length
        PROCEDURE(PtrOutProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: line
        CALL C_F_PROCPOINTER(Slot(obj, kReadLine), method)
        line = 0
        hr = method(obj, line)
        length = ConvertBSTRToString(line, Text)
        CALL SysFreeString(line)
    END FUNCTION ITextStream_ReadLine_COM

    FUNCTION ITextStream_Close_COM(obj) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(NoArgProc), POINTER :: method
        CALL C_F_PROCPOINTER(Slot(obj, kClose), method)
        hr = method(obj)
    END FUNCTION ITextStream_Close_COM

END PROGRAM FSO

! Scripting.FileSystemObject through modules that Tarvik wrote with /FORTRAN:2003 from
! scrrun.dll: SCRRUN_AUTO (/KIND:AUTO, IDispatch) and SCRRUN_COM (/KIND:COM, the function
! tables): create a text file, write a line, read it back, FileExists, GetBaseName; in the COM
! kind also IFileSystem's methods under the name of IFileSystem3, which the object was created
! as (GetFolder, OpenTextFile with its defaulted arguments left out). The support
! library's own calls by name besides: optional arguments left out, named arguments, a gap among
! the positional ones, the text of a server's exception.
PROGRAM FSO
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE KFAUTO
    USE RTCHECK
    USE SCRRUN_AUTO, ONLY: IFileSystem3_CreateTextFile, IFileSystem3_OpenTextFile, &
        IFileSystem3_FileExists, IFileSystem3_GetBaseName, ITextStream_WriteLine, &
        ITextStream_ReadLine, ITextStream_Close
    USE SCRRUN_COM, ONLY: CLSID_FileSystemObject, IID_IFileSystem3, IFileSystem_CreateTextFile, &
        IFileSystem_OpenTextFile, IFileSystem_FileExists, IFileSystem_GetBaseName, &
        IFileSystem3_GetFolder, IFileSystem3_OpenTextFile_COM => IFileSystem3_OpenTextFile, &
        IFolder_GetName, &
        ITextStream_WriteLine_COM => ITextStream_WriteLine, &
        ITextStream_ReadLine_COM => ITextStream_ReadLine, ITextStream_Close_COM => ITextStream_Close
    IMPLICIT NONE

    CHARACTER(LEN=*), PARAMETER :: kLine = 'Hello from Fortran, 42'
    INTEGER(C_INT32_T) :: hr, code, count
    INTEGER(C_INTPTR_T) :: fs, stream, args, folder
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
        CALL IFileSystem3_CreateTextFile(fs, path, .TRUE., .FALSE., stream, hr)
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
        CALL ITextStream_ReadLine(stream, text, hr)
        CALL CheckStatus('auto: ReadLine', hr)
        CALL CheckText('auto: the line read back is the line written', text, kLine)
        CALL ITextStream_Close(stream, hr)
        count = COMReleaseObject(stream)

        ! OpenTextFile through the generated wrapper, every argument given.
        CALL IFileSystem3_OpenTextFile(fs, path, 1, .FALSE., 0, stream, hr)
        CALL CheckStatus('auto: OpenTextFile', hr)
        CALL ITextStream_ReadLine(stream, text, hr)
        CALL CheckText('auto: OpenTextFile reads the line written', text, kLine)
        CALL ITextStream_Close(stream, hr)
        count = COMReleaseObject(stream)

        CALL IFileSystem3_FileExists(fs, path, found, hr)
        CALL Check('auto: FileExists of the file', hr == S_OK .AND. found)
        CALL IFileSystem3_FileExists(fs, missing, found)
        CALL Check('auto: FileExists of a missing file, no status argument', .NOT. found)
        CALL IFileSystem3_GetBaseName(fs, path, text, hr)
        CALL CheckStatus('auto: GetBaseName', hr)
        CALL CheckText('auto: GetBaseName gives', text, 'tarvikrt_fso' // bits)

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
        CALL ITextStream_ReadLine(stream, text, hr)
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
    CALL COMCreateObjectByGUID(CLSID_FileSystemObject, CLSCTX_INPROC_SERVER, IID_IFileSystem3, &
        fs, hr)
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
        ! IFileSystem's methods under the name of the interface the object was created as.
        hr = IFileSystem3_GetFolder(fs, FolderPath='C:\windows', ppfolder=folder)
        CALL CheckStatus('com: IFileSystem3_GetFolder', hr)
        IF (hr == S_OK) THEN
            hr = IFolder_GetName(folder, text)
            CALL CheckStatus('com: the folder''s name', hr)
            CALL CheckText('com: IFileSystem3_GetFolder gives the folder', text, 'windows')
            count = COMReleaseObject(folder)
        END IF
        hr = IFileSystem3_OpenTextFile_COM(fs, FileName=path, ppts=stream)
        CALL CheckStatus('com: IFileSystem3_OpenTextFile with its defaults', hr)
        IF (hr == S_OK) THEN
            hr = ITextStream_ReadLine_COM(stream, text)
            CALL CheckText('com: the line read through IFileSystem3', text, kLine)
            hr = ITextStream_Close_COM(stream)
            count = COMReleaseObject(stream)
        END IF
        count = COMReleaseObject(fs)
    END IF

    CALL COMUninitialize()
    CALL Finish('fso')
END PROGRAM FSO

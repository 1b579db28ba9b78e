! Scripting.FileSystemObject through modules that Tarvik wrote with /FORTRAN:2003 from
! scrrun.dll: SCRRUN_COM (/KIND:COM, the function tables) and SCRRUN_AUTO (/KIND:AUTO,
! IDispatch). Create a text file, write a line, read it back, FileExists, GetBaseName.
PROGRAM GEN_FSO
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE RTCHECK
    USE SCRRUN_COM
    USE SCRRUN_AUTO, ONLY: IFileSystem3_CreateTextFile, IFileSystem3_OpenTextFile, &
        IFileSystem3_FileExists, IFileSystem3_GetBaseName, ITextStream_WriteLine_AUTO => &
        ITextStream_WriteLine, ITextStream_ReadLine_AUTO => ITextStream_ReadLine, &
        ITextStream_Close_AUTO => ITextStream_Close
    IMPLICIT NONE

    CHARACTER(LEN=*), PARAMETER :: kLine = 'Written by a generated module'
    INTEGER(C_INT32_T) :: hr, count
    INTEGER(C_INTPTR_T) :: fs, stream
    CHARACTER(LEN=260) :: path, missing, text
    CHARACTER(LEN=2) :: bits
    LOGICAL :: found

    WRITE (bits, '(I2)') BIT_SIZE(0_C_INTPTR_T)
    missing = 'C:\windows\temp\tarvikgen_missing' // bits // '.txt'
    CALL COMInitialize(hr)
    CALL Check('COMInitialize', hr == S_OK .OR. hr == S_FALSE)

    ! The function tables (SCRRUN_COM).
    CALL COMCreateObjectByGUID(CLSID_FileSystemObject, CLSCTX_INPROC_SERVER, IID_IFileSystem3, &
        fs, hr)
    CALL CheckStatus('gen com: create FileSystemObject as IFileSystem3', hr)
    IF (hr == S_OK) THEN
        path = 'C:\windows\temp\tarvikgen_com' // bits // '.txt'
        hr = IFileSystem_CreateTextFile(fs, path, .TRUE., .FALSE., stream)
        CALL CheckStatus('gen com: CreateTextFile', hr)
        hr = ITextStream_WriteLine(stream, kLine)
        CALL CheckStatus('gen com: WriteLine', hr)
        hr = ITextStream_Close(stream)
        CALL CheckStatus('gen com: Close', hr)
        count = COMReleaseObject(stream)
        hr = IFileSystem_OpenTextFile(fs, path, 1, .FALSE., 0, stream)
        CALL CheckStatus('gen com: OpenTextFile', hr)
        hr = ITextStream_ReadLine(stream, text)
        CALL CheckStatus('gen com: ReadLine', hr)
        CALL CheckText('gen com: the line read back is the line written', text, kLine)
        hr = ITextStream_Close(stream)
        count = COMReleaseObject(stream)
        hr = IFileSystem_FileExists(fs, path, found)
        CALL Check('gen com: FileExists of the file', hr == S_OK .AND. found)
        hr = IFileSystem_FileExists(fs, missing, found)
        CALL Check('gen com: FileExists of a missing file', hr == S_OK .AND. .NOT. found)
        hr = IFileSystem_GetBaseName(fs, path, text)
        CALL CheckStatus('gen com: GetBaseName', hr)
        CALL CheckText('gen com: GetBaseName gives', text, 'tarvikgen_com' // bits)
        count = COMReleaseObject(fs)
    END IF

    ! IDispatch (SCRRUN_AUTO).
    CALL COMCreateObjectByProgID('Scripting.FileSystemObject', fs, hr)
    CALL CheckStatus('gen auto: create Scripting.FileSystemObject by ProgID', hr)
    IF (hr == S_OK) THEN
        path = 'C:\windows\temp\tarvikgen_auto' // bits // '.txt'
        CALL IFileSystem3_CreateTextFile(fs, path, .TRUE., .FALSE., stream, hr)
        CALL CheckStatus('gen auto: CreateTextFile', hr)
        CALL ITextStream_WriteLine_AUTO(stream, kLine, hr)
        CALL CheckStatus('gen auto: WriteLine', hr)
        CALL ITextStream_Close_AUTO(stream, hr)
        CALL CheckStatus('gen auto: Close', hr)
        count = COMReleaseObject(stream)
        CALL IFileSystem3_OpenTextFile(fs, path, 1, .FALSE., 0, stream, hr)
        CALL CheckStatus('gen auto: OpenTextFile', hr)
        CALL ITextStream_ReadLine_AUTO(stream, text, hr)
        CALL CheckStatus('gen auto: ReadLine', hr)
        CALL CheckText('gen auto: the line read back is the line written', text, kLine)
        CALL ITextStream_Close_AUTO(stream, hr)
        count = COMReleaseObject(stream)
        CALL IFileSystem3_FileExists(fs, path, found, hr)
        CALL Check('gen auto: FileExists of the file', hr == S_OK .AND. found)
        CALL IFileSystem3_FileExists(fs, missing, found)
        CALL Check('gen auto: FileExists of a missing file', .NOT. found)
        CALL IFileSystem3_GetBaseName(fs, path, text, hr)
        CALL CheckStatus('gen auto: GetBaseName', hr)
        CALL CheckText('gen auto: GetBaseName gives', text, 'tarvikgen_auto' // bits)
        count = COMReleaseObject(fs)
    END IF

    CALL COMUninitialize()
    CALL Finish('gen_fso')
END PROGRAM GEN_FSO

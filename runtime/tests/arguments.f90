! Defaulted arguments left out, and the outputs of a failed call, through the modules SCRRUN_AUTO
! and SCRRUN_COM that Tarvik wrote with /FORTRAN:2003 from scrrun.dll, compiled at -O1 (where
! an output the wrapper does not set comes back as whatever the register held). scrrun counts
! no optional argument for OpenTextFile(FileName, IOMode, Create, Format) and
! DeleteFile(FileSpec, Force), whose defaults are in each argument's flags.
PROGRAM ARGUMENTS
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE RTCHECK
    USE SCRRUN_AUTO, ONLY: IFileSystem3_CreateTextFile, IFileSystem3_OpenTextFile, &
        IFileSystem3_DeleteFile, IFileSystem3_FileExists, IFileSystem3_GetFolder, &
        ITextStream_WriteLine, ITextStream_ReadLine, ITextStream_Close
    USE SCRRUN_COM, ONLY: CLSID_FileSystemObject, IID_IFileSystem3, IFileSystem_CreateTextFile, &
        IFileSystem_OpenTextFile, IFileSystem_DeleteFile, IFileSystem_FileExists, &
        IFileSystem_GetFolder, ITextStream_WriteLine_COM => ITextStream_WriteLine, &
        ITextStream_ReadLine_COM => ITextStream_ReadLine, &
        ITextStream_Close_COM => ITextStream_Close
    IMPLICIT NONE

    CHARACTER(LEN=*), PARAMETER :: kLine = 'defaults left out'
    INTEGER(C_INT32_T) :: hr, count
    INTEGER(C_INTPTR_T) :: fs, stream, folder
    CHARACTER(LEN=260) :: path, absent
    CHARACTER(LEN=80) :: text
    CHARACTER(LEN=2) :: bits
    LOGICAL :: found

    WRITE (bits, '(I2)') BIT_SIZE(0_C_INTPTR_T)
    path = 'C:\windows\temp\tarvikrt_arguments' // bits // '.txt'
    absent = 'C:\windows\temp\tarvikrt_no_such_folder' // bits

    CALL COMInitialize(hr)
    CALL Check('COMInitialize', hr == S_OK .OR. hr == S_FALSE)

    ! Automation.
    CALL COMCreateObjectByProgID('Scripting.FileSystemObject', fs, hr)
    CALL CheckStatus('auto: create Scripting.FileSystemObject by ProgID', hr)
    IF (hr == S_OK) THEN
        CALL IFileSystem3_CreateTextFile(fs, path, .TRUE., .FALSE., stream, hr)
        CALL CheckStatus('auto: CreateTextFile', hr)
        CALL ITextStream_WriteLine(stream, kLine, hr)
        CALL ITextStream_Close(stream, hr)
        count = COMReleaseObject(stream)
        ! IOMode, Create and Format left out: reading, no creation, ASCII.
        CALL IFileSystem3_OpenTextFile(fs, path, RESULT_=stream, STATUS_=hr)
        CALL CheckStatus('auto: OpenTextFile with only FileName', hr)
        CALL ITextStream_ReadLine(stream, text, hr)
        CALL CheckText('auto: it reads the line written', text, kLine)
        CALL ITextStream_Close(stream, hr)
        count = COMReleaseObject(stream)
        ! Force left out.
        CALL IFileSystem3_DeleteFile(fs, path, STATUS_=hr)
        CALL CheckStatus('auto: DeleteFile with only FileSpec', hr)
        CALL IFileSystem3_FileExists(fs, path, found, hr)
        CALL Check('auto: the file is gone', hr == S_OK .AND. .NOT. found)
        ! A failed call without STATUS_: the result is a null handle, not what it held.
        folder = 12345
        CALL IFileSystem3_GetFolder(fs, absent, folder)
        CALL Check('auto: GetFolder of a missing folder leaves RESULT_ 0', folder == 0)
        folder = 12345
        CALL IFileSystem3_GetFolder(fs, absent, folder, hr)
        CALL Check('auto: and fails', hr < 0 .AND. folder == 0)
        count = COMReleaseObject(fs)
    END IF

    ! Function tables.
    CALL COMCreateObjectByGUID(CLSID_FileSystemObject, CLSCTX_INPROC_SERVER, IID_IFileSystem3, &
        fs, hr)
    CALL CheckStatus('com: create FileSystemObject as IFileSystem3', hr)
    IF (hr == S_OK) THEN
        hr = IFileSystem_CreateTextFile(fs, path, .TRUE., .FALSE., stream)
        CALL CheckStatus('com: CreateTextFile', hr)
        hr = ITextStream_WriteLine_COM(stream, kLine)
        hr = ITextStream_Close_COM(stream)
        count = COMReleaseObject(stream)
        hr = IFileSystem_OpenTextFile(fs, path, ppts=stream)
        CALL CheckStatus('com: OpenTextFile with only FileName', hr)
        hr = ITextStream_ReadLine_COM(stream, text)
        CALL CheckText('com: it reads the line written', text, kLine)
        hr = ITextStream_Close_COM(stream)
        count = COMReleaseObject(stream)
        hr = IFileSystem_DeleteFile(fs, path)
        CALL CheckStatus('com: DeleteFile with only FileSpec', hr)
        hr = IFileSystem_FileExists(fs, path, found)
        CALL Check('com: the file is gone', hr == S_OK .AND. .NOT. found)
        folder = 12345
        hr = IFileSystem_GetFolder(fs, absent, folder)
        CALL Check('com: GetFolder of a missing folder fails', hr < 0)
        CALL Check('com: and leaves its output 0', folder == 0)
        count = COMReleaseObject(fs)
    END IF

    CALL COMUninitialize()
    CALL Finish('arguments')
END PROGRAM ARGUMENTS

! The COM kind: Scripting.FileSystemObject through the function tables of its interfaces, in
! the module SCRRUN_COM that tarvik writes from scrrun.dll (/KIND:COM /FORTRAN:2003).
! Create an object, call a method, read a property, handle a failure, release.
PROGRAM FILES_COM
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY, ONLY: S_OK, S_FALSE, CLSCTX_INPROC_SERVER
    USE KFCOM, ONLY: COMInitialize, COMUninitialize, COMCreateObjectByGUID, COMReleaseObject
    USE SCRRUN_COM, ONLY: CLSID_FileSystemObject, IID_IFileSystem3, IFileSystem_GetBaseName, &
        IFileSystem_GetFolder, IFolder_GetName
    IMPLICIT NONE
    INTEGER(C_INTPTR_T) :: fs, folder
    INTEGER(C_INT32_T) :: hr, count
    CHARACTER(LEN=64) :: text

    CALL COMInitialize(hr)
    IF (hr /= S_OK .AND. hr /= S_FALSE) CALL Fail('COMInitialize', hr)

    ! Create: the class and the interface by their GUIDs, constants of the module.
    CALL COMCreateObjectByGUID(CLSID_FileSystemObject, CLSCTX_INPROC_SERVER, IID_IFileSystem3, &
                               fs, hr)
    IF (hr /= S_OK) CALL Fail('create Scripting.FileSystemObject', hr)

    ! A method: the result is the HRESULT, the method's output the last argument.
    hr = IFileSystem_GetBaseName(fs, 'C:\windows\win.ini', text)
    IF (hr /= S_OK) CALL Fail('GetBaseName', hr)
    PRINT '(A)', 'GetBaseName: ' // TRIM(text)

    ! A property: the Name of a Folder object, read through IFolder_GetName.
    hr = IFileSystem_GetFolder(fs, 'C:\windows', folder)
    IF (hr /= S_OK) CALL Fail('GetFolder', hr)
    hr = IFolder_GetName(folder, text)
    IF (hr /= S_OK) CALL Fail('Folder.Name', hr)
    PRINT '(A)', 'Folder name: ' // TRIM(text)
    count = COMReleaseObject(folder)

    ! A failure: a negative HRESULT, and the outputs are empty (folder is 0).
    hr = IFileSystem_GetFolder(fs, 'C:\no\such\folder', folder)
    IF (hr >= 0) CALL Fail('GetFolder of a missing folder succeeded', hr)
    PRINT '(A,Z8.8)', 'GetFolder of a missing folder failed: HRESULT 0x', hr

    ! Release: every reference the program got, then COM itself.
    count = COMReleaseObject(fs)
    CALL COMUninitialize()
    PRINT '(A)', 'files_com: done'

CONTAINS

    SUBROUTINE Fail(what, status)
        CHARACTER(LEN=*), INTENT(IN) :: what
        INTEGER(C_INT32_T), INTENT(IN) :: status
        PRINT '(A,Z8.8)', what // ': HRESULT 0x', status
        ERROR STOP 1
    END SUBROUTINE Fail

END PROGRAM FILES_COM

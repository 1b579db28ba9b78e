! The Automation kind: Scripting.FileSystemObject through IDispatch, in the module SCRRUN_AUTO
! that tarvik writes from scrrun.dll (/KIND:AUTO /FORTRAN:2003). Create an object, call a
! method, read a property, handle a failure, release.
PROGRAM FILES_AUTO
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY, ONLY: S_OK, S_FALSE, DISP_E_EXCEPTION
    USE KFCOM, ONLY: COMInitialize, COMUninitialize, COMCreateObjectByProgID, COMReleaseObject
    USE KFAUTO, ONLY: AUTOGetExceptInfo
    USE SCRRUN_AUTO, ONLY: IFileSystem3_GetBaseName, IFileSystem3_GetFolder, IFolder_GetName
    IMPLICIT NONE
    INTEGER(C_INTPTR_T) :: fs, folder
    INTEGER(C_INT32_T) :: hr, code, count
    CHARACTER(LEN=64) :: text
    CHARACTER(LEN=200) :: source, description

    CALL COMInitialize(hr)
    IF (hr /= S_OK .AND. hr /= S_FALSE) CALL Fail('COMInitialize', hr)

    ! Create: by ProgID; the handle is the object's IDispatch.
    CALL COMCreateObjectByProgID('Scripting.FileSystemObject', fs, hr)
    IF (hr /= S_OK) CALL Fail('create Scripting.FileSystemObject', hr)

    ! A method: the member's result in RESULT_, the HRESULT in the optional STATUS_ last.
    CALL IFileSystem3_GetBaseName(fs, 'C:\windows\win.ini', text, hr)
    IF (hr /= S_OK) CALL Fail('GetBaseName', hr)
    PRINT '(A)', 'GetBaseName: ' // TRIM(text)

    ! A property: Folder.Name through IFolder_GetName.
    CALL IFileSystem3_GetFolder(fs, 'C:\windows', folder, hr)
    IF (hr /= S_OK) CALL Fail('GetFolder', hr)
    CALL IFolder_GetName(folder, text, hr)
    IF (hr /= S_OK) CALL Fail('Folder.Name', hr)
    PRINT '(A)', 'Folder name: ' // TRIM(text)
    count = COMReleaseObject(folder)

    ! A failure: the server raises an exception; its code and text come from the support library.
    CALL IFileSystem3_GetFolder(fs, 'C:\no\such\folder', folder, hr)
    IF (hr /= DISP_E_EXCEPTION) CALL Fail('GetFolder of a missing folder', hr)
    CALL AUTOGetExceptInfo(code, source, description)
    PRINT '(A,Z8.8,A)', 'GetFolder of a missing folder failed: exception 0x', code, &
        ' "' // TRIM(description) // '"'

    ! Release: every reference the program got, then COM itself.
    count = COMReleaseObject(fs)
    CALL COMUninitialize()
    PRINT '(A)', 'files_auto: done'

CONTAINS

    SUBROUTINE Fail(what, status)
        CHARACTER(LEN=*), INTENT(IN) :: what
        INTEGER(C_INT32_T), INTENT(IN) :: status
        PRINT '(A,Z8.8)', what // ': HRESULT 0x', status
        ERROR STOP 1
    END SUBROUTINE Fail

END PROGRAM FILES_AUTO

! Exports of decorated.dll that no binding label names, through the module DECORATED that
! Tarvik wrote with /KIND:DLL /FORTRAN:2003 from decorated.idl (its names patched to the export
! names): each wrapper looks its entry up once through COMGetDllEntry, by name or by ordinal.
PROGRAM DECORATED_CALLS
    USE, INTRINSIC :: ISO_C_BINDING
    USE DECORATED
    USE RTCHECK
    IMPLICIT NONE
    INTEGER(C_INT32_T) :: status
    INTEGER(C_INT) :: value

    CALL Check('Scale@8 by its name: 6 * 7 is 42', Scale_8(6, 7) == 42)
    CALL Check('Scale@8 a second time, from the entry found once', Scale_8(3, 5, status) == 15)
    CALL Check('Scale@8 gives S_OK', status == 0)
    CALL Check('Version.Get by its name', Version_Get() == 42)
    CALL Check('?Reset@@YGXH@Z by its name', U_Reset__YGXH_Z(5) == -5)
    CALL Check('Hidden by ordinal 3', Hidden(41, status) == 42 .AND. status == 0)
    value = Missing_4(1, status)
    CALL Check('Missing@4 is not exported: a failure status', status < 0)
    CALL Check('Missing@4 is not called: its result is 0', value == 0)
    CALL Finish('decorated')
END PROGRAM DECORATED_CALLS

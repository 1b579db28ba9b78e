! kernel32 routines through the module KERNEL32 that Tarvik wrote with /KIND:DLL /FORTRAN:2003
! from kernel32.idl (compiled by widl for the target's pointer size): GetTickCount, MulDiv,
! lstrlenA, SetEnvironmentVariableA and GetEnvironmentVariableA, GetCommandLineA twice,
! GetTickCount64 and VerSetConditionMask (64-bit results and arguments, on i686 too).
! Strings go in with a NUL added; C-string results are copied up to their NUL, never written.
PROGRAM KERNEL32_CALLS
    USE, INTRINSIC :: ISO_C_BINDING
    USE KERNEL32
    USE RTCHECK
    IMPLICIT NONE
    INTEGER(C_INT) :: first, second, length
    CHARACTER(LEN=2048) :: line1, line2
    CHARACTER(LEN=64) :: value
    INTEGER(C_INT64_T) :: ticks64, mask

    first = GetTickCount()
    second = GetTickCount()
    CALL Check('GetTickCount does not go back', second - first >= 0)
    CALL Check('MulDiv(10, 6, 4) is 15', MulDiv(10, 6, 4) == 15)
    CALL Check('MulDiv rounds: MulDiv(7, 1, 2) is 4', MulDiv(7, 1, 2) == 4)
    CALL Check('lstrlenA of hello is 5', lstrlenA('hello') == 5)
    CALL Check('SetEnvironmentVariableA', SetEnvironmentVariableA('TARVIKRT_TEST', 'value 42') /= 0)
    length = GetEnvironmentVariableA('TARVIKRT_TEST', value, LEN(value) + 1)
    CALL Check('GetEnvironmentVariableA gives the length', length == 8)
    CALL CheckText('GetEnvironmentVariableA gives the value', value, 'value 42')
    length = GetEnvironmentVariableA('TARVIKRT_UNSET_VARIABLE', value, LEN(value) + 1)
    CALL Check('GetEnvironmentVariableA of an unset variable gives 0', length == 0)
    line1 = GetCommandLineA()
    line2 = GetCommandLineA()
    CALL Check('GetCommandLineA names the program', INDEX(line1, 'kernel32') > 0)
    CALL CheckText('GetCommandLineA twice gives the same text', line2, line1)
    ! A 64-bit result: its low half is GetTickCount's (taken just before), not all of it.
    first = GetTickCount()
    ticks64 = GetTickCount64()
    CALL Check('GetTickCount64 gives a 64-bit integer', BIT_SIZE(GetTickCount64()) == 64)
    CALL Check('GetTickCount64 agrees with GetTickCount', &
        IAND(ticks64, INT(Z'FFFFFFFF', C_INT64_T)) - IAND(INT(first, C_INT64_T), &
        INT(Z'FFFFFFFF', C_INT64_T)) >= 0)
    ! Both halves of a 64-bit argument and result: VER_MINORVERSION (1) with VER_EQUAL (1) sets
    ! the lowest bits of the mask and keeps the rest.
    mask = VerSetConditionMask(INT(Z'1234567800000000', C_INT64_T), 1, CHAR(1, C_CHAR))
    CALL Check('VerSetConditionMask keeps the high half of a 64-bit argument', &
        SHIFTA(mask, 32) == INT(Z'12345678', C_INT64_T))
    CALL Check('VerSetConditionMask gives the low half', &
        IAND(mask, INT(Z'FFFFFFFF', C_INT64_T)) == 1)
    CALL Finish('kernel32')
END PROGRAM KERNEL32_CALLS

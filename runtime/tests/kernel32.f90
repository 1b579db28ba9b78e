! kernel32 routines through BIND(C) interfaces, as a DLL module declares them: GetTickCount,
! MulDiv, lstrlenA, SetEnvironmentVariableA and GetEnvironmentVariableA, GetCommandLineA twice.
! Strings go in with a NUL added; C-string results are copied up to their NUL, never written.
MODULE KERNEL32_CALLS
    USE, INTRINSIC :: ISO_C_BINDING
    IMPLICIT NONE

    INTERFACE
        FUNCTION GetTickCount() RESULT(ticks) BIND(C, NAME='GetTickCount')
            IMPORT :: C_INT32_T
            !GCC$ ATTRIBUTES STDCALL :: GetTickCount
            INTEGER(C_INT32_T) :: ticks
        END FUNCTION GetTickCount
        FUNCTION MulDiv(number, numerator, denominator) RESULT(value) BIND(C, NAME='MulDiv')
            IMPORT :: C_INT
            !GCC$ ATTRIBUTES STDCALL :: MulDiv
            INTEGER(C_INT), VALUE :: number, numerator, denominator
            INTEGER(C_INT) :: value
        END FUNCTION MulDiv
        FUNCTION lstrlenA_C(text) RESULT(length) BIND(C, NAME='lstrlenA')
            IMPORT :: C_INT, C_CHAR
            !GCC$ ATTRIBUTES STDCALL :: lstrlenA_C
            CHARACTER(KIND=C_CHAR), DIMENSION(*), INTENT(IN) :: text
            INTEGER(C_INT) :: length
        END FUNCTION lstrlenA_C
        FUNCTION SetEnvironmentVariableA_C(name, value) RESULT(ok) BIND(C, NAME='SetEnvironmentVariableA')
            IMPORT :: C_INT, C_CHAR
            !GCC$ ATTRIBUTES STDCALL :: SetEnvironmentVariableA_C
            CHARACTER(KIND=C_CHAR), DIMENSION(*), INTENT(IN) :: name, value
            INTEGER(C_INT) :: ok
        END FUNCTION SetEnvironmentVariableA_C
        FUNCTION GetEnvironmentVariableA_C(name, buffer, size) RESULT(length) &
                BIND(C, NAME='GetEnvironmentVariableA')
            IMPORT :: C_INT32_T, C_CHAR
            !GCC$ ATTRIBUTES STDCALL :: GetEnvironmentVariableA_C
            CHARACTER(KIND=C_CHAR), DIMENSION(*), INTENT(IN) :: name
            CHARACTER(KIND=C_CHAR), DIMENSION(*), INTENT(OUT) :: buffer
            INTEGER(C_INT32_T), VALUE :: size
            INTEGER(C_INT32_T) :: length
        END FUNCTION GetEnvironmentVariableA_C
        FUNCTION GetCommandLineA_C() RESULT(text) BIND(C, NAME='GetCommandLineA')
            IMPORT :: C_PTR
            !GCC$ ATTRIBUTES STDCALL :: GetCommandLineA_C
            TYPE(C_PTR) :: text
        END FUNCTION GetCommandLineA_C
    END INTERFACE

CONTAINS

    FUNCTION lstrlenA(text) RESULT(length)
        CHARACTER(LEN=*), INTENT(IN) :: text
        INTEGER(C_INT) :: length
        length = lstrlenA_C(TRIM(text) // C_NULL_CHAR)
    END FUNCTION lstrlenA

    FUNCTION SetEnvironmentVariableA(name, value) RESULT(ok)
        CHARACTER(LEN=*), INTENT(IN) :: name, value
        LOGICAL :: ok
        ok = SetEnvironmentVariableA_C(TRIM(name) // C_NULL_CHAR, TRIM(value) // C_NULL_CHAR) /= 0
    END FUNCTION SetEnvironmentVariableA

    FUNCTION GetEnvironmentVariableA(name, value) RESULT(length)
        CHARACTER(LEN=*), INTENT(IN) :: name
        CHARACTER(LEN=*), INTENT(OUT) :: value
        INTEGER(C_INT32_T) :: length
        CHARACTER(KIND=C_CHAR) :: buffer(LEN(value) + 1)
        INTEGER :: i
        length = GetEnvironmentVariableA_C(TRIM(name) // C_NULL_CHAR, buffer, SIZE(buffer, KIND=C_INT32_T))
        value = ' '
        DO i = 1, MIN(INT(length), LEN(value))
            value(i:i) = buffer(i)
        END DO
    END FUNCTION GetEnvironmentVariableA

    FUNCTION GetCommandLineA() RESULT(line)
        CHARACTER(LEN=2048) :: line
        CHARACTER(KIND=C_CHAR), POINTER :: chars(:)
        INTEGER :: i
        CALL C_F_POINTER(GetCommandLineA_C(), chars, [LEN(line)])
        line = ' '
        DO i = 1, LEN(line)
            IF (chars(i) == C_NULL_CHAR) EXIT
            line(i:i) = chars(i)
        END DO
    END FUNCTION GetCommandLineA

END MODULE KERNEL32_CALLS

PROGRAM KERNEL32
    USE, INTRINSIC :: ISO_C_BINDING
    USE KERNEL32_CALLS
    USE RTCHECK
    IMPLICIT NONE
    INTEGER(C_INT32_T) :: first, second, length
    CHARACTER(LEN=2048) :: line1, line2
    CHARACTER(LEN=64) :: value

    first = GetTickCount()
    second = GetTickCount()
    CALL Check('GetTickCount does not go back', second - first >= 0)
    CALL Check('MulDiv(10, 6, 4) is 15', MulDiv(10, 6, 4) == 15)
    CALL Check('MulDiv rounds: MulDiv(7, 1, 2) is 4', MulDiv(7, 1, 2) == 4)
    CALL Check('lstrlenA of hello is 5', lstrlenA('hello') == 5)
    CALL Check('SetEnvironmentVariableA', SetEnvironmentVariableA('TARVIKRT_TEST', 'value 42'))
    length = GetEnvironmentVariableA('TARVIKRT_TEST', value)
    CALL Check('GetEnvironmentVariableA gives the length', length == 8)
    CALL CheckText('GetEnvironmentVariableA gives the value', value, 'value 42')
    length = GetEnvironmentVariableA('TARVIKRT_UNSET_VARIABLE', value)
    CALL Check('GetEnvironmentVariableA of an unset variable gives 0', length == 0)
    line1 = GetCommandLineA()
    line2 = GetCommandLineA()
    CALL Check('GetCommandLineA names the program', INDEX(line1, 'kernel32') > 0)
    CALL CheckText('GetCommandLineA twice gives the same text', line2, line1)
    CALL Finish('kernel32')
END PROGRAM KERNEL32

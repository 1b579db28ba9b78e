! What the run-time programs share: PASS/FAIL lines, GUIDs from text, and the entries of an
! object's function table.
MODULE RTCHECK
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY, ONLY: GUID
    IMPLICIT NONE
    PRIVATE
    PUBLIC :: Check, CheckStatus, CheckText, Finish, GuidOf, Slot, Hex
    PUBLIC :: NoArgProc, BstrInProc, PtrOutProc, BstrInPtrOutProc, BstrInBoolOutProc
    PUBLIC :: PtrInPtrOutProc, BstrInIntOutProc, BoolInProc

    INTEGER, SAVE :: passed = 0, failed = 0

    ! Shapes of function-table methods the programs call: the object, then the arguments;
    ! BSTRs and interface pointers as pointer-sized integers, VARIANT_BOOL as C_SHORT.
    ABSTRACT INTERFACE
        FUNCTION BstrInProc(this, text) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T
            !GCC$ ATTRIBUTES STDCALL :: BstrInProc
            INTEGER(C_INTPTR_T), VALUE :: this, text
            INTEGER(C_INT32_T) :: hr
        END FUNCTION BstrInProc
        FUNCTION PtrOutProc(this, text) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T
            !GCC$ ATTRIBUTES STDCALL :: PtrOutProc
            INTEGER(C_INTPTR_T), VALUE :: this
            INTEGER(C_INTPTR_T), INTENT(OUT) :: text
            INTEGER(C_INT32_T) :: hr
        END FUNCTION PtrOutProc
        FUNCTION BstrInPtrOutProc(this, text, result) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T
            !GCC$ ATTRIBUTES STDCALL :: BstrInPtrOutProc
            INTEGER(C_INTPTR_T), VALUE :: this, text
            INTEGER(C_INTPTR_T), INTENT(OUT) :: result
            INTEGER(C_INT32_T) :: hr
        END FUNCTION BstrInPtrOutProc
        FUNCTION BstrInBoolOutProc(this, text, result) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T, C_SHORT
            !GCC$ ATTRIBUTES STDCALL :: BstrInBoolOutProc
            INTEGER(C_INTPTR_T), VALUE :: this, text
            INTEGER(C_SHORT), INTENT(OUT) :: result
            INTEGER(C_INT32_T) :: hr
        END FUNCTION BstrInBoolOutProc
        FUNCTION NoArgProc(this) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T
            !GCC$ ATTRIBUTES STDCALL :: NoArgProc
            INTEGER(C_INTPTR_T), VALUE :: this
            INTEGER(C_INT32_T) :: hr
        END FUNCTION NoArgProc
        FUNCTION PtrInPtrOutProc(this, value, result) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T
            !GCC$ ATTRIBUTES STDCALL :: PtrInPtrOutProc
            INTEGER(C_INTPTR_T), VALUE :: this, value
            INTEGER(C_INTPTR_T), INTENT(OUT) :: result
            INTEGER(C_INT32_T) :: hr
        END FUNCTION PtrInPtrOutProc
        FUNCTION BstrInIntOutProc(this, text, result) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T
            !GCC$ ATTRIBUTES STDCALL :: BstrInIntOutProc
            INTEGER(C_INTPTR_T), VALUE :: this, text
            INTEGER(C_INT32_T), INTENT(OUT) :: result
            INTEGER(C_INT32_T) :: hr
        END FUNCTION BstrInIntOutProc
        FUNCTION BoolInProc(this, value) RESULT(hr) BIND(C)
            IMPORT :: C_INTPTR_T, C_INT32_T, C_SHORT
            !GCC$ ATTRIBUTES STDCALL :: BoolInProc
            INTEGER(C_INTPTR_T), VALUE :: this
            INTEGER(C_SHORT), VALUE :: value
            INTEGER(C_INT32_T) :: hr
        END FUNCTION BoolInProc
    END INTERFACE

CONTAINS

    SUBROUTINE Check(label, ok)
        CHARACTER(LEN=*), INTENT(IN) :: label
        LOGICAL, INTENT(IN) :: ok
        IF (ok) THEN
            passed = passed + 1
            WRITE (*, '(A)') 'PASS ' // label
        ELSE
            failed = failed + 1
            WRITE (*, '(A)') 'FAIL ' // label
        END IF
    END SUBROUTINE Check

    ! A call that must give S_OK; the HRESULT is shown when it does not.
    SUBROUTINE CheckStatus(label, hr)
        CHARACTER(LEN=*), INTENT(IN) :: label
        INTEGER(C_INT32_T), INTENT(IN) :: hr
        IF (hr == 0) THEN
            CALL Check(label, .TRUE.)
        ELSE
            CALL Check(label // ' (HRESULT ' // Hex(hr) // ')', .FALSE.)
        END IF
    END SUBROUTINE CheckStatus

    ! Text that must equal the expected text, shown when it does not.
    SUBROUTINE CheckText(label, got, expected)
        CHARACTER(LEN=*), INTENT(IN) :: label, got, expected
        IF (got == expected) THEN
            CALL Check(label, .TRUE.)
        ELSE
            CALL Check(label // ' (got "' // TRIM(got) // '", expected "' // TRIM(expected) // '")', &
                       .FALSE.)
        END IF
    END SUBROUTINE CheckText

    FUNCTION Hex(value) RESULT(text)
        INTEGER(C_INT32_T), INTENT(IN) :: value
        CHARACTER(LEN=10) :: text
        WRITE (text, '("0x",Z8.8)') value
    END FUNCTION Hex

    ! The summary line; a failure ends the program with a non-zero exit status.
    SUBROUTINE Finish(program)
        CHARACTER(LEN=*), INTENT(IN) :: program
        WRITE (*, '(A,": ",I0," passed, ",I0," failed")') program, passed, failed
        IF (failed > 0) STOP 1
    END SUBROUTINE Finish

    ! A GUID from its three leading fields and its last 8 bytes as 16 hexadecimal digits.
    FUNCTION GuidOf(data1, data2, data3, data4) RESULT(id)
        INTEGER(C_INT64_T), INTENT(IN) :: data1
        INTEGER, INTENT(IN) :: data2, data3
        CHARACTER(LEN=16), INTENT(IN) :: data4
        TYPE(GUID) :: id
        INTEGER :: i, byte
        id%Data1 = INT(IAND(data1, INT(Z'FFFFFFFF', C_INT64_T)) - MERGE(2_C_INT64_T**32, &
                       0_C_INT64_T, data1 >= 2_C_INT64_T**31), C_INT32_T)
        id%Data2 = INT(data2 - MERGE(65536, 0, data2 >= 32768), C_INT16_T)
        id%Data3 = INT(data3 - MERGE(65536, 0, data3 >= 32768), C_INT16_T)
        DO i = 1, 8
            READ (data4(2 * i - 1:2 * i), '(Z2)') byte
            id%Data4(i) = INT(byte - MERGE(256, 0, byte >= 128), C_INT8_T)
        END DO
    END FUNCTION GuidOf

    ! Entry index (from 0) of the function table of the object obj points to.
    FUNCTION Slot(obj, index) RESULT(entry)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER, INTENT(IN) :: index
        TYPE(C_FUNPTR) :: entry
        TYPE(C_PTR), POINTER :: table
        TYPE(C_FUNPTR), POINTER :: entries(:)
        CALL C_F_POINTER(TRANSFER(obj, C_NULL_PTR), table)
        CALL C_F_POINTER(table, entries, [index + 1])
        entry = entries(index + 1)
    END FUNCTION Slot

END MODULE RTCHECK

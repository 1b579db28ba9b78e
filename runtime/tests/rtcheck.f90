! What the run-time programs share: PASS/FAIL lines and HRESULTs in hexadecimal.
MODULE RTCHECK
    USE, INTRINSIC :: ISO_C_BINDING
    IMPLICIT NONE
    PRIVATE
    PUBLIC :: Check, CheckStatus, CheckText, Finish, Hex

    INTEGER, SAVE :: passed = 0, failed = 0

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

END MODULE RTCHECK

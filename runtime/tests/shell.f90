! WScript.Shell through modules that Tarvik wrote with /FORTRAN:2003 from wshom.ocx:
! WSHOM_AUTO (/KIND:AUTO, IDispatch) and WSHOM_COM (/KIND:COM, the function table):
! ExpandEnvironmentStrings.
PROGRAM SHELL
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE RTCHECK
    USE WSHOM_AUTO, ONLY: IWshShell_ExpandEnvironmentStrings
    USE WSHOM_COM, ONLY: CLSID_WshShell, IID_IWshShell, &
        IWshShell_ExpandEnvironmentStrings_COM => IWshShell_ExpandEnvironmentStrings
    IMPLICIT NONE

    INTEGER(C_INT32_T) :: hr, count
    INTEGER(C_INTPTR_T) :: sh
    CHARACTER(LEN=260) :: text

    CALL COMInitialize(hr)

    CALL COMCreateObjectByProgID('WScript.Shell', sh, hr)
    CALL CheckStatus('auto: create WScript.Shell by ProgID', hr)
    IF (hr == S_OK) THEN
        CALL IWshShell_ExpandEnvironmentStrings(sh, '[%SystemRoot%]', text, hr)
        CALL CheckStatus('auto: ExpandEnvironmentStrings', hr)
        CALL Report('auto', text)
        CALL CheckText('auto: %SystemRoot% expanded', Lower(BeforeNul(text)), '[c:\windows]')
        CALL IWshShell_ExpandEnvironmentStrings(sh, 'no variables', text, hr)
        CALL CheckText('auto: text without variables unchanged', BeforeNul(text), 'no variables')
        count = COMReleaseObject(sh)
    END IF

    CALL COMCreateObjectByGUID(CLSID_WshShell, CLSCTX_INPROC_SERVER, IID_IWshShell, sh, hr)
    CALL CheckStatus('com: create WshShell as IWshShell', hr)
    IF (hr == S_OK) THEN
        hr = IWshShell_ExpandEnvironmentStrings_COM(sh, '[%SystemRoot%]', text)
        CALL CheckStatus('com: ExpandEnvironmentStrings', hr)
        CALL Report('com', text)
        CALL CheckText('com: %SystemRoot% expanded', Lower(BeforeNul(text)), '[c:\windows]')
        count = COMReleaseObject(sh)
        WRITE (*, '(A,I0)') 'INFO com: the last Release of the WshShell gives ', count
    END IF

    CALL COMUninitialize()
    CALL Finish('shell')

CONTAINS

    ! Wine's ExpandEnvironmentStrings gives a BSTR whose length counts the terminating NUL.
    SUBROUTINE Report(kind, text)
        CHARACTER(LEN=*), INTENT(IN) :: kind, text
        IF (INDEX(text, C_NULL_CHAR) > 0) WRITE (*, '(A)') 'INFO ' // kind // &
            ': ExpandEnvironmentStrings gave a NUL inside the BSTR'
    END SUBROUTINE Report

    FUNCTION BeforeNul(text) RESULT(head)
        CHARACTER(LEN=*), INTENT(IN) :: text
        CHARACTER(LEN=LEN(text)) :: head
        head = text
        IF (INDEX(text, C_NULL_CHAR) > 0) head = text(1:INDEX(text, C_NULL_CHAR) - 1)
    END FUNCTION BeforeNul

    FUNCTION Lower(text) RESULT(lowered)
        CHARACTER(LEN=*), INTENT(IN) :: text
        CHARACTER(LEN=LEN(text)) :: lowered
        INTEGER :: i
        lowered = text
        DO i = 1, LEN(text)
            IF (text(i:i) >= 'A' .AND. text(i:i) <= 'Z') lowered(i:i) = ACHAR(IACHAR(text(i:i)) + 32)
        END DO
    END FUNCTION Lower

END PROGRAM SHELL

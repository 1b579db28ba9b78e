! WScript.Shell through IDispatch and through its function table: ExpandEnvironmentStrings.
! The procedures after CONTAINS are named and shaped like the wrappers of a generated module.
PROGRAM SHELL
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE KFAUTO
    USE RTCHECK
    IMPLICIT NONE

    ! Function-table slot of IWshShell's ExpandEnvironmentStrings.
    INTEGER, PARAMETER :: kExpandEnvironmentStrings = 12

    INTEGER(C_INT32_T) :: hr, count
    INTEGER(C_INTPTR_T) :: sh
    CHARACTER(LEN=260) :: text

    CALL COMInitialize(hr)

    CALL COMCreateObjectByProgID('WScript.Shell', sh, hr)
    CALL CheckStatus('auto: create WScript.Shell by ProgID', hr)
    IF (hr == S_OK) THEN
        text = IWshShell_ExpandEnvironmentStrings(sh, '[%SystemRoot%]', hr)
        CALL CheckStatus('auto: ExpandEnvironmentStrings', hr)
        CALL Report('auto', text)
        CALL CheckText('auto: %SystemRoot% expanded', Lower(BeforeNul(text)), '[c:\windows]')
        text = IWshShell_ExpandEnvironmentStrings(sh, 'no variables', hr)
        CALL CheckText('auto: text without variables unchanged', BeforeNul(text), 'no variables')
        count = COMReleaseObject(sh)
    END IF

    CALL COMCreateObjectByGUID(GuidOf(INT(Z'72C24DD5', C_INT64_T), INT(Z'D70A'), INT(Z'438B'), &
        '8A4298424B88AFB8'), CLSCTX_INPROC_SERVER, &
        GuidOf(INT(Z'F935DC21', C_INT64_T), INT(Z'1CF0'), INT(Z'11D0'), 'ADB900C04FD58A0B'), sh, hr)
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

    FUNCTION IWshShell_ExpandEnvironmentStrings(obj, Src, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: Src
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        CHARACTER(LEN=260), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT, VT_BSTR)
        CALL AUTOAddArg(invokeargs, '$ARG1', Src, AUTO_ARG_IN, VT_BSTR)
        status = AUTOInvoke(obj, 1006_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IWshShell_ExpandEnvironmentStrings

    FUNCTION IWshShell_ExpandEnvironmentStrings_COM(obj, Src, out_Dst) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: Src
        CHARACTER(LEN=*), INTENT(OUT) :: out_Dst
        INTEGER(C_INT32_T) :: hr, length
        PROCEDURE(BstrInPtrOutProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: source, result
        CALL C_F_PROCPOINTER(Slot(obj, kExpandEnvironmentStrings), method)
        source = ConvertStringToBSTR(Src)
        result = 0
        hr = method(obj, source, result)
        length = ConvertBSTRToString(result, out_Dst)
        CALL SysFreeString(result)
        CALL SysFreeString(source)
    END FUNCTION IWshShell_ExpandEnvironmentStrings_COM

END PROGRAM SHELL

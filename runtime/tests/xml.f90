! MSXML2.DOMDocument.6.0 through IDispatch and through its function tables: loadXML,
! createElement, appendChild with an interface pointer, the xml property, selectSingleNode.
! The procedures after CONTAINS are named and shaped like the wrappers of a generated module.
PROGRAM XML
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE KFAUTO
    USE RTCHECK
    IMPLICIT NONE

    ! Function-table slots of IXMLDOMNode and IXMLDOMDocument.
    INTEGER, PARAMETER :: kAppendChild = 21, kGetText = 26, kGetXml = 34, kSelectSingleNode = 37
    INTEGER, PARAMETER :: kGetDocumentElement = 45, kCreateElement = 47, kLoadXML = 65

    CHARACTER(LEN=*), PARAMETER :: kSource = '<root><a>1</a></root>'
    CHARACTER(LEN=*), PARAMETER :: kResult = '<root><a>1</a><b/></root>'
    INTEGER(C_INT32_T) :: hr, count
    INTEGER(C_INTPTR_T) :: doc, root, element, added, node
    CHARACTER(LEN=200) :: text
    LOGICAL :: loaded

    CALL COMInitialize(hr)

    ! Automation.
    CALL COMCreateObjectByProgID('MSXML2.DOMDocument.6.0', doc, hr)
    CALL CheckStatus('auto: create MSXML2.DOMDocument.6.0 by ProgID', hr)
    IF (hr == S_OK) THEN
        CALL Check('auto: loadXML', LOGICAL(IXMLDOMDocument_loadXML(doc, kSource, hr)))
        CALL CheckStatus('auto: loadXML status', hr)
        root = IXMLDOMDocument_GetdocumentElement(doc, hr)
        CALL Check('auto: documentElement', hr == S_OK .AND. root /= 0)
        element = IXMLDOMDocument_createElement(doc, 'b', hr)
        CALL Check('auto: createElement', hr == S_OK .AND. element /= 0)
        added = IXMLDOMNode_appendChild(root, element, hr)
        CALL Check('auto: appendChild with an interface pointer', hr == S_OK .AND. added /= 0)
        CALL CheckText('auto: the xml property', Trimmed(IXMLDOMNode_Getxml(doc, hr)), kResult)
        node = IXMLDOMNode_selectSingleNode(doc, '/root/a', hr)
        CALL Check('auto: selectSingleNode', hr == S_OK .AND. node /= 0)
        CALL CheckText('auto: the selected node''s text', IXMLDOMNode_Gettext(node, hr), '1')
        count = COMReleaseObject(node)
        count = COMReleaseObject(added)
        count = COMReleaseObject(element)
        count = COMReleaseObject(root)
        CALL Check('auto: last reference released', COMReleaseObject(doc) == 0)
    END IF

    ! Function tables.
    CALL COMCreateObjectByGUID(GuidOf(INT(Z'88D96A05', C_INT64_T), INT(Z'F192'), INT(Z'11D4'), &
        'A65F0040963251E5'), CLSCTX_INPROC_SERVER, GuidOf(INT(Z'2933BF81', C_INT64_T), &
        INT(Z'7B36'), INT(Z'11D2'), 'B20E00C04F983E60'), doc, hr)
    CALL CheckStatus('com: create DOMDocument60 as IXMLDOMDocument', hr)
    IF (hr == S_OK) THEN
        hr = IXMLDOMDocument_loadXML_COM(doc, kSource, loaded)
        CALL Check('com: loadXML', hr == S_OK .AND. loaded)
        hr = PointerOut(doc, kGetDocumentElement, root)
        CALL Check('com: documentElement', hr == S_OK .AND. root /= 0)
        hr = TextInPointerOut(doc, kCreateElement, 'b', element)
        CALL Check('com: createElement', hr == S_OK .AND. element /= 0)
        hr = IXMLDOMNode_appendChild_COM(root, element, added)
        CALL Check('com: appendChild with an interface pointer', hr == S_OK .AND. added /= 0)
        hr = TextOut(doc, kGetXml, text)
        CALL CheckText('com: the xml property', Trimmed(text), kResult)
        hr = TextInPointerOut(doc, kSelectSingleNode, '/root/a', node)
        CALL Check('com: selectSingleNode', hr == S_OK .AND. node /= 0)
        hr = TextOut(node, kGetText, text)
        CALL CheckText('com: the selected node''s text', text, '1')
        count = COMReleaseObject(node)
        count = COMReleaseObject(added)
        count = COMReleaseObject(element)
        count = COMReleaseObject(root)
        CALL Check('com: last reference released', COMReleaseObject(doc) == 0)
    END IF

    CALL COMUninitialize()
    CALL Finish('xml')

CONTAINS

    ! The xml property's text without its layout: Wine's msxml6 puts line breaks and tabs
    ! between the elements.
    FUNCTION Trimmed(text) RESULT(line)
        CHARACTER(LEN=*), INTENT(IN) :: text
        CHARACTER(LEN=LEN(text)) :: line
        INTEGER :: i, n
        line = ' '
        n = 0
        DO i = 1, LEN(text)
            IF (text(i:i) == CHAR(13) .OR. text(i:i) == CHAR(10) .OR. text(i:i) == CHAR(9) &
                .OR. text(i:i) == ' ') CYCLE
            n = n + 1
            line(n:n) = text(i:i)
        END DO
    END FUNCTION Trimmed

    ! ---- Automation (by dispatch id) ----

    FUNCTION IXMLDOMDocument_loadXML(obj, bstrXML, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: bstrXML
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        LOGICAL(2), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT)
        CALL AUTOAddArg(invokeargs, '$ARG1', bstrXML, AUTO_ARG_IN, VT_BSTR)
        status = AUTOInvoke(obj, 63_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IXMLDOMDocument_loadXML

    FUNCTION IXMLDOMDocument_GetdocumentElement(obj, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, 'documentElement', res, AUTO_ARG_OUT, VT_DISPATCH)
        status = AUTOGetPropertyByID(obj, 40_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IXMLDOMDocument_GetdocumentElement

    FUNCTION IXMLDOMDocument_createElement(obj, tagName, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: tagName
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT, VT_DISPATCH)
        CALL AUTOAddArg(invokeargs, '$ARG1', tagName, AUTO_ARG_IN, VT_BSTR)
        status = AUTOInvoke(obj, 41_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IXMLDOMDocument_createElement

    FUNCTION IXMLDOMNode_appendChild(obj, newChild, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj, newChild
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs, child
        child = newChild
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT, VT_DISPATCH)
        CALL AUTOAddArg(invokeargs, '$ARG1', child, AUTO_ARG_IN, VT_DISPATCH)
        status = AUTOInvoke(obj, 16_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IXMLDOMNode_appendChild

    FUNCTION IXMLDOMNode_Getxml(obj, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        CHARACTER(LEN=200), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, 'xml', res, AUTO_ARG_OUT, VT_BSTR)
        status = AUTOGetPropertyByID(obj, 27_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IXMLDOMNode_Getxml

    FUNCTION IXMLDOMNode_selectSingleNode(obj, queryString, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: queryString
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        INTEGER(C_INTPTR_T), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, '$RETURN', res, AUTO_ARG_OUT, VT_DISPATCH)
        CALL AUTOAddArg(invokeargs, '$ARG1', queryString, AUTO_ARG_IN, VT_BSTR)
        status = AUTOInvoke(obj, 30_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IXMLDOMNode_selectSingleNode

    FUNCTION IXMLDOMNode_Gettext(obj, status) RESULT(res)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        CHARACTER(LEN=200), TARGET :: res
        INTEGER(C_INTPTR_T) :: invokeargs
        invokeargs = AUTOAllocateInvokeArgs()
        CALL AUTOAddArg(invokeargs, 'text', res, AUTO_ARG_OUT, VT_BSTR)
        status = AUTOGetPropertyByID(obj, 24_C_INT32_T, invokeargs)
        CALL AUTODeallocateInvokeArgs(invokeargs)
    END FUNCTION IXMLDOMNode_Gettext

    ! ---- Function tables ----

    FUNCTION IXMLDOMDocument_loadXML_COM(obj, bstrXML, isSuccessful) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        CHARACTER(LEN=*), INTENT(IN) :: bstrXML
        LOGICAL, INTENT(OUT) :: isSuccessful
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(BstrInBoolOutProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: text
        INTEGER(C_SHORT) :: ok
        CALL C_F_PROCPOINTER(Slot(obj, kLoadXML), method)
        text = ConvertStringToBSTR(bstrXML)
        hr = method(obj, text, ok)
        isSuccessful = ok /= VARIANT_FALSE
        CALL SysFreeString(text)
    END FUNCTION IXMLDOMDocument_loadXML_COM

    FUNCTION IXMLDOMNode_appendChild_COM(obj, newChild, outNewChild) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj, newChild
        INTEGER(C_INTPTR_T), INTENT(OUT) :: outNewChild
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(PtrInPtrOutProc), POINTER :: method
        CALL C_F_PROCPOINTER(Slot(obj, kAppendChild), method)
        hr = method(obj, newChild, outNewChild)
    END FUNCTION IXMLDOMNode_appendChild_COM

    ! A method with one output pointer (an interface pointer or a BSTR).
    FUNCTION PointerOut(obj, index, result) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER, INTENT(IN) :: index
        INTEGER(C_INTPTR_T), INTENT(OUT) :: result
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(PtrOutProc), POINTER :: method
        CALL C_F_PROCPOINTER(Slot(obj, index), method)
        result = 0
        hr = method(obj, result)
    END FUNCTION PointerOut

    FUNCTION TextOut(obj, index, text) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER, INTENT(IN) :: index
        CHARACTER(LEN=*), INTENT(OUT) :: text
        INTEGER(C_INT32_T) :: hr, length
        INTEGER(C_INTPTR_T) :: bstr
        hr = PointerOut(obj, index, bstr)
        length = ConvertBSTRToString(bstr, text)
        CALL SysFreeString(bstr)
    END FUNCTION TextOut

    FUNCTION TextInPointerOut(obj, index, text, result) RESULT(hr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER, INTENT(IN) :: index
        CHARACTER(LEN=*), INTENT(IN) :: text
        INTEGER(C_INTPTR_T), INTENT(OUT) :: result
        INTEGER(C_INT32_T) :: hr
        PROCEDURE(BstrInPtrOutProc), POINTER :: method
        INTEGER(C_INTPTR_T) :: bstr
        CALL C_F_PROCPOINTER(Slot(obj, index), method)
        bstr = ConvertStringToBSTR(text)
        result = 0
        hr = method(obj, bstr, result)
        CALL SysFreeString(bstr)
    END FUNCTION TextInPointerOut

END PROGRAM XML

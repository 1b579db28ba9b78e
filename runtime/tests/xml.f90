! MSXML2.DOMDocument.6.0 through modules that Tarvik wrote with /FORTRAN:2003 from msxml6.dll:
! MSXML6_AUTO (/KIND:AUTO, IDispatch) and MSXML6_COM (/KIND:COM, the function tables): loadXML,
! createElement, appendChild with an interface pointer, the xml property, selectSingleNode.
PROGRAM XML
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY
    USE KFCOM
    USE RTCHECK
    USE MSXML6_AUTO, ONLY: IXMLDOMDocument_loadXML, IXMLDOMDocument_GetdocumentElement, &
        IXMLDOMDocument_createElement, IXMLDOMNode_appendChild, IXMLDOMNode_Getxml, &
        IXMLDOMNode_selectSingleNode, IXMLDOMNode_Gettext
    USE MSXML6_COM, ONLY: CLSID_DOMDocument60, IID_IXMLDOMDocument, &
        IXMLDOMDocument_loadXML_COM => IXMLDOMDocument_loadXML, &
        IXMLDOMDocument_GetdocumentElement_COM => IXMLDOMDocument_GetdocumentElement, &
        IXMLDOMDocument_createElement_COM => IXMLDOMDocument_createElement, &
        IXMLDOMNode_appendChild_COM => IXMLDOMNode_appendChild, &
        IXMLDOMNode_Getxml_COM => IXMLDOMNode_Getxml, &
        IXMLDOMNode_selectSingleNode_COM => IXMLDOMNode_selectSingleNode, &
        IXMLDOMNode_Gettext_COM => IXMLDOMNode_Gettext
    IMPLICIT NONE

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
        CALL IXMLDOMDocument_loadXML(doc, kSource, loaded, hr)
        CALL Check('auto: loadXML', hr == S_OK .AND. loaded)
        CALL IXMLDOMDocument_GetdocumentElement(doc, root, hr)
        CALL Check('auto: documentElement', hr == S_OK .AND. root /= 0)
        CALL IXMLDOMDocument_createElement(doc, 'b', element, hr)
        CALL Check('auto: createElement', hr == S_OK .AND. element /= 0)
        CALL IXMLDOMNode_appendChild(root, element, added, hr)
        CALL Check('auto: appendChild with an interface pointer', hr == S_OK .AND. added /= 0)
        CALL IXMLDOMNode_Getxml(doc, text, hr)
        CALL CheckText('auto: the xml property', Trimmed(text), kResult)
        CALL IXMLDOMNode_selectSingleNode(doc, '/root/a', node, hr)
        CALL Check('auto: selectSingleNode', hr == S_OK .AND. node /= 0)
        CALL IXMLDOMNode_Gettext(node, text, hr)
        CALL CheckText('auto: the selected node''s text', text, '1')
        count = COMReleaseObject(node)
        count = COMReleaseObject(added)
        count = COMReleaseObject(element)
        count = COMReleaseObject(root)
        CALL Check('auto: last reference released', COMReleaseObject(doc) == 0)
    END IF

    ! Function tables.
    CALL COMCreateObjectByGUID(CLSID_DOMDocument60, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument, &
        doc, hr)
    CALL CheckStatus('com: create DOMDocument60 as IXMLDOMDocument', hr)
    IF (hr == S_OK) THEN
        hr = IXMLDOMDocument_loadXML_COM(doc, kSource, loaded)
        CALL Check('com: loadXML', hr == S_OK .AND. loaded)
        hr = IXMLDOMDocument_GetdocumentElement_COM(doc, root)
        CALL Check('com: documentElement', hr == S_OK .AND. root /= 0)
        hr = IXMLDOMDocument_createElement_COM(doc, 'b', element)
        CALL Check('com: createElement', hr == S_OK .AND. element /= 0)
        hr = IXMLDOMNode_appendChild_COM(root, element, added)
        CALL Check('com: appendChild with an interface pointer', hr == S_OK .AND. added /= 0)
        hr = IXMLDOMNode_Getxml_COM(doc, text)
        CALL CheckText('com: the xml property', Trimmed(text), kResult)
        hr = IXMLDOMNode_selectSingleNode_COM(doc, '/root/a', node)
        CALL Check('com: selectSingleNode', hr == S_OK .AND. node /= 0)
        hr = IXMLDOMNode_Gettext_COM(node, text)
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

END PROGRAM XML

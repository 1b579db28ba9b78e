! KFCOM: COM from Fortran. Initialisation, object creation, QueryInterface and reference counts
! over object handles (INTEGER(C_INTPTR_T): the interface pointer's address), conversion
! between Fortran strings and BSTRs, the code page of every such conversion, and the entries
! of DLLs looked up at run time.
MODULE KFCOM
    USE, INTRINSIC :: ISO_C_BINDING
    USE KFWINTY, ONLY: GUID
    IMPLICIT NONE
    PRIVATE

    PUBLIC :: COMInitialize, COMUninitialize, COMCreateObjectByGUID, COMCreateObjectByProgID
    PUBLIC :: COMGetActiveObjectByProgID, COMQueryInterface, COMAddRefObject, COMReleaseObject
    PUBLIC :: ConvertStringToBSTR, ConvertBSTRToString, SysFreeString
    PUBLIC :: COMSetCodePage, COMGetCodePage, CP_ACP, CP_UTF8
    PUBLIC :: COMGetDllEntry

    ! Code pages of the conversions between Fortran text and UTF-16: the system's ANSI page
    ! (the default) and UTF-8. Any other page the system converts with may be set by number.
    INTEGER(C_INT32_T), PARAMETER :: CP_ACP = 0, CP_UTF8 = 65001

    INTERFACE
        FUNCTION kf_com_initialize() RESULT(hr) BIND(C, NAME='kf_com_initialize')
            IMPORT :: C_INT32_T
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_com_initialize

        SUBROUTINE kf_com_uninitialize() BIND(C, NAME='kf_com_uninitialize')
        END SUBROUTINE kf_com_uninitialize

        FUNCTION kf_com_create_by_guid(clsid, clsctx, iid, obj) RESULT(hr) &
                BIND(C, NAME='kf_com_create_by_guid')
            IMPORT :: C_INT32_T, C_INTPTR_T, GUID
            TYPE(GUID), INTENT(IN) :: clsid, iid
            INTEGER(C_INT32_T), VALUE :: clsctx
            INTEGER(C_INTPTR_T), INTENT(OUT) :: obj
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_com_create_by_guid

        FUNCTION kf_com_create_by_progid(progid, length, obj) RESULT(hr) &
                BIND(C, NAME='kf_com_create_by_progid')
            IMPORT :: C_INT32_T, C_INTPTR_T, C_CHAR
            CHARACTER(KIND=C_CHAR), INTENT(IN) :: progid(*)
            INTEGER(C_INT32_T), VALUE :: length
            INTEGER(C_INTPTR_T), INTENT(OUT) :: obj
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_com_create_by_progid

        FUNCTION kf_com_get_active_by_progid(progid, length, obj) RESULT(hr) &
                BIND(C, NAME='kf_com_get_active_by_progid')
            IMPORT :: C_INT32_T, C_INTPTR_T, C_CHAR
            CHARACTER(KIND=C_CHAR), INTENT(IN) :: progid(*)
            INTEGER(C_INT32_T), VALUE :: length
            INTEGER(C_INTPTR_T), INTENT(OUT) :: obj
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_com_get_active_by_progid

        FUNCTION kf_com_query_interface(obj, iid, newobj) RESULT(hr) &
                BIND(C, NAME='kf_com_query_interface')
            IMPORT :: C_INT32_T, C_INTPTR_T, GUID
            INTEGER(C_INTPTR_T), VALUE :: obj
            TYPE(GUID), INTENT(IN) :: iid
            INTEGER(C_INTPTR_T), INTENT(OUT) :: newobj
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_com_query_interface

        FUNCTION kf_com_add_ref(obj) RESULT(count) BIND(C, NAME='kf_com_add_ref')
            IMPORT :: C_INT32_T, C_INTPTR_T
            INTEGER(C_INTPTR_T), VALUE :: obj
            INTEGER(C_INT32_T) :: count
        END FUNCTION kf_com_add_ref

        FUNCTION kf_com_release(obj) RESULT(count) BIND(C, NAME='kf_com_release')
            IMPORT :: C_INT32_T, C_INTPTR_T
            INTEGER(C_INTPTR_T), VALUE :: obj
            INTEGER(C_INT32_T) :: count
        END FUNCTION kf_com_release

        FUNCTION kf_bstr_from_string(text, length) RESULT(bstr) BIND(C, NAME='kf_bstr_from_string')
            IMPORT :: C_INT32_T, C_INTPTR_T, C_CHAR
            CHARACTER(KIND=C_CHAR), INTENT(IN) :: text(*)
            INTEGER(C_INT32_T), VALUE :: length
            INTEGER(C_INTPTR_T) :: bstr
        END FUNCTION kf_bstr_from_string

        FUNCTION kf_bstr_to_string(bstr, text, length) RESULT(needed) &
                BIND(C, NAME='kf_bstr_to_string')
            IMPORT :: C_INT32_T, C_INTPTR_T, C_CHAR
            INTEGER(C_INTPTR_T), VALUE :: bstr
            CHARACTER(KIND=C_CHAR), INTENT(OUT) :: text(*)
            INTEGER(C_INT32_T), VALUE :: length
            INTEGER(C_INT32_T) :: needed
        END FUNCTION kf_bstr_to_string

        FUNCTION kf_set_code_page(page) RESULT(hr) BIND(C, NAME='kf_set_code_page')
            IMPORT :: C_INT32_T
            INTEGER(C_INT32_T), VALUE :: page
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_set_code_page

        FUNCTION kf_get_code_page() RESULT(page) BIND(C, NAME='kf_get_code_page')
            IMPORT :: C_INT32_T
            INTEGER(C_INT32_T) :: page
        END FUNCTION kf_get_code_page

        FUNCTION kf_dll_entry(dll, dlllength, entry, entrylength, ordinal, address) RESULT(hr) &
                BIND(C, NAME='kf_dll_entry')
            IMPORT :: C_INT32_T, C_CHAR, C_FUNPTR
            CHARACTER(KIND=C_CHAR), INTENT(IN) :: dll(*), entry(*)
            INTEGER(C_INT32_T), VALUE :: dlllength, entrylength, ordinal
            TYPE(C_FUNPTR), INTENT(OUT) :: address
            INTEGER(C_INT32_T) :: hr
        END FUNCTION kf_dll_entry

        SUBROUTINE kf_bstr_free(bstr) BIND(C, NAME='kf_bstr_free')
            IMPORT :: C_INTPTR_T
            INTEGER(C_INTPTR_T), VALUE :: bstr
        END SUBROUTINE kf_bstr_free
    END INTERFACE

CONTAINS

    ! Initialises COM for the calling thread (a single-threaded apartment). status is S_OK, or
    ! S_FALSE when the thread was initialised already, or a failure HRESULT.
    SUBROUTINE COMInitialize(status)
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        status = kf_com_initialize()
    END SUBROUTINE COMInitialize

    ! Ends the use of COM on the calling thread; one call per successful COMInitialize.
    SUBROUTINE COMUninitialize()
        CALL kf_com_uninitialize()
    END SUBROUTINE COMUninitialize

    ! Creates an object of class clsid in the contexts clsctx (CLSCTX_ values) and gives its
    ! interface iid in obj (0 on failure); status is the HRESULT.
    SUBROUTINE COMCreateObjectByGUID(clsid, clsctx, iid, obj, status)
        TYPE(GUID), INTENT(IN) :: clsid
        INTEGER(C_INT32_T), INTENT(IN) :: clsctx
        TYPE(GUID), INTENT(IN) :: iid
        INTEGER(C_INTPTR_T), INTENT(OUT) :: obj
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        status = kf_com_create_by_guid(clsid, clsctx, iid, obj)
    END SUBROUTINE COMCreateObjectByGUID

    ! Creates an object of the class that progid names and gives its IDispatch in obj.
    SUBROUTINE COMCreateObjectByProgID(progid, obj, status)
        CHARACTER(LEN=*), INTENT(IN) :: progid
        INTEGER(C_INTPTR_T), INTENT(OUT) :: obj
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        status = kf_com_create_by_progid(progid, LEN(progid, C_INT32_T), obj)
    END SUBROUTINE COMCreateObjectByProgID

    ! Gives the IDispatch of the running object of the class that progid names.
    SUBROUTINE COMGetActiveObjectByProgID(progid, obj, status)
        CHARACTER(LEN=*), INTENT(IN) :: progid
        INTEGER(C_INTPTR_T), INTENT(OUT) :: obj
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        status = kf_com_get_active_by_progid(progid, LEN(progid, C_INT32_T), obj)
    END SUBROUTINE COMGetActiveObjectByProgID

    ! Asks obj for interface iid; newobj is the new interface pointer (0 on failure). Gives the
    ! HRESULT.
    FUNCTION COMQueryInterface(obj, iid, newobj) RESULT(status)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        TYPE(GUID), INTENT(IN) :: iid
        INTEGER(C_INTPTR_T), INTENT(OUT) :: newobj
        INTEGER(C_INT32_T) :: status
        status = kf_com_query_interface(obj, iid, newobj)
    END FUNCTION COMQueryInterface

    ! Adds a reference to obj; gives the new reference count (0 for a null handle).
    FUNCTION COMAddRefObject(obj) RESULT(count)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER(C_INT32_T) :: count
        count = kf_com_add_ref(obj)
    END FUNCTION COMAddRefObject

    ! Releases a reference to obj; gives the new reference count (0 for a null handle).
    FUNCTION COMReleaseObject(obj) RESULT(count)
        INTEGER(C_INTPTR_T), INTENT(IN) :: obj
        INTEGER(C_INT32_T) :: count
        count = kf_com_release(obj)
    END FUNCTION COMReleaseObject

    ! Chooses the code page of every later conversion between Fortran text and UTF-16, one
    ! for the whole process and all its threads: CP_ACP, CP_UTF8 or any page number the system
    ! converts with. status is S_OK, or E_INVALIDARG for a page the system does not convert
    ! with (the page in use then stays).
    SUBROUTINE COMSetCodePage(page, status)
        INTEGER(C_INT32_T), INTENT(IN) :: page
        INTEGER(C_INT32_T), INTENT(OUT), OPTIONAL :: status
        INTEGER(C_INT32_T) :: hr
        hr = kf_set_code_page(page)
        IF (PRESENT(status)) status = hr
    END SUBROUTINE COMSetCodePage

    ! The code page of the conversions, as COMSetCodePage last set it (CP_ACP until then).
    FUNCTION COMGetCodePage() RESULT(page)
        INTEGER(C_INT32_T) :: page
        page = kf_get_code_page()
    END FUNCTION COMGetCodePage

    ! A new BSTR holding string without its trailing blanks (from the code page of
    ! COMSetCodePage to UTF-16); the caller frees it with SysFreeString. 0 when out of memory.
    FUNCTION ConvertStringToBSTR(string) RESULT(bstr)
        CHARACTER(LEN=*), INTENT(IN) :: string
        INTEGER(C_INTPTR_T) :: bstr
        bstr = kf_bstr_from_string(string, LEN(string, C_INT32_T))
    END FUNCTION ConvertStringToBSTR

    ! Copies the text of bstr into string in the code page of COMSetCodePage, blank-padded, or
    ! cut after the last whole character that fits; gives the length of the whole text in
    ! bytes (more than LEN(string) when it was cut). A null BSTR is the empty text. bstr is
    ! not freed.
    FUNCTION ConvertBSTRToString(bstr, string) RESULT(length)
        INTEGER(C_INTPTR_T), INTENT(IN) :: bstr
        CHARACTER(LEN=*), INTENT(OUT) :: string
        INTEGER(C_INT32_T) :: length
        length = kf_bstr_to_string(bstr, string, LEN(string, C_INT32_T))
    END FUNCTION ConvertBSTRToString

    ! Looks up an entry of a DLL, which is loaded (and stays loaded for the process): by its
    ! name, the bytes of entry as the DLL exports them (trailing blanks included), or, when
    ! entry is empty, by ordinal. address is the entry (C_NULL_FUNPTR when it is not found);
    ! status is S_OK, or the HRESULT of the system's error (the DLL or the entry not found, an
    ! ordinal outside 1 to 65535).
    SUBROUTINE COMGetDllEntry(dll, entry, ordinal, address, status)
        CHARACTER(LEN=*), INTENT(IN) :: dll, entry
        INTEGER(C_INT32_T), INTENT(IN) :: ordinal
        TYPE(C_FUNPTR), INTENT(OUT) :: address
        INTEGER(C_INT32_T), INTENT(OUT) :: status
        status = kf_dll_entry(dll, LEN(dll, C_INT32_T), entry, LEN(entry, C_INT32_T), ordinal, &
                              address)
    END SUBROUTINE COMGetDllEntry

    ! Frees a BSTR (nothing for 0).
    SUBROUTINE SysFreeString(bstr)
        INTEGER(C_INTPTR_T), INTENT(IN) :: bstr
        CALL kf_bstr_free(bstr)
    END SUBROUTINE SysFreeString

END MODULE KFCOM

// The dialog templates of the wizard's pages, the About box and the help dialog, with their
// template and control ids.
#pragma once

#include "resources/dialog_template.h"

namespace tarvik {

// The application's icon.
inline constexpr int IDR_MAINFRAME = 1;

enum DialogId : int {
    IDD_TYPE_LIBRARY = 117,
    IDD_SOURCE = 119,
    IDD_APP_OBJECT = 120,
    IDD_ABOUT = 121,
    IDD_COMMAND_LINE_HELP = 122,
};

enum ControlId : int {
    IDC_BROWSE = 3,
    IDC_LIBRARY = 401,
    IDC_COMPONENTS = 402,
    IDC_SHOW = 403,
    IDC_SELECT_ALL = 404,
    IDC_AUTOMATION_OBJECT = 1000,
    IDC_TLB_AUTOMATION = 1001,
    IDC_DLL = 1002,
    IDC_TLB_COM = 1003,
    IDC_TLB_DLL = 1004,
    IDC_MODULE_NAME = 1005,
    IDC_GEN_PROCS = 1007,
    IDC_NEXT = 1008,
    IDC_FORTRAN_2003 = 1009,
    IDC_GENERATE = 1010,
    IDC_OBJ_VERSION = 1013,
    IDC_OBJ_NAME = 1014,
    IDC_APP_NAME = 1015,
    IDC_HELP_TEXT = 1016,
};

// The system-menu command of the About item.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Throws std::out_of_range for an id that is not a template.
const dialog::DialogTemplate& LoadDialogTemplate(int id);

} // namespace tarvik

// The native Windows rendering of the dialog seam: each page becomes an in-memory dialog
// template run by DialogBoxIndirectParam, its controls the system's BUTTON, STATIC, EDIT,
// COMBOBOX and LISTBOX windows; message boxes, GetOpenFileName and GetSaveFileName, the
// wait cursor and the icon are the system's own. Windows headers stay inside the library.
#pragma once

#include "ui/dialog.h"

#include <memory>

namespace tarvik::dialog {

// The rendering. Windows always has a display for the desktop it runs on.
std::unique_ptr<CDialogBackend> MakeWin32DialogBackend();
// As MakeWin32DialogBackend, or null when the process has no interactive window station
// (a service) or cannot make windows (Wine without a display).
std::unique_ptr<CDialogBackend> CreateWin32DialogBackend();

// The id of the native window of the control at this position of its template: the
// control's own id, or one of a reserved range for controls without one (IDC_STATIC).
int Win32ControlId(int templateId, std::size_t templateIndex);

} // namespace tarvik::dialog

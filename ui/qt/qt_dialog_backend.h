// The Qt 6 Widgets rendering of the dialog seam (ui/dialog.h): pages laid out from
// their templates, message boxes, the file dialogs, the wait cursor and the icon. Qt
// headers stay inside the library.
#pragma once

#include "ui/dialog.h"

#include <memory>

namespace tarvik::dialog {

// Whether there is a display for people to see windows on: one that Qt was told to use, or an
// X11 or Wayland display that accepts a connection (a stale DISPLAY does not count).
bool QtDisplayAvailable();

// The rendering; makes the QApplication when there is none yet and owns it then.
std::unique_ptr<CDialogBackend> MakeQtDialogBackend();
// As MakeQtDialogBackend, or null when no display is available.
std::unique_ptr<CDialogBackend> CreateQtDialogBackend();

// Object name of the QDialog that renders a page with this template.
std::string QtPageObjectName(int templateId);
// Object name of the widget that renders the control at this position of its template.
std::string QtControlObjectName(std::size_t templateIndex);

} // namespace tarvik::dialog

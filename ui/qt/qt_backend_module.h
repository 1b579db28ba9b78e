// The Qt rendering built as a module of its own, which the program loads only when it is to
// show a window: a command-line run then never maps or starts Qt's libraries.
#pragma once

#include "ui/dialog.h"

#include <memory>

namespace tarvik::dialog {

// The name of the module's one entry point: CDialogBackend* (), as CreateQtDialogBackend
// (null when no display is available); the caller owns the object.
inline constexpr const char kQtBackendEntry[] = "TarvikCreateQtDialogBackend";
// The module's file name, looked for beside the executable and then in the installation.
inline constexpr const char kQtBackendModule[] = "libtarvik-qt.so";

// Loads the module and gives its rendering; null when no display is available or the module
// cannot be loaded (which is then told on standard error).
std::unique_ptr<CDialogBackend> LoadQtDialogBackend();

} // namespace tarvik::dialog

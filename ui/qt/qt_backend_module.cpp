// The entry point of the Qt rendering's module (see qt_backend_module.h).
#include "ui/qt/qt_backend_module.h"
#include "ui/qt/qt_dialog_backend.h"

extern "C" __attribute__((visibility("default"))) tarvik::dialog::CDialogBackend*
TarvikCreateQtDialogBackend() {
    return tarvik::dialog::CreateQtDialogBackend().release();
}

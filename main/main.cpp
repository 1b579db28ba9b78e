// The tarvik executable: one run of the application object.
#include "app/tarvik_app.h"
#include "platform/api/run_environment.h"

#include <cstdio>

#ifdef TARVIK_HAVE_WIZARD
#include "wizard/wizard_interface.h"
#ifdef _WIN32
#include "ui/win32/win32_dialog_backend.h"

#include <io.h>
#else
#include "ui/qt/qt_backend_module.h"

#include <unistd.h>
#endif
#endif

using namespace tarvik;

int main(int argc, char** argv) {
    // The environment is read here, once; the session gives the platform its part of it and
    // holds the run's registry.
    const CPlatformSession platform(ReadRunEnvironment());
    CTerminalInterface terminal(stdout, stderr);
#ifdef TARVIK_HAVE_WIZARD
#ifdef _WIN32
    CWizardInterface ui(terminal, &dialog::CreateWin32DialogBackend, _isatty(1) != 0);
#else
    CWizardInterface ui(terminal, &dialog::LoadQtDialogBackend, isatty(STDOUT_FILENO) != 0);
#endif
#else
    CUserInterface& ui = terminal;
#endif
    CTarvikApp app(ui, platform.Environment());
    app.InitInstance(argc, argv);
    if (app.ExitCode() == kExitSuccess && terminal.WriteFailed())
        return kExitOutput;
    return app.ExitCode();
}

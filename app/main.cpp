// The tarvik executable: one run of the application object.
#include "app/tarvik_app.h"

#include <cstdio>

#ifdef TARVIK_HAVE_WIZARD
#include "platform/dialog/qt/qt_backend_module.h"
#include "wizard/wizard_interface.h"

#include <unistd.h>
#endif

using namespace tarvik;

int main(int argc, char** argv) {
    CTerminalInterface terminal(stdout, stderr);
#ifdef TARVIK_HAVE_WIZARD
    CWizardInterface ui(terminal, &LoadQtDialogBackend, isatty(STDOUT_FILENO) != 0);
#else
    CUserInterface& ui = terminal;
#endif
    CTarvikApp app(ui);
    app.InitInstance(argc, argv);
    // A lost terminal write turns only a success into exit status 4. A run that already failed
    // keeps its own status, so a source failure still ends with 2, whatever the terminal reports.
    if (app.ExitCode() == kExitSuccess && terminal.WriteFailed())
        return kExitOutput;
    return app.ExitCode();
}

// The tarvik executable: one run of the application object.
#include "app/tarvik_app.h"

#include <cstdio>

int main(int argc, char** argv) {
    CTerminalInterface terminal(stdout, stderr);
    CTarvikApp app(terminal);
    app.InitInstance(argc, argv);
    return app.ExitCode();
}

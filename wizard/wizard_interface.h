// Failures: a page tells of what it refuses or cannot list in its own message box
// (page_message.h); what fails in a generation is left for the driver (CTarvikApp) to report.
// The user interface of a run that may show dialogs: the wizard when started without
// arguments, the help dialog for the help option when there is no terminal but a display.
// Everything else goes to the terminal interface, as in a command-line run. The dialog
// backend is made on first use, so a command-line run never needs a display.
#pragma once

#include "app/user_interface.h"
#include "ui/dialog.h"

#include <functional>
#include <memory>

namespace tarvik {

class CWizardInterface : public CUserInterface {
public:
    // Gives the backend, or null when no display is available.
    using BackendFactory = std::function<std::unique_ptr<dialog::CDialogBackend>()>;

    CWizardInterface(CUserInterface& terminal, BackendFactory factory, bool onTerminal);
    ~CWizardInterface() override;

    void ShowMessage(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void ShowHelp(const std::string& text) override;
    bool RunWizard(CTarvikApp& app) override;
    std::optional<std::string> ChooseSaveFile(const dialog::FileDialogRequest& request) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    dialog::CDialogBackend* Backend();

    CUserInterface& m_terminal;
    BackendFactory m_factory;
    std::unique_ptr<dialog::CDialogBackend> m_backend;
    bool m_factoryTried = false;
    bool m_onTerminal;
    bool m_dialogsShown = false; // messages go to message boxes while dialogs are in use
};

} // namespace tarvik

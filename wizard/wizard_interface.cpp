#include "wizard/wizard_interface.h"

#include "resources/string_table.h"
#include "wizard/about_dlg.h"
#include "wizard/source_dlg.h"

namespace tarvik {

using namespace tarvik::dialog;

CWizardInterface::CWizardInterface(CUserInterface& terminal, BackendFactory factory,
                                   bool onTerminal)
    : m_terminal(terminal), m_factory(std::move(factory)), m_onTerminal(onTerminal) {}

CWizardInterface::~CWizardInterface() = default;

CDialogBackend* CWizardInterface::Backend() {
    if (!m_factoryTried) {
        // Set before the call, so a factory that gave null is not asked again.
        m_factoryTried = true;
        if (m_factory)
            m_backend = m_factory();
    }
    return m_backend.get();
}

void CWizardInterface::ShowMessage(const std::string& text) {
    if (m_dialogsShown && m_backend)
        m_backend->MessageBox(text, kAppTitle, MessageBoxIcon::None);
    else
        m_terminal.ShowMessage(text);
}

void CWizardInterface::ShowInformation(const std::string& text) {
    m_terminal.ShowInformation(text);
}

void CWizardInterface::ShowHelp(const std::string& text) {
    CDialogBackend* backend = m_onTerminal ? nullptr : Backend();
    if (!backend) {
        m_terminal.ShowHelp(text);
        return;
    }
    m_dialogsShown = true;
    CCommandLineHelpDlg dialog(*backend);
    dialog.m_helpText = text;
    dialog.DoModal();
}

bool CWizardInterface::RunWizard(CTarvikApp& app) {
    CDialogBackend* backend = Backend();
    if (!backend)
        return false;
    // Set before DoModal so that messages raised while the page is open already go to message
    // boxes.
    m_dialogsShown = true;
    CSourceDlg page(app, *backend);
    page.DoModal();
    return true;
}

std::optional<std::string> CWizardInterface::ChooseSaveFile(const FileDialogRequest& request) {
    CDialogBackend* backend = Backend();
    return backend ? backend->SaveFileDialog(request) : std::nullopt;
}

void CWizardInterface::BeginWaitCursor() {
    // Tests m_backend rather than calling Backend(), so a wait cursor never creates the backend.
    if (m_backend)
        m_backend->BeginWaitCursor();
}

void CWizardInterface::EndWaitCursor() {
    if (m_backend)
        m_backend->EndWaitCursor();
}

} // namespace tarvik

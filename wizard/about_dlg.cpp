#include "wizard/about_dlg.h"

#include "resources/dialogs.h"

namespace tarvik {

using namespace tarvik::dialog;

namespace {

// In tenths of a point, so 100 is 10 points.
constexpr int kHelpFontTenths = 100;
constexpr char kHelpFontFace[] = "Courier";

} // namespace

CAboutDlg::CAboutDlg(CDialogBackend& backend) : CDialog(LoadDialogTemplate(IDD_ABOUT), backend) {}

CCommandLineHelpDlg::CCommandLineHelpDlg(CDialogBackend& backend)
    : CDialog(LoadDialogTemplate(IDD_COMMAND_LINE_HELP), backend) {
    OnCommand(IDC_HELP_TEXT, Notification::SetFocus, [this] { OnHelpEditFocus(); });
}

void CCommandLineHelpDlg::DoDataExchange(CDataExchange& dx) {
    DDX_Control(dx, IDC_HELP_TEXT, m_helpEdit);
    DDX_Text(dx, IDC_HELP_TEXT, m_helpText);
}

bool CCommandLineHelpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // When no font can be made, the edit control keeps the dialog's own.
    if (m_helpFont.CreatePointFont(kHelpFontTenths, kHelpFontFace, Backend()))
        m_helpEdit->SetFont(m_helpFont.Get());
    return true;
}

// Focus would select the whole text; the caret goes to the start instead.
void CCommandLineHelpDlg::OnHelpEditFocus() {
    m_helpEdit->SetEditSel(0, 0);
}

void CCommandLineHelpDlg::OnDestroy() {
    CDialog::OnDestroy();
    // The font goes last, after the base class has handled the window's end.
    m_helpFont.DeleteObject();
}

} // namespace tarvik

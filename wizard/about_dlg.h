// The About box and the dialog that shows the command-line help.
#pragma once

#include "ui/dialog.h"

#include <string>

namespace tarvik {

class CAboutDlg : public dialog::CDialog {
public:
    explicit CAboutDlg(dialog::CDialogBackend& backend);
};

class CCommandLineHelpDlg : public dialog::CDialog {
public:
    explicit CCommandLineHelpDlg(dialog::CDialogBackend& backend);

    dialog::CEdit m_helpEdit;
    // Lines separated by "\r\n"; set before DoModal.
    std::string m_helpText;
    dialog::CFont m_helpFont;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(dialog::CDataExchange& dx) override;
    void OnDestroy() override;

private:
    void OnHelpEditFocus();
};

} // namespace tarvik

// The About box and the dialog that shows the command-line help.
#pragma once

#include "platform/dialog/dialog.h"

#include <string>

namespace tarvik {

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CDialogBackend& backend);
};

class CCommandLineHelpDlg : public CDialog {
public:
    explicit CCommandLineHelpDlg(CDialogBackend& backend);

    CEdit m_helpEdit;
    // Lines separated by "\r\n"; set before DoModal.
    std::string m_helpText;
    CFont m_helpFont;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnDestroy() override;

private:
    void OnHelpEditFocus();
};

} // namespace tarvik

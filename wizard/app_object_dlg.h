// The second page for an Automation object: the parts of its ProgID.
#pragma once

#include "ui/dialog.h"

#include <string>

namespace tarvik {

class CTarvikApp;

class CAppObjectDlg : public dialog::CDialog {
public:
    CAppObjectDlg(CTarvikApp& app, dialog::CDialogBackend& backend);

    std::string m_appName;
    std::string m_objName;
    std::string m_objVersion;

protected:
    void DoDataExchange(dialog::CDataExchange& dx) override;

private:
    void OnGenerate();

    CTarvikApp& m_app;
};

} // namespace tarvik

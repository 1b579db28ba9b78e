// The wizard's first page: the kind of source, the module name and the string-procedures
// choice; "Next" records them and opens the second page.
#pragma once

#include "ui/dialog.h"

#include <cstdint>
#include <string>

namespace tarvik {

class CTarvikApp;

class CSourceDlg : public dialog::CDialog {
public:
    CSourceDlg(CTarvikApp& app, dialog::CDialogBackend& backend);

    dialog::CButton m_genProcsCheck;
    dialog::CButton m_fortran2003Check;
    std::string m_moduleName;
    std::int32_t m_sourceKind = 0;
    int m_hIcon;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(dialog::CDataExchange& dx) override;
    void OnSysCommand(unsigned command) override;

private:
    void OnSourceChosen(std::int32_t kind);
    void OnNext();
    void RecordChoices();
    void RunNextPage();

    CTarvikApp& m_app;
};

// The TVENCAPTYPE value of a source kind 0 to 4.
const char* EncapsulationOfSourceKind(std::int32_t kind);

} // namespace tarvik

// The second page for the file-based sources: the type library or DLL, chosen from the
// registered libraries, typed, or found with the open-file dialog; its components; and
// "Generate".
#pragma once

#include "ui/dialog.h"

#include <cstdint>
#include <string>

namespace tarvik {

class CTarvikApp;

class CTypeLibraryDlg : public dialog::CDialog {
public:
    CTypeLibraryDlg(CTarvikApp& app, dialog::CDialogBackend& backend);
    ~CTypeLibraryDlg() override;

    // The load kind for the dictionary's TVENCAPTYPE; dllFlag, when given, tells whether
    // the source is a DLL.
    std::int32_t GetLoadKind(int* dllFlag = nullptr) const;

    dialog::CButton m_selectAllButton;
    dialog::CComboBox m_libraryCombo;
    dialog::CListBox m_componentList;
    std::string m_fileName;
    std::int32_t m_loadKind = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(dialog::CDataExchange& dx) override;
    void OnDestroy() override;

private:
    void AddRegisteredLibraries();
    void AddLibraryItem(const std::string& text, std::size_t pathLength, int& greatestWidth);
    void OnBrowse();
    void OnShow();
    void OnSelectAll();
    void OnGenerate();
    void ResetComponents();
    void EmptyComponentList();
    void CutToSelectedPath();
    void FillComponentList();
    void KeepSelectedComponents();

    CTarvikApp& m_app;
};

// The kind name of a component's TYPEKIND in the component list; empty for kinds that have
// none.
std::string ComponentKindName(unsigned typeKind);

} // namespace tarvik

#include "wizard/source_dlg.h"

#include "app/tarvik_app.h"
#include "resources/dialogs.h"
#include "wizard/about_dlg.h"
#include "wizard/app_object_dlg.h"
#include "wizard/page_message.h"
#include "wizard/type_library_dlg.h"

namespace tarvik {

using namespace tarvik::dialog;

namespace {

struct SourceChoice {
    int radio;
    const char* encapType;
    bool stringProcedures; // whether the check box applies
};

// By source kind, in the order of m_sourceKind.
constexpr SourceChoice kSources[] = {
    {IDC_AUTOMATION_OBJECT, kEncapAppObj, false},
    {IDC_TLB_AUTOMATION, kEncapTlbDisp, false},
    {IDC_TLB_COM, kEncapTlbCom, false},
    {IDC_TLB_DLL, kEncapTlbDll, true},
    {IDC_DLL, kEncapDll, true},
};
constexpr std::int32_t kSourceCount = static_cast<std::int32_t>(std::size(kSources));
// The system uses the low four bits of a system command itself, so they are cleared before
// comparing: 0xF063 becomes 0xF060.
constexpr unsigned kSysCommandMask = 0xFFF0;

} // namespace

// A kind outside the table, such as -1 or 5, gives the Automation object's value.
const char* EncapsulationOfSourceKind(std::int32_t kind) {
    return kind >= 0 && kind < kSourceCount ? kSources[kind].encapType : kEncapAppObj;
}

CSourceDlg::CSourceDlg(CTarvikApp& app, CDialogBackend& backend)
    : CDialog(LoadDialogTemplate(IDD_SOURCE), backend), m_hIcon(IDR_MAINFRAME), m_app(app) {
    // kind is captured by value, because the handlers run long after the loop variable is gone.
    for (std::int32_t kind = 0; kind < kSourceCount; ++kind)
        OnCommand(kSources[kind].radio, Notification::Clicked,
                  [this, kind] { OnSourceChosen(kind); });
    OnCommand(IDC_NEXT, Notification::Clicked, [this] { OnNext(); });
}

void CSourceDlg::DoDataExchange(CDataExchange& dx) {
    DDX_Control(dx, IDC_GEN_PROCS, m_genProcsCheck);
    DDX_Control(dx, IDC_FORTRAN_2003, m_fortran2003Check);
    DDX_Text(dx, IDC_MODULE_NAME, m_moduleName);
}

bool CSourceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const std::string about = LoadStringResource(IDS_ABOUT_MENU);
    if (!about.empty()) {
        AppendSystemMenuSeparator();
        AppendSystemMenuItem(IDM_ABOUTBOX, about);
    }
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    CheckRadioButton(IDC_AUTOMATION_OBJECT, IDC_TLB_DLL, IDC_AUTOMATION_OBJECT);
    m_genProcsCheck->SetCheck(1);
    m_genProcsCheck->EnableWindow(false);
    m_fortran2003Check->SetCheck(m_app.DialectSetting() == OutputDialect::Fortran2003);
    return true;
}

void CSourceDlg::OnSysCommand(unsigned command) {
    if ((command & kSysCommandMask) == IDM_ABOUTBOX) {
        CAboutDlg about(Backend());
        about.DoModal();
    } else {
        CDialog::OnSysCommand(command);
    }
}

void CSourceDlg::OnSourceChosen(std::int32_t kind) {
    m_sourceKind = kind;
    // Changes only whether the box can be clicked; its check mark survives a change of source.
    m_genProcsCheck->EnableWindow(kSources[kind].stringProcedures);
}

void CSourceDlg::OnNext() {
    if (!UpdateData(true))
        return;
    // An empty name skips the check. A rejected one keeps the page open with nothing recorded.
    if (!m_moduleName.empty() && m_app.CheckModuleName(m_moduleName) != 0) {
        ShowPageMessage(*this,
                        "\"" + m_moduleName + "\"" + LoadStringResource(IDS_INVALID_MODULE_NAME));
        return;
    }
    // Must come before the next page, which can start the generation before it returns.
    RecordChoices();
    RunNextPage();
}

void CSourceDlg::RecordChoices() {
    m_app.SetAt(kModName, m_moduleName);
    // The check state counts even while the box is disabled.
    if (m_genProcsCheck->GetCheck())
        m_app.SetAt(kGenProcs, "TRUE");
    else
        m_app.RemoveKey(kGenProcs);
    m_app.SetAt(kEncapType, EncapsulationOfSourceKind(m_sourceKind));
    m_app.SetAt(kFortran, m_fortran2003Check->GetCheck() ? kFortran2003 : kFortran90);
}

void CSourceDlg::RunNextPage() {
    if (m_sourceKind == 0) {
        CAppObjectDlg page(m_app, Backend());
        page.DoModal();
    } else {
        CTypeLibraryDlg page(m_app, Backend());
        page.DoModal();
    }
}

} // namespace tarvik

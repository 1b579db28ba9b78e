#include "wizard/app_object_dlg.h"

#include "app/tarvik_app.h"
#include "resources/dialogs.h"

namespace tarvik {

using namespace tarvik::dialog;

CAppObjectDlg::CAppObjectDlg(CTarvikApp& app, CDialogBackend& backend)
    : CDialog(LoadDialogTemplate(IDD_APP_OBJECT), backend), m_app(app) {
    OnCommand(IDC_GENERATE, Notification::Clicked, [this] { OnGenerate(); });
}

void CAppObjectDlg::DoDataExchange(CDataExchange& dx) {
    DDX_Text(dx, IDC_APP_NAME, m_appName);
    DDX_Text(dx, IDC_OBJ_NAME, m_objName);
    DDX_Text(dx, IDC_OBJ_VERSION, m_objVersion);
}

// The page checks nothing: the driver reports a missing name.
void CAppObjectDlg::OnGenerate() {
    if (!UpdateData(true))
        return;
    // Only an empty application name is replaced by the marker; the other two are stored empty.
    m_app.SetAt(kAppName, m_appName.empty() ? m_app.NotSpecifiedMarker() : m_appName);
    m_app.SetAt(kObjName, m_objName);
    m_app.SetAt(kObjVersion, m_objVersion);
    std::string outputPath;
    // The keys are set first, so that generation works with this page's values.
    m_app.ChooseOutputAndGenerate(outputPath);
    EndDialog(IDOK);
}

} // namespace tarvik

/*
 * Asks for the output file in a save dialog and generates the module into it. The proposed name
 * comes from the module name in the dictionary. A cancelled dialog leaves outputPath untouched and
 * generates nothing.
 */
#include "app/tarvik_app.h"
#include "resources/string_table.h"

namespace tarvik {

namespace {

constexpr char kFortranExtension[] = "f90";

// Restores the cursor on every way out of the generation.
class CWaitCursorScope {
public:
    explicit CWaitCursorScope(CUserInterface& ui) : m_ui(ui) { m_ui.BeginWaitCursor(); }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;
    ~CWaitCursorScope() { m_ui.EndWaitCursor(); }

private:
    CUserInterface& m_ui;
};

} // namespace

void CTarvikApp::ChooseOutputAndGenerate(std::string& outputPath) {
    const std::string moduleName = Lookup(kModName).value_or("");
    dialog::FileDialogRequest request;
    request.defaultExtension = kFortranExtension;
    // A module "shapes" proposes "shapes.f90"; without a module name the proposal is "*.f90".
    request.fileName =
        (moduleName.empty() ? std::string("*") : moduleName) + "." + kFortranExtension;
    request.filter = LoadStringResource(IDS_FORTRAN_FILTER);
    request.title = LoadStringResource(IDS_SOURCE_TITLE);
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    const std::optional<std::string> chosen = m_ui.ChooseSaveFile(request);
    if (!chosen)
        return;
    outputPath = *chosen;
    // The scope must be a named object: an unnamed one would end the wait cursor before Generate
    // starts.
    CWaitCursorScope wait(m_ui);
    Generate(outputPath, 0);
}

} // namespace tarvik

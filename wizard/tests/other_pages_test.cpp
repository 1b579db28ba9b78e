// The application-object page, the About box, the help dialog and the wizard interface's
// choice between dialogs and the terminal.
#include "wizard/tests/wizard_test_support.h"

#include "resources/dialogs.h"
#include "resources/string_table.h"
#include "wizard/about_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarvik;
using namespace tarvik::dialog;

using wizard_test::WizardFixture;

namespace {

// Reaches the application-object page through the whole wizard, so the source page's records are
// in the dictionary as well.
class AppObjectPageTest : public WizardFixture {
protected:
    // The source page's script only clicks "Next"; its default kind 0 is what leads to the
    // application-object page. Both scripts must be registered before RunWizard, which shows the
    // dialogs.
    void RunPage(CScriptedBackend::Script script) {
        m_backend.OnDialog(IDD_SOURCE, [](CDialog& page) { page.UserClick(IDC_NEXT); });
        m_backend.OnDialog(IDD_APP_OBJECT, std::move(script));
        RunWizard();
    }
    std::string Output() const { return m_prefix.Root() + "/obj.f90"; }
};

TEST_F(AppObjectPageTest, ThreeEmptyFieldsReachTheDriverAsTheMarker) {
    // Lets the real driver run, since the message under test comes from there and not from the
    // page.
    m_app.realGenerate = true;
    RunPage([&](CDialog& page) {
        for (int id : {IDC_APP_NAME, IDC_OBJ_NAME, IDC_OBJ_VERSION})
            EXPECT_EQ(page.GetDlgItem(id).GetWindowText(), "");
        // Queued before the click, because the click itself asks for the output file.
        m_backend.saveAnswers.push_back(Output());
        page.UserClick(IDC_GENERATE);
        // The page closes although the driver refuses the input.
        EXPECT_TRUE(page.IsEnded());
    });
    // Only the application name becomes the marker; the other two stay empty.
    EXPECT_EQ(Dict(kAppName), m_app.NotSpecifiedMarker());
    EXPECT_EQ(Dict(kObjName), "");
    EXPECT_EQ(Dict(kObjVersion), "");
    EXPECT_EQ(m_backend.messages,
              std::vector<std::string>{LoadStringResource(IDS_NO_APPLICATION_NAME)})
        << "the driver's message is a message box";
    EXPECT_TRUE(m_terminal.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(Output()));
}

// Without realGenerate the requested output path is just noted in m_app.generated, which shows
// that generation was asked for once with the chosen file.
TEST_F(AppObjectPageTest, NamesAreRecordedAsTyped) {
    RunPage([&](CDialog& page) {
        page.UserType(IDC_APP_NAME, "AppShapes");
        page.UserType(IDC_OBJ_NAME, "Shape");
        m_backend.saveAnswers.push_back(Output());
        page.UserClick(IDC_GENERATE);
    });
    EXPECT_EQ(Dict(kAppName), "AppShapes");
    EXPECT_EQ(Dict(kObjName), "Shape");
    EXPECT_EQ(Dict(kObjVersion), "") << "no version typed";
    EXPECT_EQ(m_app.generated, std::vector<std::string>{Output()});
}

// Typed text must reach the dictionary only through the Generate button, so cancelling after
// typing leaves no trace of it.
TEST_F(AppObjectPageTest, CancelLeavesTheDictionaryAsItWas) {
    // A copy, so that later changes to the dictionary do not alter it.
    const auto before = m_app.m_dictionary;
    m_backend.OnDialog(IDD_SOURCE, [](CDialog& page) { page.UserClick(IDC_NEXT); });
    m_backend.OnDialog(IDD_APP_OBJECT, [](CDialog& page) {
        page.UserType(IDC_APP_NAME, "AppShapes");
        page.UserClick(IDCANCEL);
    });
    RunWizard();
    // A second copy, from which the source page's keys are erased before the comparison.
    auto after = m_app.m_dictionary;
    // The source page's "Next" recorded its own four keys.
    for (const char* key : {kEncapType, kModName, kGenProcs, kFortran})
        after.erase(key);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(m_app.generated.empty());
}

TEST(AboutBoxTest, ShowsNameAndIconAndClosesWithOk) {
    CScriptedBackend backend;
    backend.OnDialog(IDD_ABOUT, [](CDialog& box) {
        const auto& controls = box.Controls();
        // ASSERT, because the lines below index into the list and must not run if it is shorter.
        ASSERT_EQ(controls.size(), 4u);
        EXPECT_EQ(controls[0]->Kind(), ControlKind::Icon);
        EXPECT_EQ(controls[0]->Template().iconResource, IDR_MAINFRAME);
        EXPECT_EQ(controls[1]->GetWindowText(), "Fortran Tarvik");
        EXPECT_TRUE(controls[1]->HasStyle(kStyleNoPrefix));
        EXPECT_TRUE(box.UserClick(IDOK));
    });
    CAboutDlg about(backend);
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(about.Template().title, "About Fortran Tarvik");
}

class HelpDialogTest : public ::testing::Test {
protected:
    CScriptedBackend m_backend;
};

// The dialog must open with the focus on the text and still have nothing selected, which the
// SetFocus handler brings about by moving the caret to 0.
TEST_F(HelpDialogTest, ShowsTheTextReadOnlyInCourierWithNothingSelected) {
    const std::string text = "TARVIK [options] typeinfo-name\r\n  /KIND:COM|AUTO|DLL\r\n";
    m_backend.OnDialog(IDD_COMMAND_LINE_HELP, [&](CDialog& dialog) {
        CControl& edit = dialog.GetDlgItem(IDC_HELP_TEXT);
        EXPECT_EQ(edit.GetWindowText(), text);
        EXPECT_EQ(dialog.GetFocusId(), IDC_HELP_TEXT);
        EXPECT_EQ(edit.GetEditSel(), std::make_pair(0, 0)) << "focus selects nothing";
        EXPECT_EQ(edit.GetFont(), (FontSpec{"Courier", 100}));
        EXPECT_FALSE(dialog.UserType(IDC_HELP_TEXT, "changed")) << "read-only";
        // Takes the focus away so that the next line triggers the handler a second time; the
        // selection must be empty then too, not just on opening.
        dialog.UserFocus(IDOK);
        dialog.UserFocus(IDC_HELP_TEXT); // tabbing back in
        EXPECT_EQ(edit.GetEditSel(), std::make_pair(0, 0));
        dialog.UserClick(IDOK);
    });
    CCommandLineHelpDlg dialog(m_backend);
    dialog.m_helpText = text;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // DoModal has returned, so OnDestroy has already run.
    EXPECT_FALSE(dialog.m_helpFont.Get()) << "the font is deleted with the window";
    // Exactly one font was requested during the dialog's life.
    EXPECT_EQ(m_backend.fonts, (std::vector<FontSpec>{{"Courier", 100}}));
}

TEST_F(HelpDialogTest, EmptyTextAndNoFontStillShow) {
    // Makes the font creation fail, so OnInitDialog skips SetFont.
    m_backend.fontsAvailable = false;
    m_backend.OnDialog(IDD_COMMAND_LINE_HELP, [](CDialog& dialog) {
        EXPECT_EQ(dialog.GetDlgItem(IDC_HELP_TEXT).GetWindowText(), "");
        EXPECT_FALSE(dialog.GetDlgItem(IDC_HELP_TEXT).GetFont()) << "the dialog's font stays";
        // Closing the window without a button counts as cancelling, hence IDCANCEL below.
        dialog.UserClose();
    });
    CCommandLineHelpDlg dialog(m_backend);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(WizardInterfaceTest, HelpGoesToTheDialogOnlyWithoutATerminal) {
    for (bool onTerminal : {true, false}) {
        CScriptedBackend backend;
        wizard_test::CRecordingTerminal terminal;
        CWizardInterface ui(
            terminal, [&] { return std::make_unique<CForwardingBackend>(backend); }, onTerminal);
        ui.ShowHelp("text\r\n");
        EXPECT_EQ(terminal.help.size(), onTerminal ? 1u : 0u);
        EXPECT_EQ(backend.shown.size(), onTerminal ? 0u : 1u);
    }
}

// The factory returns null, which stands for having no display. Although onTerminal is false, help
// and messages must then fall back to the terminal.
TEST(WizardInterfaceTest, WithoutADisplayEverythingGoesToTheTerminal) {
    wizard_test::CRecordingTerminal terminal;
    CWizardInterface ui(
        terminal, [] { return std::unique_ptr<CDialogBackend>(); }, false);
    CTarvikApp app(ui);
    // With no dialogs to show, the wizard reports false instead of running.
    EXPECT_FALSE(ui.RunWizard(app));
    ui.ShowHelp("text\r\n");
    ui.ShowMessage("message");
    EXPECT_EQ(terminal.help, std::vector<std::string>{"text\r\n"});
    EXPECT_EQ(terminal.messages, std::vector<std::string>{"message"});
    // No file can be chosen without a dialog, so the result tests as false.
    EXPECT_FALSE(ui.ChooseSaveFile({}));
}

} // namespace

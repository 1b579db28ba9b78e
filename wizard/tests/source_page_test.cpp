// The source page driven through the dialog seam: its first state, the radio buttons and
// the check box, the module-name check, what "Next" records and opens, the About item.
#include "wizard/tests/wizard_test_support.h"

#include "resources/dialogs.h"
#include "resources/string_table.h"
#include "wizard/source_dlg.h"

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik::dialog;

using wizard_test::As;
using wizard_test::WizardFixture;

namespace {

// The order is that of the source kinds: the position in this list, 0 to 4, is the kind that
// EachSourceSetsKindBoxAndNextPage expects for the button.
constexpr int kRadios[] = {IDC_AUTOMATION_OBJECT, IDC_TLB_AUTOMATION, IDC_TLB_COM, IDC_TLB_DLL,
                           IDC_DLL};

class SourcePageTest : public WizardFixture {
protected:
    // The script is only queued here and runs when RunWizard shows the page, so whatever it
    // captures by reference must still exist then. Checks on the dictionary's final values belong
    // after RunWizard.
    void OnSource(CScriptedBackend::Script script) {
        m_backend.OnDialog(IDD_SOURCE, std::move(script));
    }
};

TEST_F(SourcePageTest, StartsWithAutomationObjectAndADisabledCheckedBox) {
    OnSource([](CDialog& page) {
        // The comparison covers both sides: the first button must be checked and the other four
        // must not be. A failure prints the button's id.
        for (int radio : kRadios)
            EXPECT_EQ(page.IsDlgButtonChecked(radio), radio == IDC_AUTOMATION_OBJECT) << radio;
        EXPECT_EQ(page.GetDlgItem(IDC_GEN_PROCS).GetCheck(), 1);
        EXPECT_FALSE(page.GetDlgItem(IDC_GEN_PROCS).IsWindowEnabled());
        EXPECT_EQ(page.GetDlgItem(IDC_MODULE_NAME).GetWindowText(), "");
        ASSERT_EQ(page.SystemMenu().size(), 2u);
        EXPECT_EQ(page.SystemMenu()[0].command, 0u);
        EXPECT_EQ(page.SystemMenu()[1].command, IDM_ABOUTBOX);
        EXPECT_EQ(page.SystemMenu()[1].text, LoadStringResource(IDS_ABOUT_MENU));
        EXPECT_EQ(page.GetIcon(true), IDR_MAINFRAME);
        EXPECT_EQ(page.GetIcon(false), IDR_MAINFRAME);
        // The click opens the next page modally and comes back here after that page has closed, so
        // the following line already sees the page in its returned state.
        EXPECT_TRUE(page.UserClick(IDC_NEXT));
        EXPECT_FALSE(page.IsEnded()) << "the page stays open after the next page";
        page.UserClick(IDCANCEL);
    });
    RunWizard();
    EXPECT_EQ(m_backend.shown, (std::vector<int>{IDD_SOURCE, IDD_APP_OBJECT}));
    EXPECT_EQ(Dict(kEncapType), "AppObj");
    EXPECT_EQ(Dict(kGenProcs), "TRUE");
    // An empty module name is recorded as an empty value, which Dict tells apart from a key that
    // was not set, shown as "<absent>".
    EXPECT_EQ(Dict(kModName), "");
}

// One row holds a button and all that follows from it. For IDC_TLB_DLL that is kind 3, the value
// "TLBDLL", an enabled check box and the type-library page.
struct SourceCase {
    int radio;
    std::int32_t kind;
    const char* encapType;
    bool boxEnabled;
    int nextPage;
};

TEST_F(SourcePageTest, EachSourceSetsKindBoxAndNextPage) {
    const SourceCase cases[] = {
        {IDC_AUTOMATION_OBJECT, 0, "AppObj", false, IDD_APP_OBJECT},
        {IDC_TLB_AUTOMATION, 1, "TLBDISP", false, IDD_TYPE_LIBRARY},
        {IDC_TLB_COM, 2, "TLBCOM", false, IDD_TYPE_LIBRARY},
        {IDC_TLB_DLL, 3, "TLBDLL", true, IDD_TYPE_LIBRARY},
        {IDC_DLL, 4, "DLL", true, IDD_TYPE_LIBRARY},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.encapType);
        // The list of shown dialogs grows over all runs of one test, so it is emptied before each
        // row.
        m_backend.shown.clear();
        OnSource([&](CDialog& page) {
            // Start from another source so that each click changes something.
            page.UserClick(c.radio == IDC_DLL ? IDC_TLB_COM : IDC_DLL);
            // UserClick returns whether the control took the click; a refused click would make the
            // checks below meaningless, so the script stops there.
            ASSERT_TRUE(page.UserClick(c.radio));
            for (int radio : kRadios)
                EXPECT_EQ(page.IsDlgButtonChecked(radio), radio == c.radio);
            EXPECT_EQ(As<CSourceDlg>(page).m_sourceKind, c.kind);
            EXPECT_EQ(page.GetDlgItem(IDC_GEN_PROCS).IsWindowEnabled(), c.boxEnabled);
            EXPECT_EQ(page.GetDlgItem(IDC_GEN_PROCS).GetCheck(), 1) << "state kept";
            page.UserClick(IDC_NEXT);
        });
        RunWizard();
        EXPECT_EQ(m_backend.shown, (std::vector<int>{IDD_SOURCE, c.nextPage}));
        EXPECT_EQ(Dict(kEncapType), c.encapType);
        // A checked box counts also while disabled.
        EXPECT_EQ(Dict(kGenProcs), "TRUE");
    }
}

TEST_F(SourcePageTest, FortranChoiceIsRecordedAndShownAgain) {
    OnSource([&](CDialog& page) {
        EXPECT_EQ(page.GetDlgItem(IDC_FORTRAN_2003).GetCheck(), 0) << "Fortran 90 by default";
        // Next can be pressed repeatedly on the same page, and each press records the current
        // choices again: first Fortran 90, then Fortran 2003.
        page.UserClick(IDC_NEXT);
        EXPECT_EQ(Dict(kFortran), kFortran90);
        ASSERT_TRUE(page.UserClick(IDC_FORTRAN_2003));
        page.UserClick(IDC_NEXT);
        EXPECT_EQ(Dict(kFortran), kFortran2003);
    });
    RunWizard();
    // A later run of the page starts from the choice saved in the dictionary.
    OnSource([&](CDialog& page) {
        EXPECT_EQ(page.GetDlgItem(IDC_FORTRAN_2003).GetCheck(), 1);
    });
    RunWizard();
}

TEST_F(SourcePageTest, UncheckedBoxRemovesGenProcsAndStaysUncheckedWhenDisabled) {
    // The key is set beforehand so that its absence later proves that Next removes it, and not
    // merely that nothing wrote it.
    m_app.SetAt(kGenProcs, "TRUE");
    OnSource([&](CDialog& page) {
        EXPECT_FALSE(page.UserClick(IDC_GEN_PROCS)) << "disabled at first";
        page.UserClick(IDC_TLB_DLL);
        // The box starts checked, so one click unchecks it. IDC_TLB_DLL had to be chosen first,
        // because the box is disabled for the page's initial source.
        ASSERT_TRUE(page.UserClick(IDC_GEN_PROCS));
        EXPECT_EQ(page.GetDlgItem(IDC_GEN_PROCS).GetCheck(), 0);
        page.UserClick(IDC_NEXT);
        EXPECT_EQ(Dict(kGenProcs), "<absent>");
        EXPECT_EQ(Dict(kEncapType), "TLBDLL");
        // This source disables the box without checking it again, so the second Next must leave
        // the key absent as well.
        page.UserClick(IDC_TLB_AUTOMATION);
        EXPECT_FALSE(page.GetDlgItem(IDC_GEN_PROCS).IsWindowEnabled());
        EXPECT_EQ(page.GetDlgItem(IDC_GEN_PROCS).GetCheck(), 0);
        page.UserClick(IDC_NEXT);
        EXPECT_EQ(Dict(kGenProcs), "<absent>");
        page.UserClick(IDC_DLL);
        EXPECT_TRUE(page.GetDlgItem(IDC_GEN_PROCS).IsWindowEnabled());
    });
    RunWizard();
}

TEST_F(SourcePageTest, RejectedModuleNamesShowTheMessageAndRecordNothing) {
    // The names fail for a leading digit, a leading underscore, a character that is not allowed,
    // and a length of 256, one more than the longest name accepted in the next test.
    const std::string names[] = {"1ABC", "_A", "AB-C", std::string(256, 'A')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 8));
        m_backend.messages.clear();
        m_backend.shown.clear();
        OnSource([&](CDialog& page) {
            page.UserType(IDC_MODULE_NAME, name);
            page.UserClick(IDC_NEXT);
            EXPECT_FALSE(page.IsEnded());
            EXPECT_EQ(page.GetDlgItem(IDC_MODULE_NAME).GetWindowText(), name);
        });
        RunWizard();
        // The next page was not opened: the script pressed Next, but the source page is the only
        // dialog shown.
        EXPECT_EQ(m_backend.shown, std::vector<int>{IDD_SOURCE});
        ASSERT_EQ(m_backend.messages.size(), 1u);
        EXPECT_EQ(m_backend.messages[0], "\"" + name + "\"" +
                                             " is not a valid Fortran module name; see the Names "
                                             "topic in the Programmer's Guide");
        EXPECT_EQ(m_backend.titles[0], kAppTitle);
        // The name is checked before anything is recorded, so even the source, which was valid, is
        // missing. The dictionary is shared by all four rounds, so a key written in an earlier one
        // would show up here too.
        EXPECT_EQ(Dict(kEncapType), "<absent>");
        EXPECT_EQ(Dict(kModName), "<absent>");
    }
}

TEST_F(SourcePageTest, AcceptedModuleNamesAreRecorded) {
    // These are the limits on the accepted side: exactly 255 characters, a dollar sign after the
    // first character, and no name at all.
    for (const std::string& name : {std::string(255, 'A'), std::string("A1$B"), std::string()}) {
        OnSource([&](CDialog& page) {
            page.UserType(IDC_MODULE_NAME, name);
            page.UserClick(IDC_NEXT);
        });
        RunWizard();
        EXPECT_TRUE(m_backend.messages.empty());
        EXPECT_EQ(Dict(kModName), name);
    }
}

TEST_F(SourcePageTest, ChoicesSurviveTheNextPage) {
    OnSource([&](CDialog& page) {
        page.UserClick(IDC_TLB_COM);
        page.UserType(IDC_MODULE_NAME, "FIRST");
        page.UserClick(IDC_NEXT);
        EXPECT_TRUE(page.IsDlgButtonChecked(IDC_TLB_COM));
        EXPECT_EQ(page.GetDlgItem(IDC_MODULE_NAME).GetWindowText(), "FIRST");
        // The page is still the same one, so the second Next records over the first: SECOND
        // replaces FIRST, while the source stays as it was.
        page.UserType(IDC_MODULE_NAME, "SECOND");
        page.UserClick(IDC_NEXT);
    });
    RunWizard();
    EXPECT_EQ(m_backend.shown, (std::vector<int>{IDD_SOURCE, IDD_TYPE_LIBRARY, IDD_TYPE_LIBRARY}));
    EXPECT_EQ(Dict(kModName), "SECOND");
    EXPECT_EQ(Dict(kEncapType), "TLBCOM");
}

TEST_F(SourcePageTest, AboutItemOpensTheAboutBoxAndOtherCommandsDoNot) {
    OnSource([](CDialog& page) {
        page.UserSystemCommand(IDM_ABOUTBOX);
        // The About command is recognised after its lowest bits are masked off, so this value
        // opens the box a second time. The next command, 0x20, opens nothing, which leaves two
        // About boxes in the list below.
        page.UserSystemCommand(IDM_ABOUTBOX | 0x3); // low bits are the system's own
        page.UserSystemCommand(0x20);
        EXPECT_FALSE(page.IsEnded());
        page.UserSystemCommand(0xF060); // the close item
        EXPECT_TRUE(page.IsEnded());
    });
    RunWizard();
    EXPECT_EQ(m_backend.shown, (std::vector<int>{IDD_SOURCE, IDD_ABOUT, IDD_ABOUT}));
}

TEST_F(SourcePageTest, ExitEndsTheWizardWithoutGenerating) {
    OnSource([](CDialog& page) { EXPECT_TRUE(page.UserClick(IDCANCEL)); });
    RunWizard();
    EXPECT_EQ(m_backend.shown, std::vector<int>{IDD_SOURCE});
    EXPECT_TRUE(m_app.generated.empty());
    // Choices are recorded by Next, so leaving with Cancel keeps the dictionary as it was.
    EXPECT_EQ(Dict(kEncapType), "<absent>");
}

} // namespace

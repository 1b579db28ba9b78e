// The dialog seam itself: automatic radio groups, sorted boxes, the combo box's selection
// and edit field, user input on disabled controls, data exchange, and file filters.
#include "ui/dialog.h"
#include "ui/dialog_filter.h"
#include "ui/tests/scripted_backend.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvik::dialog;

namespace {

// Ids run on from 10, so kR2 is 11 and kButton is 17; the test for an unknown id uses 999, well
// clear of them.
enum : int { kR1 = 10, kR2, kR3, kR4, kEdit, kCombo, kList, kButton };

DialogTemplate TestTemplate() {
    using K = ControlKind;
    DialogTemplate t{1, "Test", 100, 100, "MS Sans Serif", 8, {}};
    // The 1 is the template id under which Run queues its scripts; the two have to match or the
    // dialog would open without a script.
    t.controls = {
        {K::RadioButton, kR1, "One", {}, kStyleGroup},
        {K::RadioButton, kR2, "Two", {}},
        {K::RadioButton, kR3, "Three", {}, kStyleGroup},
        {K::RadioButton, kR4, "Four", {}},
        {K::Edit, kEdit, "initial", {}},
        {K::ComboBox, kCombo, "", {}, kStyleDropDown | kStyleSorted},
        {K::ListBox, kList, "", {}, kStyleMultipleSelection | kStyleNotify},
        {K::PushButton, kButton, "Press", {}, kStyleDisabled},
        {K::PushButton, IDOK, "OK", {}},
    };
    return t;
}

// Collects the notifications its handlers receive, in order, so a test can compare them with what
// the user did. The combo box reports four kinds; the list box reports only selection changes.
class CTestDialog : public CDialog {
public:
    explicit CTestDialog(CDialogBackend& backend) : CDialog(TestTemplate(), backend) {
        for (Notification n : {Notification::SelChange, Notification::EditChange,
                               Notification::EditUpdate, Notification::Clicked})
            OnCommand(kCombo, n, [this, n] { events.push_back(n); });
        OnCommand(kList, Notification::SelChange,
                  [this] { events.push_back(Notification::SelChange); });
    }
    // Serves both directions: the dialog loads the controls from the members when it opens and
    // saves them back on OK.
    void DoDataExchange(CDataExchange& dx) override {
        DDX_Control(dx, kCombo, m_combo);
        DDX_Text(dx, kEdit, m_text);
    }

    CComboBox m_combo;
    // Differs from the template's "initial", so a test can tell that the member's text reached the
    // control.
    std::string m_text = "from member";
    std::vector<Notification> events;
};

class DialogSeamTest : public ::testing::Test {
protected:
    // The script has to be queued first, because DoModal plays it and returns only when the dialog
    // has ended. Expectations inside a script see the live controls; those after Run see what is
    // left.
    void Run(CScriptedBackend::Script script) {
        m_backend.OnDialog(1, std::move(script));
        m_result = m_dialog.DoModal();
    }
    // Declared before m_dialog, which is built with a reference to it and is destroyed first.
    CScriptedBackend m_backend;
    CTestDialog m_dialog{m_backend};
    int m_result = 0;
};

// kStyleGroup on kR1 and kR3 splits the four buttons into the pairs One/Two and Three/Four. After
// the clicks on kR1, kR3 and kR2 the first pair holds kR2 and the second kR3; kR4 then clears kR3
// and leaves kR2 alone.
TEST_F(DialogSeamTest, RadioButtonsUncheckOnlyTheirOwnGroup) {
    Run([](CDialog& d) {
        d.UserClick(kR1);
        d.UserClick(kR3);
        d.UserClick(kR2);
        EXPECT_FALSE(d.IsDlgButtonChecked(kR1));
        EXPECT_TRUE(d.IsDlgButtonChecked(kR2));
        EXPECT_TRUE(d.IsDlgButtonChecked(kR3));
        d.UserClick(kR4);
        EXPECT_TRUE(d.IsDlgButtonChecked(kR2));
        EXPECT_FALSE(d.IsDlgButtonChecked(kR3));
        d.UserClick(kR4); // a checked radio button stays checked
        EXPECT_TRUE(d.IsDlgButtonChecked(kR4));
    });
}

TEST_F(DialogSeamTest, SortedBoxesIgnoreCaseAndKeepTheSelectionOnItsItem) {
    Run([](CDialog& d) {
        CControl& combo = d.GetDlgItem(kCombo);
        combo.AddString("beta");
        combo.SetCurSel(0);
        // "Alpha" goes in front of "beta" although the selection was item 0, so the selection
        // index moves to 1 to stay on "beta"; "gamma" lands behind both at 2.
        EXPECT_EQ(combo.AddString("Alpha"), 0);
        EXPECT_EQ(combo.AddString("gamma"), 2);
        EXPECT_EQ(combo.GetCurSel(), 1);
        EXPECT_EQ(combo.GetWindowText(), "beta");
        CControl& list = d.GetDlgItem(kList);
        list.AddString("b");
        EXPECT_EQ(list.AddString("a"), 1) << "unsorted boxes append";
        // Two items occupy 0 and 1, so 2 is the first index out of range.
        EXPECT_THROW(list.GetItemText(2), std::out_of_range);
    });
}

TEST_F(DialogSeamTest, TypingInTheComboBoxDropsItsSelection) {
    Run([this](CDialog& d) {
        CControl& combo = d.GetDlgItem(kCombo);
        combo.AddString("one");
        combo.AddString("two");
        EXPECT_TRUE(d.UserSelectItem(kCombo, 1));
        EXPECT_EQ(combo.GetWindowText(), "two");
        EXPECT_TRUE(d.UserType(kCombo, "typed"));
        EXPECT_EQ(combo.GetCurSel(), kNoItem);
        EXPECT_EQ(combo.GetWindowText(), "typed");
        // With two items index 2 does not exist; the refused selection must add no event.
        EXPECT_FALSE(d.UserSelectItem(kCombo, 2));
    });
    // AddString leaves no trace here: only the user's selection and typing notify, and typing
    // reports EditUpdate before EditChange.
    EXPECT_EQ(m_dialog.events,
              (std::vector<Notification>{Notification::SelChange, Notification::EditUpdate,
                                         Notification::EditChange}));
}

TEST_F(DialogSeamTest, MultipleSelectionListTogglesAndSelectsRanges) {
    Run([](CDialog& d) {
        CControl& list = d.GetDlgItem(kList);
        for (const char* item : {"a", "b", "c", "d"})
            list.AddString(item);
        d.UserToggleItem(kList, 1);
        d.UserToggleItem(kList, 3);
        // The second toggle of item 1 takes it out again, which leaves item 3 alone.
        d.UserToggleItem(kList, 1);
        EXPECT_EQ(list.GetSelItems(), std::vector<int>{3});
        // The end of the range is cut to the last item: 0 to 99 selects all four.
        list.SelItemRange(true, 0, 99);
        EXPECT_EQ(list.GetSelCount(), 4);
        EXPECT_TRUE(d.UserSetSelection(kList, {true, false, true, false}));
        EXPECT_EQ(list.GetSelItems(), (std::vector<int>{0, 2}));
        list.ResetContent();
        EXPECT_EQ(list.GetCount(), 0);
        list.SelItemRange(true, 0, -1); // an empty list has no range
    });
    // Three toggles and one UserSetSelection make four events; SelItemRange and ResetContent are
    // calls by the program and notify nobody.
    EXPECT_EQ(m_dialog.events.size(), 4u);
}

TEST_F(DialogSeamTest, DisabledControlsAndEndedDialogsIgnoreTheUser) {
    Run([](CDialog& d) {
        EXPECT_FALSE(d.UserClick(kButton));
        d.GetDlgItem(kEdit).EnableWindow(false);
        EXPECT_FALSE(d.UserType(kEdit, "x"));
        EXPECT_FALSE(d.UserFocus(kEdit));
        // An id that no control has is refused with false rather than an exception.
        EXPECT_FALSE(d.UserClick(999));
        EXPECT_TRUE(d.UserClick(IDOK));
        EXPECT_FALSE(d.UserClick(kR1)) << "ended";
    });
    EXPECT_EQ(m_result, IDOK);
}

TEST_F(DialogSeamTest, DataExchangeRunsBothWaysAndBindsControls) {
    Run([this](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(kEdit).GetWindowText(), "from member");
        EXPECT_EQ(m_dialog.m_combo->Id(), kCombo);
        d.UserType(kEdit, "from control");
        // Typing changes only the control; the member keeps its old text until OK runs the
        // exchange in the saving direction.
        EXPECT_EQ(m_dialog.m_text, "from member");
        d.UserClick(IDOK); // OnOK saves
    });
    EXPECT_EQ(m_dialog.m_text, "from control");
    // Controls live only during a run. Afterwards the bound member refuses use with a logic_error,
    // and a lookup by id throws out_of_range.
    EXPECT_THROW(m_dialog.m_combo->GetCount(), std::logic_error) << "the window is gone";
    EXPECT_THROW(m_dialog.GetDlgItem(kEdit), std::out_of_range);
}

// Runs one dialog object twice: the string added and the button checked in the first run must not
// show up in the second.
TEST_F(DialogSeamTest, EachRunStartsFromTheTemplate) {
    Run([](CDialog& d) {
        d.GetDlgItem(kCombo).AddString("left over");
        d.UserClick(kR2);
    });
    EXPECT_EQ(m_result, IDCANCEL) << "closed by the script's end";
    Run([](CDialog& d) {
        EXPECT_EQ(d.GetDlgItem(kCombo).GetCount(), 0);
        EXPECT_FALSE(d.IsDlgButtonChecked(kR2));
    });
}

TEST_F(DialogSeamTest, AnExceptionDuringTheRunClosesTheDialog) {
    EXPECT_THROW(Run([](CDialog&) { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_FALSE(m_dialog.IsWindowCreated());
    // The same object has to be usable again after a script threw, with a normal result.
    Run([](CDialog& d) { EXPECT_TRUE(d.UserClick(IDOK)); });
    EXPECT_EQ(m_result, IDOK);
}

// A pattern list already in the description is replaced, not doubled, with spaces for semicolons;
// a description without one gets its patterns appended, as in "Text (*.txt)". The pattern *.*
// turns into a plain *.
TEST(FileFilterTest, ParsesPairsAndMakesNameFilters) {
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"FortranFiles (*.f90) | *.f90 ||", {"FortranFiles (*.f90)"}},
        {"Dynamic link libraries (*.dll) |*.dll| Type libraries (*.tlb;*.olb) |*.tlb;*.olb||",
         {"Dynamic link libraries (*.dll)", "Type libraries (*.tlb *.olb)"}},
        {"Type libraries (*.tlb;*.olb;*.ocx;*.exe;*.dll) |*.tlb;*.olb;*.ocx;*.exe;*.dll| All "
         "Files (*.*) |*.*||",
         {"Type libraries (*.tlb *.olb *.ocx *.exe *.dll)", "All Files (*)"}},
        {"Text|*.txt", {"Text (*.txt)"}}, // no end marker
        {"Lonely|", {}},                  // a description without patterns
        {"||Hidden|*.h||", {}},           // the list ends at the first empty description
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameFilters(c.text), c.names) << c.text;
    // Blanks around the description and around each pattern are trimmed.
    const auto filters = ParseFileFilter(" A | *.a ; *.b |");
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].description, "A");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.a", "*.b"}));
}

} // namespace

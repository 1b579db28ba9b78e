// The type-library page driven through the dialog seam: registered libraries in the combo
// box, "Browse...", "Show", "Select All", the reset on a changed name, "Generate" with its
// pruning of the component catalogue, and the output-file step.
#include "wizard/tests/wizard_test_support.h"

#include "resources/dialogs.h"
#include "resources/string_table.h"
#include "wizard/type_library_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace tarvik;
using namespace tarvik::dialog;

using wizard_test::As;
using wizard_test::FixtureLibrary;
using wizard_test::WizardFixture;

namespace {

// The first two libraries are registered with files that exist, the third with a file that does
// not, so it must not be offered.
constexpr char kLibA[] = "{5C1E0000-7A11-4B00-9000-00000000B001}";
constexpr char kLibB[] = "{5C1E0000-7A11-4B00-9000-00000000B002}";
constexpr char kLibMissing[] = "{5C1E0000-7A11-4B00-9000-00000000B003}";

// Builds two sections in the format of Wine's system.reg: the version key with the description as
// its default value, and its 0\win32 subkey with the path. Backslashes are doubled in that file,
// so windowsPath must arrive already doubled.
std::string RegisteredLibrary(const char* guid, const char* version, const char* description,
                              const char* windowsPath) {
    // The key is left without its closing bracket because the second section extends it. Four
    // backslashes in the source give two in the file, as in [Software\\Classes\\Typelib.
    const std::string key =
        std::string("[Software\\\\Classes\\\\Typelib\\\\") + guid + "\\\\" + version;
    return key + "] 1700000000\n@=\"" + description + "\"\n\n" + key +
           "\\\\0\\\\win32] 1700000000\n@=\"" + windowsPath + "\"\n\n";
}

// tolower is undefined for negative values, hence the casts for characters above 127. Names that
// differ only in case, such as Shape and SHAPE, count as equal here.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<std::string> ItemTexts(const CControl& control) {
    std::vector<std::string> texts;
    for (const ListItem& item : control.Items())
        texts.push_back(item.text);
    return texts;
}

class TypeLibraryPageTest : public WizardFixture {
protected:
    // The wizard with the source chosen; the type-library page plays the script.
    void RunPage(int sourceRadio, CScriptedBackend::Script script,
                 const std::string& moduleName = "") {
        // The values are copied because the script runs later, inside RunWizard. The click on Next
        // at its end opens the type-library page, so the second script is played while this one is
        // still running.
        m_backend.OnDialog(IDD_SOURCE, [=](CDialog& page) {
            page.UserClick(sourceRadio);
            page.UserType(IDC_MODULE_NAME, moduleName);
            page.UserClick(IDC_NEXT);
        });
        m_backend.OnDialog(IDD_TYPE_LIBRARY, std::move(script));
        RunWizard();
    }

    // "Show" for the fixture library, typed.
    static void ShowFixture(CDialog& page) {
        // The name must come before Show, since changing it afterwards empties the list again.
        page.UserType(IDC_LIBRARY, FixtureLibrary());
        page.UserClick(IDC_SHOW);
    }

    // What the list should hold for the catalogue: kind name, blank, name; sorted.
    std::vector<std::string> ExpectedItems() const {
        // The expectation is built from the catalogue itself. Entries without a name are left out,
        // and the kind and the name are joined by a blank, as in "Enum ShapeKind".
        std::vector<std::string> items;
        for (const auto& [key, entry] : m_app.m_components)
            if (entry->m_name)
                items.push_back(ComponentKindName(entry->m_typeKind) + " " +
                                ToAnsi(entry->m_name.Get()));
        // A stable sort leaves names that are equal apart from case in the order of the catalogue.
        std::stable_sort(items.begin(), items.end(), LessIgnoringCase);
        return items;
    }

    std::string Output() const { return m_prefix.Root() + "/out/shapes.f90"; }

    // Filled by the script while the catalogue is loaded and compared after the run, when the
    // page's destructor has already emptied the catalogue.
    std::set<std::string> m_expectedKeys;
};

TEST_F(TypeLibraryPageTest, OffersRegisteredLibrariesWhoseFileExists) {
#ifdef _WIN32
    GTEST_SKIP() << "libraries registered in the test's Wine prefix files; Windows reads its own registry";
#endif
    const std::string a = m_prefix.MakeDriveFile("Lib/a.tlb");
    const std::string b = m_prefix.MakeDriveFile("Lib/b.tlb");
    // The libraries are written in the order B, A and expected as A, B, so the test also covers
    // sorting. The last section has a key that is not a GUID and must be skipped.
    m_prefix.WriteSystemReg(RegisteredLibrary(kLibB, "1.0", "B Lib", "C:\\\\Lib\\\\b.tlb") +
                            RegisteredLibrary(kLibA, "2.0", "A Lib", "C:\\\\Lib\\\\a.tlb") +
                            RegisteredLibrary(kLibMissing, "1.0", "Gone", "C:\\\\Lib\\\\no.tlb") +
                            "[Software\\\\Classes\\\\Typelib\\\\NotAGuid\\\\1.0] 1700000000\n"
                            "@=\"Not offered\"\n\n");
    // The registry file has to be read again after it was written and before the page fills its
    // combo box.
    m_prefix.Reload();
    RunPage(IDC_TLB_AUTOMATION, [&](CDialog& page) {
        const CControl& combo = page.GetDlgItem(IDC_LIBRARY);
        ASSERT_EQ(ItemTexts(combo), (std::vector<std::string>{a + " (A Lib)", b + " (B Lib)"}));
        // The item data is the length of the path within the text. Cutting "path (A Lib)" to that
        // length gives back the bare path, which is what Generate must record.
        EXPECT_EQ(std::any_cast<std::size_t>(combo.GetItemData(0)), a.size());
        EXPECT_EQ(std::any_cast<std::size_t>(combo.GetItemData(1)), b.size());
        EXPECT_EQ(combo.GetCurSel(), 0);
        EXPECT_EQ(combo.GetWindowText(), a + " (A Lib)");
        // The 8 is the length of " (A Lib)": a blank, two brackets and five characters. For a path
        // of 30 characters the longest text has 38, and the extent is 39 character widths, one to
        // spare.
        const int longest = static_cast<int>(std::max(a.size() + 8, b.size() + 8));
        EXPECT_EQ(combo.GetHorizontalExtent(), (longest + 1) * m_backend.kCharWidth);
        EXPECT_FALSE(page.GetDlgItem(IDC_COMPONENTS).IsWindowEnabled());
        EXPECT_FALSE(page.GetDlgItem(IDC_SELECT_ALL).IsWindowEnabled());
        // The answer is queued before the click, because the save dialog is asked for while
        // Generate is being handled.
        m_backend.saveAnswers.push_back(Output());
        page.UserClick(IDC_GENERATE);
    });
    EXPECT_EQ(Dict(kFilName), a) << "the description is cut off";
    EXPECT_EQ(m_app.generated, std::vector<std::string>{Output()});
}

TEST_F(TypeLibraryPageTest, ShowListsKindNamesAndNamesAndEnablesTheList) {
    RunPage(IDC_TLB_AUTOMATION, [&](CDialog& page) {
        ShowFixture(page);
        EXPECT_TRUE(m_backend.messages.empty());
        const CControl& list = page.GetDlgItem(IDC_COMPONENTS);
        EXPECT_TRUE(list.IsWindowEnabled());
        EXPECT_TRUE(page.GetDlgItem(IDC_SELECT_ALL).IsWindowEnabled());
        EXPECT_EQ(list.GetSelCount(), 0);
        EXPECT_EQ(ItemTexts(list), ExpectedItems());
        const std::vector<std::string> texts = ItemTexts(list);
        for (const char* expected : {"Enum ShapeKind", "Dispinterface ShapeEvents"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
        // Each row carries the key of its catalogue entry, so a sorted row can be traced back to
        // its component without parsing the text.
        for (int i = 0; i < list.GetCount(); ++i)
            EXPECT_TRUE(
                m_app.m_components.Contains(std::any_cast<std::string>(list.GetItemData(i))));
        EXPECT_EQ(As<CTypeLibraryDlg>(page).m_loadKind, TKIND_DISPATCH);
    });
}

TEST_F(TypeLibraryPageTest, ShowOfAFileThatIsNoLibraryKeepsTheListEmpty) {
    // The file exists, so the message below comes from its contents and not from a missing path.
    const std::string bogus = m_prefix.WriteFile("bogus.tlb", "not a type library");
    RunPage(IDC_TLB_COM, [&](CDialog& page) {
        page.UserType(IDC_LIBRARY, bogus);
        page.UserClick(IDC_SHOW);
        ASSERT_EQ(m_backend.messages.size(), 1u);
        EXPECT_EQ(m_backend.messages[0], bogus + " cannot be opened, or is not a Type Library");
        EXPECT_EQ(page.GetDlgItem(IDC_COMPONENTS).GetCount(), 0);
        EXPECT_FALSE(page.GetDlgItem(IDC_COMPONENTS).IsWindowEnabled());
        EXPECT_FALSE(page.IsEnded());
    });
}

TEST_F(TypeLibraryPageTest, ChangingTheNameAfterShowResetsTheComponents) {
    RunPage(IDC_TLB_AUTOMATION, [&](CDialog& page) {
        ShowFixture(page);
        ASSERT_GT(page.GetDlgItem(IDC_COMPONENTS).GetCount(), 0);
        // One more character is enough: the list belongs to the exact name it was loaded for, so
        // the rows, both controls and both catalogues are reset.
        page.UserType(IDC_LIBRARY, FixtureLibrary() + "x");
        EXPECT_EQ(page.GetDlgItem(IDC_COMPONENTS).GetCount(), 0);
        EXPECT_FALSE(page.GetDlgItem(IDC_COMPONENTS).IsWindowEnabled());
        EXPECT_FALSE(page.GetDlgItem(IDC_SELECT_ALL).IsWindowEnabled());
        EXPECT_TRUE(m_app.m_components.empty());
        EXPECT_TRUE(m_app.m_coclasses.empty());
        // A click on the emptied, disabled list must be refused.
        EXPECT_FALSE(page.UserToggleItem(IDC_COMPONENTS, 0));
    });
}

TEST_F(TypeLibraryPageTest, GenerateKeepsExactlyTheSelectedComponents) {
    RunPage(IDC_TLB_AUTOMATION, [&](CDialog& page) {
        ShowFixture(page);
        const CControl& list = page.GetDlgItem(IDC_COMPONENTS);
        ASSERT_GE(list.GetCount(), 3);
        // The clicks on 0, 2, 1 and 1 leave rows 0 and 2 selected, and just their two keys may
        // remain in the catalogue.
        EXPECT_TRUE(page.UserToggleItem(IDC_COMPONENTS, 0));
        EXPECT_TRUE(page.UserToggleItem(IDC_COMPONENTS, 2));
        EXPECT_TRUE(page.UserToggleItem(IDC_COMPONENTS, 1));
        EXPECT_TRUE(page.UserToggleItem(IDC_COMPONENTS, 1)); // a second click deselects
        // Counted before Generate and compared inside the script, because the coclasses are also
        // cleared when the page is destroyed.
        const std::size_t coclasses = m_app.m_coclasses.size();
        m_expectedKeys = {std::any_cast<std::string>(list.GetItemData(0)),
                          std::any_cast<std::string>(list.GetItemData(2))};
        m_backend.saveAnswers.push_back(Output());
        page.UserClick(IDC_GENERATE);
        EXPECT_TRUE(page.IsEnded());
        EXPECT_EQ(m_app.m_coclasses.size(), coclasses) << "coclasses are never pruned";
    });
    // componentKeys is the recording application's copy of the keys, so it can still be read after
    // the catalogue is empty.
    EXPECT_EQ(m_app.componentKeys, m_expectedKeys);
    EXPECT_TRUE(m_app.m_components.empty()) << "the page's destructor clears the catalogues";
}

TEST_F(TypeLibraryPageTest, GenerateWithNothingOrAllSelectedKeepsEveryComponent) {
    // An empty selection means the whole library, so both rounds must end with the same set of
    // keys as the catalogue held after Show.
    for (bool selectAll : {false, true}) {
        RunPage(IDC_TLB_AUTOMATION, [&](CDialog& page) {
            ShowFixture(page);
            // Both rounds use one fixture, so the keys of the first must not remain for the
            // second.
            m_expectedKeys.clear();
            for (const auto& [key, entry] : m_app.m_components)
                m_expectedKeys.insert(key);
            if (selectAll) {
                page.UserClick(IDC_SELECT_ALL);
                EXPECT_EQ(page.GetDlgItem(IDC_COMPONENTS).GetSelCount(),
                          page.GetDlgItem(IDC_COMPONENTS).GetCount());
            }
            m_backend.saveAnswers.push_back(Output());
            page.UserClick(IDC_GENERATE);
        });
        EXPECT_EQ(m_app.componentKeys, m_expectedKeys) << selectAll;
    }
}

TEST_F(TypeLibraryPageTest, GenerateWithoutShowListsTheLibraryAndAsksForTheOutput) {
    RunPage(
        IDC_TLB_AUTOMATION,
        [&](CDialog& page) {
            // Show is not pressed, so Generate has to load the library itself; the keys checked
            // below prove that it did.
            page.UserType(IDC_LIBRARY, FixtureLibrary());
            m_backend.saveAnswers.push_back(Output());
            page.UserClick(IDC_GENERATE);
        },
        "SHAPES");
    EXPECT_EQ(Dict(kFilName), FixtureLibrary());
    EXPECT_FALSE(m_app.componentKeys.empty());
    ASSERT_EQ(m_backend.saveRequests.size(), 1u);
    const FileDialogRequest& save = m_backend.saveRequests[0];
    // The proposed file name is the module name typed on the source page plus the extension.
    // Without a module name it is the pattern "*.f90", as the next test shows.
    EXPECT_EQ(save.fileName, "SHAPES.f90");
    EXPECT_EQ(save.defaultExtension, "f90");
    EXPECT_EQ(save.filter, "FortranFiles (*.f90) | *.f90 ||");
    EXPECT_EQ(save.title, "Specify the source file name");
    EXPECT_TRUE(save.overwritePrompt);
    EXPECT_TRUE(save.hideReadOnly);
    EXPECT_EQ(m_app.waitDepthAtGenerate, 1) << "the wait cursor is on during Generate";
    // The wait cursor was counted up once during Generate and must be back at zero afterwards.
    EXPECT_EQ(m_backend.waitDepth, 0);
}

TEST_F(TypeLibraryPageTest, CancelledOutputDialogGeneratesNothing) {
    RunPage(IDC_TLB_COM, [&](CDialog& page) {
        page.UserType(IDC_LIBRARY, FixtureLibrary());
        page.UserClick(IDC_GENERATE); // no answer queued: the save dialog is cancelled
        EXPECT_TRUE(page.IsEnded());
    });
    ASSERT_EQ(m_backend.saveRequests.size(), 1u);
    EXPECT_EQ(m_backend.saveRequests[0].fileName, "*.f90");
    EXPECT_TRUE(m_app.generated.empty());
    // The output file is asked for before the wait cursor is set, so cancelling that dialog leaves
    // the cursor untouched.
    EXPECT_EQ(m_backend.waitCursors, 0);
}

TEST_F(TypeLibraryPageTest, GenerateWithAnEmptyNameRecordsTheMarkerSilently) {
#ifdef _WIN32
    GTEST_SKIP() << "the list starts with the system's registered libraries, not the test prefix's";
#endif
    // An earlier value is put in so that the test sees it replaced by the marker and not just left
    // alone.
    m_app.SetAt(kFilName, "earlier.tlb");
    RunPage(IDC_TLB_COM, [&](CDialog& page) {
        page.UserClick(IDC_GENERATE);
        EXPECT_TRUE(page.IsEnded());
    });
    EXPECT_EQ(Dict(kFilName), m_app.NotSpecifiedMarker());
    EXPECT_TRUE(m_backend.messages.empty());
    EXPECT_TRUE(m_backend.saveRequests.empty());
    EXPECT_TRUE(m_app.generated.empty());
}

TEST_F(TypeLibraryPageTest, GenerateWithAMissingTypedFileShowsMessage1116) {
    const std::string missing = m_prefix.Root() + "/none/lib.tlb";
    RunPage(IDC_TLB_COM, [&](CDialog& page) {
        page.UserType(IDC_LIBRARY, missing);
        // The focus is first moved away from the combo box; otherwise the check after Generate
        // would hold even if the page did not set it.
        page.UserFocus(IDC_SHOW);
        page.UserClick(IDC_GENERATE);
        EXPECT_EQ(page.GetFocusId(), IDC_LIBRARY);
        // The page closes in spite of the message, with the marker recorded in place of a file
        // name and no save dialog shown.
        EXPECT_TRUE(page.IsEnded());
    });
    EXPECT_EQ(m_backend.messages,
              std::vector<std::string>{missing + " cannot be opened, or is not a Type Library"});
    EXPECT_EQ(Dict(kFilName), m_app.NotSpecifiedMarker());
    EXPECT_TRUE(m_backend.saveRequests.empty());
    EXPECT_EQ(m_backend.shown, (std::vector<int>{IDD_SOURCE, IDD_TYPE_LIBRARY}));
}

TEST_F(TypeLibraryPageTest, ResourceNumberAfterAnExistingFilePassesTheCheck) {
    RunPage(IDC_TLB_COM, [&](CDialog& page) {
        // The text is the fixture's path followed by a backslash and the number 1. No file has
        // that full name, so the check must look at the part before the number, while the
        // dictionary keeps the whole text.
        page.UserType(IDC_LIBRARY, FixtureLibrary() + "\\1");
        m_backend.saveAnswers.push_back(Output());
        page.UserClick(IDC_GENERATE);
    });
    EXPECT_TRUE(m_backend.messages.empty());
    EXPECT_EQ(Dict(kFilName), FixtureLibrary() + "\\1");
}

TEST_F(TypeLibraryPageTest, BrowseOffersTheFilterOfTheSource) {
    // The filter is a chain of description and pattern pairs separated by bars and closed by two
    // bars; the title and the default extension change with the source as well.
    struct Case {
        int radio;
        const char* filter;
        const char* title;
        const char* extension;
    } cases[] = {
        {IDC_DLL,
         "Dynamic link libraries (*.dll) |*.dll| Type libraries (*.tlb;*.olb) "
         "|*.tlb;*.olb||",
         "Select a dynamic link library", "dll"},
        {IDC_TLB_DLL,
         "Type libraries (*.tlb;*.olb;*.ocx;*.exe;*.dll) "
         "|*.tlb;*.olb;*.ocx;*.exe;*.dll| All Files (*.*) |*.*||",
         "Select a type library", "tlb"},
    };
    for (const Case& c : cases) {
        m_backend.openRequests.clear();
        // No answer is queued, so the dialog counts as cancelled; the request it received is all
        // that the test needs.
        RunPage(c.radio, [&](CDialog& page) { page.UserClick(IDC_BROWSE); });
        ASSERT_EQ(m_backend.openRequests.size(), 1u);
        const FileDialogRequest& open = m_backend.openRequests[0];
        EXPECT_EQ(open.filter, c.filter);
        EXPECT_EQ(open.title, c.title);
        EXPECT_EQ(open.defaultExtension, c.extension);
        EXPECT_TRUE(open.fileMustExist);
        EXPECT_EQ(open.fileName, "");
    }
}

TEST_F(TypeLibraryPageTest, BrowsedFileBecomesTheSelectedItem) {
#ifdef _WIN32
    GTEST_SKIP() << "the list starts with the system's registered libraries, not the test prefix's";
#endif
    RunPage(IDC_TLB_AUTOMATION, [&](CDialog& page) {
        ShowFixture(page);
        // Cancelling must keep the components that Show has listed. The second Browse, which has
        // an answer, changes the name and therefore empties the list.
        page.UserClick(IDC_BROWSE); // cancelled: nothing changes
        EXPECT_GT(page.GetDlgItem(IDC_COMPONENTS).GetCount(), 0);
        m_backend.openAnswers.push_back(FixtureLibrary("oleauto_values"));
        page.UserClick(IDC_BROWSE);
        const CControl& combo = page.GetDlgItem(IDC_LIBRARY);
        EXPECT_EQ(page.GetDlgItem(IDC_COMPONENTS).GetCount(), 0);
        EXPECT_TRUE(m_app.m_components.empty());
        ASSERT_EQ(combo.GetCount(), 1);
        EXPECT_EQ(combo.GetCurSel(), 0);
        EXPECT_EQ(combo.GetWindowText(), FixtureLibrary("oleauto_values"));
        // A browsed file has no description, so the stored length covers the whole text and
        // nothing is cut off by Generate.
        EXPECT_EQ(std::any_cast<std::size_t>(combo.GetItemData(0)),
                  FixtureLibrary("oleauto_values").size());
        m_backend.saveAnswers.push_back(Output());
        page.UserClick(IDC_GENERATE);
    });
    EXPECT_EQ(Dict(kFilName), FixtureLibrary("oleauto_values"));
}

TEST_F(TypeLibraryPageTest, CancelRecordsNothingAndClearsTheCatalogues) {
    RunPage(IDC_TLB_AUTOMATION, [&](CDialog& page) {
        ShowFixture(page);
        page.UserClick(IDCANCEL);
    });
    // After Cancel the key holds the marker for an unspecified file, although a library had been
    // typed and shown.
    EXPECT_EQ(Dict(kFilName), m_app.NotSpecifiedMarker());
    EXPECT_TRUE(m_app.m_components.empty());
    EXPECT_TRUE(m_app.m_coclasses.empty());
    EXPECT_TRUE(m_app.generated.empty());
}

TEST(GetLoadKindTest, ByEncapsulationType) {
    CScriptedBackend backend;
    wizard_test::CRecordingTerminal ui;
    CTarvikApp app(ui);
    // The page is constructed but not opened: GetLoadKind depends on the dictionary alone, so each
    // row just sets or removes one key.
    CTypeLibraryDlg page(app, backend);
    const struct {
        const char* encap;
        std::int32_t kind;
        // Expected value of the output flag, which is 1 for the source "DLL" alone. TLBDLL loads
        // the same kind, 2, but leaves the flag at 0. The lower-case "dll" gives 0 for both, so
        // the comparison is case-sensitive.
        int dll;
    } cases[] = {{"AppObj", 4, 0}, {"TLBDISP", 4, 0}, {"TLBCOM", 3, 0}, {"TLBDLL", 2, 0},
                 {"DLL", 2, 1},    {"dll", 0, 0},     {nullptr, 0, 0}};
    for (const auto& c : cases) {
        if (c.encap)
            app.SetAt(kEncapType, c.encap);
        else
            app.RemoveKey(kEncapType);
        // The start value 7 is neither of the expected ones, so the check also proves that the
        // flag is written when the source is unknown or absent.
        int dll = 7;
        EXPECT_EQ(page.GetLoadKind(&dll), c.kind) << (c.encap ? c.encap : "absent");
        EXPECT_EQ(dll, c.dll);
        // The pointer is optional, and leaving it out must not change the kind returned.
        EXPECT_EQ(page.GetLoadKind(), c.kind);
    }
}

} // namespace

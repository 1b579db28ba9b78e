// The pages rendered by Qt (the offscreen platform unless QT_QPA_PLATFORM says otherwise):
// every control of each template exists with its text and state, a screenshot of each page,
// and one whole wizard run driven through the widgets, compared with the command line.
#include "app/tarvik_app.h"
#include "app/tests/app_test_support.h"
#include "resources/dialogs.h"
#include "testing/files.h"
#include "testing/wine_prefix.h"
#include "ui/qt/qt_dialog_backend.h"
#include "wizard/about_dlg.h"
#include "wizard/app_object_dlg.h"
#include "wizard/source_dlg.h"
#include "wizard/type_library_dlg.h"
#include "wizard/wizard_interface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>

using namespace tarvik;
using namespace tarvik::dialog;

// Qt's D-Bus connection under X11 keeps a block until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its C name, which is why it is extern "C". A line of the
    // form leak:pattern drops the leaks whose stack passes through a matching module, so leaks in
    // the wizard's own code are still reported.
    return "leak:libdbus-1.so\n";
}

namespace {

using app_test::FixtureLibrary;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Widgets need a living QApplication. Googletest calls SetUp before the first test and TearDown
// after the last one, so all tests in the program share this one application, and a dialog left
// open by one test would be seen by the next.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The last argument 0 keeps a value that is already set, so the platform can be chosen
        // from outside. The call must come before the QApplication constructor, which reads the
        // variable.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    // QApplication takes argc by reference and keeps using argv, so both must live as long as it
    // does. They are members declared before m_app and are therefore destroyed after it.
    int m_argc = 1;
    char m_name[16] = "tarvik_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// The initializer runs before main, so the environment is registered by the time the tests start.
// Googletest owns the object and deletes it.
const auto* const g_qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Messages are kept so that a test can check that none reached the terminal; information and help
// text are dropped.
class CNullTerminal : public CUserInterface {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowInformation(const std::string&) override {}
    void ShowHelp(const std::string&) override {}
    std::vector<std::string> messages;
};

// Steps played from the event loop, also from the nested loops of modal dialogs: each waits
// until its condition holds, then its action runs on its own, so an action that opens a
// modal dialog does not hold up the next step.
class CUiScript {
public:
    // The condition is polled many times and must have no side effects; the action is run once.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> action;
    };

    // The timer fires only while an event loop runs, so a script is constructed just before the
    // call that blocks, DoModal or RunWizard. The 60-second limit counts from here and covers the
    // whole script, not a single step.
    explicit CUiScript(std::deque<Step> steps) : m_steps(std::move(steps)) {
        m_started = std::chrono::steady_clock::now();
        m_timer.setInterval(20);
        // The lambda holds this, and the connection ends with m_timer, which is a member, so no
        // poll can reach a destroyed script.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    // The queue is empty once the last action has been handed to the event loop, and also after a
    // timeout. A true result therefore means success only together with TimedOut() being false.
    bool Finished() const { return m_steps.empty(); }
    bool TimedOut() const { return m_timedOut; }

private:
    // One tick starts at most one step, so with the 20 ms interval four steps take at least 80 ms.
    // The empty queue is tested first, which stops the timer after the last step as well as after
    // a timeout.
    void Poll() {
        if (m_steps.empty()) {
            m_timer.stop();
            return;
        }
        if (std::chrono::steady_clock::now() - m_started > std::chrono::seconds(60)) {
            m_timedOut = true;
            // The remaining steps are dropped so that none of them acts on a dialog that is being
            // closed.
            m_steps.clear();
            // Close whatever is open so that the test ends.
            if (QWidget* modal = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            m_timer.start();
            return;
        }
        // The step stays at the front of the queue, and its condition is tried again at the next
        // tick.
        if (!m_steps.front().ready())
            return;
        // A zero timer posts the action instead of calling it, so Poll returns at once even if the
        // action opens a modal dialog. The action is moved out before pop_front destroys the step
        // that held it.
        QTimer::singleShot(0, std::move(m_steps.front().action));
        m_steps.pop_front();
    }

    std::deque<Step> m_steps;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_started;
    bool m_timedOut = false;
};

// The result is null while another modal window is on top. With a file dialog open over the
// type-library page, ActivePage(IDD_TYPE_LIBRARY) is null, so a step waiting for the page also
// waits until the file dialog has gone.
QWidget* ActivePage(int templateId) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->objectName() == Q(QtPageObjectName(templateId)) && modal->isVisible()
               ? modal
               : nullptr;
}

// Widgets are named after the position of their control in the template, not after its id, so the
// id is first translated to an index. The first control with that id wins; the result is null if
// the id is not in the template or the widget is not of class W.
template <class W = QWidget>
W* ControlWidget(QWidget* page, const DialogTemplate& tmpl, int id) {
    for (std::size_t i = 0; i < tmpl.controls.size(); ++i)
        if (tmpl.controls[i].id == id)
            return page->findChild<W*>(Q(QtControlObjectName(i)));
    return nullptr;
}

// grab() paints the widget into a pixmap, so this works on the offscreen platform too. The name
// comes without its extension: "source" gives source.png. A failed save is reported, but the test
// goes on.
void SaveScreenshot(QWidget* page, const std::string& name) {
    const std::filesystem::path dir = TARVIK_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(page->grab().save(Q((dir / (name + ".png")).string()))) << name;
}

// QPlainTextEdit returns its lines separated by a bare line feed, while the dialog's text can hold
// CR LF pairs, so "a\r\nb" has to become "a\nb" before the two are compared.
QString PlainLines(const std::string& text) {
    return Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Every control of the template is there, inside the page, showing the dialog's state.
void ExpectControlsMatch(QWidget* page, CDialog& dialog) {
    const auto& controls = dialog.Controls();
    // The loop uses one index for the control, its template entry and the widget's name, so the
    // two lists must have the same length before anything else is compared.
    ASSERT_EQ(controls.size(), dialog.Template().controls.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const CControl& control = *controls[i];
        SCOPED_TRACE(control.Template().text + " #" + std::to_string(control.Id()));
        QWidget* widget = page->findChild<QWidget*>(Q(QtControlObjectName(i)));
        // A failed ASSERT returns from this function only: the remaining controls are not
        // compared, but the caller still takes the screenshot and closes the page.
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        // geometry() is in the parent's coordinates, so it can be compared with the page's
        // rectangle for widgets placed directly on the page.
        EXPECT_TRUE(page->rect().contains(widget->geometry())) << "inside the page";
        EXPECT_EQ(widget->isEnabled(), control.IsWindowEnabled());
        const QString text = Q(control.GetWindowText());
        switch (control.Kind()) {
        case ControlKind::GroupBox:
            EXPECT_EQ(qobject_cast<QGroupBox*>(widget)->title(), text);
            break;
        case ControlKind::RadioButton:
        case ControlKind::CheckBox:
        case ControlKind::PushButton: {
            // Radio buttons, check boxes and push buttons share QAbstractButton, so one branch
            // checks the text, the width and the checked state of all three.
            auto* button = qobject_cast<QAbstractButton*>(widget);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), text);
            // The text, without its mnemonic marker, fits beside the indicator.
            const int indicator = button->isCheckable() ? 24 : 6;
            // The marker is removed from a copy, so text stays as it was. A check box whose label
            // is 100 pixels wide must be at least 124 wide, a push button with the same label at
            // least 106.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(QString(text).remove('&')) +
                          indicator,
                      widget->width())
                << "the text fits";
            if (button->isCheckable()) {
                EXPECT_EQ(button->isChecked(), control.GetCheck() != 0);
            }
            // The cast gives null for radio buttons and check boxes, which have no default state
            // to compare.
            if (auto* push = qobject_cast<QPushButton*>(button)) {
                EXPECT_EQ(push->isDefault(), control.HasStyle(kStyleDefaultButton));
            }
            break;
        }
        case ControlKind::Label:
            EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), text);
            // The size hint is the width the label needs for its text, so a label narrower than
            // its hint would cut the text off.
            EXPECT_LE(widget->sizeHint().width(), widget->width()) << "the text fits";
            break;
        case ControlKind::Edit:
            // An edit control is shown by one of two widget classes. The single-line one is tried
            // first, and the multi-line one needs its line ends made equal.
            if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                EXPECT_EQ(line->text(), text);
            } else {
                EXPECT_EQ(qobject_cast<QPlainTextEdit*>(widget)->toPlainText(),
                          PlainLines(control.GetWindowText()));
            }
            break;
        case ControlKind::ComboBox: {
            auto* combo = qobject_cast<QComboBox*>(widget);
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->count(), control.GetCount());
            EXPECT_EQ(combo->currentText(), text);
            break;
        }
        case ControlKind::ListBox: {
            auto* list = qobject_cast<QListWidget*>(widget);
            ASSERT_NE(list, nullptr);
            // This has to be fatal: the loop below uses each row number for both lists, and item()
            // returns null for a row that does not exist.
            ASSERT_EQ(list->count(), control.GetCount());
            for (int row = 0; row < list->count(); ++row) {
                EXPECT_EQ(list->item(row)->text(), Q(control.GetItemText(row)));
                EXPECT_EQ(list->item(row)->isSelected(), control.GetSel(row));
            }
            break;
        }
        case ControlKind::Icon:
            EXPECT_FALSE(qobject_cast<QLabel*>(widget)->pixmap().isNull());
            break;
        }
    }
}

class QtPagesTest : public ::testing::Test {
protected:
    // The body runs after all members are constructed, so the dictionary has its first values
    // before a test sets a key or opens a page.
    QtPagesTest() { m_app.InitDictionary(); }

    // Shows the dialog modally; once it is on the screen, prepare changes it through the
    // seam, then its widgets are compared with it, it is photographed and closed.
    void RenderPage(CDialog& dialog, const std::string& name,
                    std::function<void(CDialog&)> prepare = {}) {
        // The id is copied into the lambdas, which run later, from inside DoModal.
        const int id = dialog.Template().id;
        // The script must exist before DoModal, which does not return until the page closes.
        // Capturing the arguments by reference works because they outlive that call.
        CUiScript script({{[id] { return ActivePage(id) != nullptr; },
                           [&, id] {
                               QWidget* page = ActivePage(id);
                               // The change is made while the page is open, so the comparison
                               // below also shows that changes made through the seam reach the
                               // live widgets.
                               if (prepare)
                                   prepare(dialog);
                               EXPECT_EQ(page->windowTitle(), Q(dialog.Template().title));
                               ExpectControlsMatch(page, dialog);
                               SaveScreenshot(page, name);
                               // This ends the modal loop. Without it DoModal would return only
                               // when the script's time limit rejects the page.
                               dialog.UserClose();
                           }}});
        dialog.DoModal();
        // Finished() is false if the page closed by itself before the step could run; TimedOut()
        // is true if the page did not appear in time.
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(script.TimedOut());
    }

    tarvik::test::TempPrefix m_prefix;
    std::unique_ptr<CDialogBackend> m_backend = MakeQtDialogBackend();
    // The application is constructed from the terminal, so the terminal must be declared first; it
    // is then also destroyed last of the two.
    CNullTerminal m_terminal;
    CTarvikApp m_app{m_terminal};
};

TEST_F(QtPagesTest, SourcePage) {
    CSourceDlg page(m_app, *m_backend);
    RenderPage(page, "source", [](CDialog& dialog) {
        QWidget* widget = ActivePage(IDD_SOURCE);
        // The item is searched on two levels: the actions of the bar are menus, and the actions of
        // those menus are the items.
        auto* menuBar = widget->findChild<QMenuBar*>(QStringLiteral("systemMenu"));
        ASSERT_NE(menuBar, nullptr) << "the About item needs a menu";
        bool about = false;
        for (QAction* menu : menuBar->actions())
            for (QAction* item : menu->menu()->actions())
                about = about || item->text() == QStringLiteral("&About Fortran Tarvik...");
        EXPECT_TRUE(about);
        EXPECT_FALSE(widget->windowIcon().isNull());
        // A name typed through the seam must turn up in the page's line edit, which RenderPage
        // compares next.
        dialog.UserType(IDC_MODULE_NAME, "SHAPES");
    });
}

TEST_F(QtPagesTest, TypeLibraryPageWithComponentsShown) {
    // In a wizard run the source page records this key. Here the type-library page opens alone, so
    // the test sets it before the page is constructed.
    m_app.SetAt(kEncapType, kEncapTlbDisp);
    CTypeLibraryDlg page(m_app, *m_backend);
    RenderPage(page, "type_library", [](CDialog& dialog) {
        dialog.UserType(IDC_LIBRARY, FixtureLibrary());
        dialog.UserClick(IDC_SHOW);
        // Row 1 is toggled next, so there must be two rows. Leaving row 0 unselected lets the
        // comparison see both selection states.
        ASSERT_GE(dialog.GetDlgItem(IDC_COMPONENTS).GetCount(), 2);
        dialog.UserToggleItem(IDC_COMPONENTS, 1);
    });
}

TEST_F(QtPagesTest, ApplicationObjectPage) {
    CAppObjectDlg page(m_app, *m_backend);
    RenderPage(page, "application_object");
}

TEST_F(QtPagesTest, AboutBox) {
    CAboutDlg about(*m_backend);
    RenderPage(about, "about");
}

TEST_F(QtPagesTest, CommandLineHelpInAFixedPitchFont) {
    std::FILE* file = std::fopen(TARVIK_SOURCE_DIR "/resources/TARV_HLP.TXT", "r");
    ASSERT_NE(file, nullptr);
    CCommandLineHelpDlg help(*m_backend);
    // The text is set before RenderPage opens the dialog, and the test closes the file itself once
    // it has been read.
    help.m_helpText = ReadHelpText(file);
    std::fclose(file);
    RenderPage(help, "command_line_help", [](CDialog&) {
        auto* edit = ActivePage(IDD_COMMAND_LINE_HELP)->findChild<QPlainTextEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isReadOnly());
        // QFontInfo describes the font really in use after matching, while QFont would only repeat
        // what was requested.
        EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());
        EXPECT_FALSE(edit->textCursor().hasSelection());
        EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap) << "long lines scroll sideways";
    });
}

TEST_F(QtPagesTest, EscapeOnTheSourcePageEndsTheWizard) {
    CSourceDlg page(m_app, *m_backend);
    // The key goes to the widget itself, so this covers Qt's own handling of Escape and its way
    // back into the dialog's result.
    CUiScript script({{[] { return ActivePage(IDD_SOURCE) != nullptr; },
                       [] { QTest::keyClick(ActivePage(IDD_SOURCE), Qt::Key_Escape); }}});
    EXPECT_EQ(page.DoModal(), IDCANCEL);
    EXPECT_FALSE(script.TimedOut());
}

// A handler that throws must not unwind through Qt's event loop: the page closes and the
// exception comes out of DoModal.
TEST_F(QtPagesTest, ExceptionInAHandlerComesOutOfDoModal) {
    // The page keeps its real template and widgets; the subclass just adds a handler for the
    // Generate button that throws.
    class CThrowingPage : public CAppObjectDlg {
    public:
        CThrowingPage(CTarvikApp& app, CDialogBackend& backend) : CAppObjectDlg(app, backend) {
            OnCommand(IDC_GENERATE, Notification::Clicked,
                      [] { throw std::runtime_error("handler failed"); });
        }
    } page(m_app, *m_backend);
    const DialogTemplate& tmpl = page.Template();
    CUiScript script({{[] { return ActivePage(IDD_APP_OBJECT) != nullptr; },
                       [&] {
                           QTest::mouseClick(
                               ControlWidget(ActivePage(IDD_APP_OBJECT), tmpl, IDC_GENERATE),
                               Qt::LeftButton);
                       }}});
    // The click is delivered by Qt, so the exception starts below the event loop and has to be
    // carried over to the caller of DoModal.
    EXPECT_THROW(page.DoModal(), std::runtime_error);
    EXPECT_FALSE(page.IsWindowCreated());
    // A modal widget left behind would block the pages of the following tests, since they share
    // the application.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The open-file dialog and a message box are Qt's own dialogs, with the string table's
// filters, title and text.
TEST_F(QtPagesTest, BrowseAndMessageBoxAreRealDialogs) {
    // The recorded source decides the filters and the title that Browse uses; this one gives the
    // texts for dynamic link libraries checked at the end.
    m_app.SetAt(kEncapType, kEncapDll);
    CTypeLibraryDlg page(m_app, *m_backend);
    const DialogTemplate& tmpl = page.Template();
    const std::filesystem::path fixture = FixtureLibrary();
    // The path lies in the test's own temporary directory, where nothing creates such a file.
    const std::string missing = m_prefix.Root() + "/missing.tlb";
    QStringList filters;
    // The steps fill these variables while the dialogs are open; they are compared after DoModal,
    // when the dialogs are gone.
    QString title, message, messageTitle;
    CUiScript script({
        {[] { return ActivePage(IDD_TYPE_LIBRARY) != nullptr; },
         [&] {
             // This call does not return until the file dialog closes. The next step is played
             // meanwhile from that dialog's own event loop.
             QTest::mouseClick(ControlWidget(ActivePage(IDD_TYPE_LIBRARY), tmpl, IDC_BROWSE),
                               Qt::LeftButton);
         }},
        {[] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
             filters = dialog->nameFilters();
             title = dialog->windowTitle();
             dialog->setDirectory(Q(fixture.parent_path().string()));
             // fileNameEdit is the object name of the line edit in Qt's own file dialog; a native
             // dialog of the platform has no such child.
             dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                 ->setText(Q(fixture.filename().string()));
             // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
             // the file dialog's own version still runs.
             static_cast<QDialog*>(dialog)->accept();
         }},
        {[] { return ActivePage(IDD_TYPE_LIBRARY) != nullptr; },
         [&] {
             QWidget* widget = ActivePage(IDD_TYPE_LIBRARY);
             auto* combo = ControlWidget<QComboBox>(widget, tmpl, IDC_LIBRARY);
             EXPECT_EQ(combo->currentText(), Q(fixture.string()));
             // The file picked by Browse has become the first item of the combo box and is
             // selected.
             EXPECT_EQ(page.GetDlgItem(IDC_LIBRARY).GetCurSel(), 0);
             // The typed path must replace the browsed one; without the selection it would be
             // inserted into it.
             combo->lineEdit()->selectAll();
             QTest::keyClicks(combo->lineEdit(), Q(missing));
             QTest::mouseClick(ControlWidget(widget, tmpl, IDC_GENERATE), Qt::LeftButton);
         }},
        {[] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             message = box->text();
             messageTitle = box->windowTitle();
             QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
         }},
    });
    EXPECT_EQ(page.DoModal(), IDOK) << "a missing typed file closes the page";
    EXPECT_FALSE(script.TimedOut());
    // The page hands over one string of description and pattern pairs separated by bars. Each pair
    // becomes one Qt filter, and the semicolon in *.tlb;*.olb becomes a space.
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Dynamic link libraries (*.dll)"),
                                    QStringLiteral("Type libraries (*.tlb *.olb)")}));
    EXPECT_EQ(title, QStringLiteral("Select a dynamic link library"));
    EXPECT_EQ(message, Q(missing + " cannot be opened, or is not a Type Library"));
    EXPECT_EQ(messageTitle, QStringLiteral("Fortran Tarvik"));
}

// The whole wizard through its widgets: a type library with Automation information, one
// component, the save dialog answered; the file equals the command line's for that choice.
TEST(QtWizardRunTest, GeneratesWhatTheCommandLineGenerates) {
    tarvik::test::TempPrefix prefix;
    const std::string wizardOutput = prefix.Root() + "/wizard.f90";
    // The first line names the file: the command line writes one of the same name elsewhere.
    const std::string cliOutput = prefix.Root() + "/cli/wizard.f90";
    std::filesystem::create_directories(prefix.Root() + "/cli");
    // Set by the script to the row it really clicked, then written to the component file for the
    // command line.
    std::string chosenItem;

    CNullTerminal terminal;
    CWizardInterface ui(terminal, &MakeQtDialogBackend, false);
    CTarvikApp app(ui);
    app.InitDictionary();
    // The pages are created inside RunWizard, so the test has no page object to ask for its
    // template and loads the templates itself.
    const DialogTemplate& source = LoadDialogTemplate(IDD_SOURCE);
    const DialogTemplate& library = LoadDialogTemplate(IDD_TYPE_LIBRARY);
    // The source page appears twice. This flag is set just before the save dialog is accepted, so
    // the last step waits for the page that comes back after the type-library page.
    bool saved = false;
    CUiScript script({
        {[] { return ActivePage(IDD_SOURCE) != nullptr; },
         [&] {
             QWidget* page = ActivePage(IDD_SOURCE);
             QTest::mouseClick(ControlWidget(page, source, IDC_TLB_AUTOMATION), Qt::LeftButton);
             QTest::keyClicks(ControlWidget(page, source, IDC_MODULE_NAME), "SHAPES");
             QTest::mouseClick(ControlWidget(page, source, IDC_NEXT), Qt::LeftButton);
         }},
        {[] { return ActivePage(IDD_TYPE_LIBRARY) != nullptr; },
         [&] {
             QWidget* page = ActivePage(IDD_TYPE_LIBRARY);
             auto* combo = ControlWidget<QComboBox>(page, library, IDC_LIBRARY);
             QTest::keyClicks(combo->lineEdit(), Q(FixtureLibrary()));
             QTest::mouseClick(ControlWidget(page, library, IDC_SHOW), Qt::LeftButton);
             auto* list = ControlWidget<QListWidget>(page, library, IDC_COMPONENTS);
             // A failed ASSERT leaves only this action. The page then stays open until the
             // script's time limit closes it, and the checks after RunWizard report that.
             ASSERT_TRUE(list->isEnabled());
             const auto found =
                 list->findItems(QStringLiteral("Dispinterface IShape"), Qt::MatchExactly);
             // Either row serves the comparison, because the text of the one taken is recorded.
             QListWidgetItem* item = found.isEmpty() ? list->item(0) : found.first();
             chosenItem = item->text().toStdString();
             // Rows are not widgets of their own. The click goes to the viewport, whose
             // coordinates visualItemRect() uses.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualItemRect(item).center());
             ASSERT_TRUE(item->isSelected());
             QTest::mouseClick(ControlWidget(page, library, IDC_GENERATE), Qt::LeftButton);
         }},
        {[] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
             ASSERT_NE(dialog, nullptr);
             // As a user would: go to the directory, then type the name.
             dialog->setDirectory(Q(prefix.Root()));
             auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
             ASSERT_NE(name, nullptr);
             EXPECT_EQ(name->text(), QStringLiteral("SHAPES.f90")) << "the proposed name";
             // The name is typed without an extension, yet wizard.f90 is expected below, so this
             // also checks that the default extension is added.
             name->setText(QStringLiteral("wizard"));
             saved = true;
             static_cast<QDialog*>(dialog)->accept();
         }},
        {[&] { return saved && ActivePage(IDD_SOURCE) != nullptr; },
         [&] {
             QWidget* page = ActivePage(IDD_SOURCE);
             QTest::mouseClick(ControlWidget(page, source, IDCANCEL), Qt::LeftButton);
         }},
    });
    // RunWizard blocks until the last step has cancelled the source page, so all results of the
    // script are ready when it returns.
    ASSERT_TRUE(ui.RunWizard(app));
    ASSERT_FALSE(script.TimedOut());
    ASSERT_TRUE(script.Finished());
    EXPECT_TRUE(terminal.messages.empty());
    ASSERT_TRUE(std::filesystem::exists(wizardOutput));

    // The same choice on the command line: the component file names the chosen item.
    const std::string components = prefix.WriteFile("components.txt", chosenItem + "\n");
    CNullTerminal cliTerminal;
    CTarvikApp cli(cliTerminal);
    // argv below holds bare pointers into these strings, so they are named variables that live
    // until InitInstance has returned.
    const std::string componentsOption = "/COMPONENTS:" + components;
    const std::string sourceOption = "/SOURCE:" + cliOutput;
    const std::string libraryPath = FixtureLibrary();
    const char* argv[] = {"tarvik",
                          "/KIND:AUTO",
                          "/MODULE:SHAPES",
                          componentsOption.c_str(),
                          sourceOption.c_str(),
                          libraryPath.c_str()};
    cli.InitInstance(static_cast<int>(std::size(argv)), argv);
    EXPECT_TRUE(cliTerminal.messages.empty());
    const std::string generated = test::ReadFile(wizardOutput);
    // Two empty files would also compare equal, so the module name is looked for first.
    EXPECT_NE(generated.find("MODULE SHAPES"), std::string::npos);
    EXPECT_EQ(generated, test::ReadFile(cliOutput));
}

} // namespace

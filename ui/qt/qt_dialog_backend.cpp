/*
 * Shows each CDialog as a fixed-size QDialog holding one widget per control, at the same index as
 * in Controls(). What the user does goes from a Qt signal through User() into the CDialog; the
 * dialog's state comes back through ControlChanged, FocusChanged and FrameChanged, with m_syncing
 * keeping such updates from being taken for new input. An exception from a handler is stored while
 * Qt's event loop runs and rethrown by Run(). The backend keeps the live windows in order of
 * creation, the last being the parent of the next page, message box or file dialog. It makes the
 * QApplication first if the process has none, since fonts and pixmaps depend on it.
 */
#include "ui/qt/qt_dialog_backend.h"

#include "ui/dialog_filter.h"
#include "ui/qt/display_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>

#include <cstdlib>
#include <exception>
#include <vector>

namespace tarvik::dialog {

namespace {

constexpr int kIconSizes[] = {16, 32, 48};
constexpr unsigned kSysCommandClose = 0xF060;

// The dialogs hold text in the locale's 8-bit encoding. The size is passed along so that a NUL
// within the text does not cut it short.
QString Q(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The way back from Qt: characters that the locale's encoding lacks are lost here.
std::string S(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// Edits of several lines separate lines with "\r\n"; Qt's text widgets take "\n".
QString PlainLines(const std::string& text) {
    QString lines = Q(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

// Everything is drawn in proportion to the size: at 32 pixels the corners have a radius of 5.3 and
// the letters a height of 12 pixels. Needs a running QApplication, as any QPixmap does.
QPixmap IconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(size * 2 / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("F90"));
    return pixmap;
}

// Icon resource 1, the application's icon, drawn rather than stored.
QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : kIconSizes)
        icon.addPixmap(IconPixmap(size));
    return icon;
}

// The style hint guides Qt to a similar face when the template's font is not installed.
QFont DialogFont(const DialogTemplate& tmpl) {
    QFont font(Q(tmpl.fontName));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(tmpl.pointSize);
    return font;
}

// The size comes in tenths of a point, so 95 gives 9.5 points.
QFont PointFont(const FontSpec& fontSpec) {
    QFont font(Q(fontSpec.face));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(fontSpec.pointTenths / 10.0);
    return font;
}

// Dialog units: a quarter of the average character width across, an eighth of the
// character height down, the average taken over the 52 letters as Windows does.
struct BaseUnits {
    int x;
    int y;
};

// Dividing by 26 gives twice the average width, and adding 1 before halving rounds it: 390 pixels
// for the 52 letters give 15, then 8, for an average of 7.5.
BaseUnits DialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

// Multiplying before dividing keeps the fraction until the end: with units of 8 by 16, x = 7
// becomes 14 and y = 14 becomes 28. The offset top moves the rectangle down without changing its
// size.
QRect ToPixels(const DialogRect& r, BaseUnits units, int top) {
    return QRect(r.x * units.x / 4, top + r.y * units.y / 8, r.cx * units.x / 4,
                 r.cy * units.y / 8);
}

class CQtDialogWindow;

// The QDialog of one page: the close box and the Escape key go to the page's cancel command.
class CQtPage : public QDialog {
public:
    CQtPage(CQtDialogWindow& window, QWidget* parent) : QDialog(parent), m_window(window) {}
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CQtDialogWindow& m_window;
};

class CQtDialogBackend;

// Ties one CDialog to its page for as long as both are in use: the dialog and the backend are held
// by reference and must outlive this object. The page owns the widgets, so the pointers in
// m_widgets are valid only while m_page lives.
class CQtDialogWindow : public CDialogWindow {
public:
    CQtDialogWindow(CDialog& dialog, CQtDialogBackend& backend, QWidget* parent);
    ~CQtDialogWindow() override;

    void Run() override;
    void ControlChanged(const CControl& control) override;
    void FocusChanged(int id) override;
    void FrameChanged() override;
    void Ended(int result) override;

    void OnReject();
    void OnFocusIn(QObject* watched);
    QDialog* Page() { return m_page.get(); }
    const QFont& Font() const { return m_font; }

private:
    template <class F>
    void User(F action);
    QWidget* MakeWidget(const CControl& control);
    QWidget* MakeEdit(const CControl& control);
    QWidget* MakeComboBox(const CControl& control);
    QWidget* MakeListBox(const CControl& control);
    void Connect(std::size_t index, QWidget* widget);
    void SetBuddies();
    void LayOut();
    void Refresh(std::size_t index);
    void RefreshLineEdit(const CControl& control, QLineEdit* edit);
    void RefreshPlainEdit(const CControl& control, QPlainTextEdit* edit);
    void RefreshComboBox(const CControl& control, QComboBox* combo);
    void RefreshListBox(const CControl& control, QListWidget* list);
    std::size_t IndexOf(const CControl& control) const;
    std::size_t IndexOfWidget(QObject* widget) const;

    CDialog& m_dialog;
    CQtDialogBackend& m_backend;
    // Stands before m_units, which is measured from it; members are initialised in the order of
    // their declaration.
    QFont m_font;
    BaseUnits m_units;
    std::unique_ptr<CQtPage> m_page;
    // Null until FrameChanged() finds system menu items; LayOut() then reserves the bar's height
    // above the controls.
    QMenuBar* m_menuBar = nullptr;
    std::vector<QWidget*> m_widgets; // by template index
    // The first exception from a user action. Once it is set, User() drops further input, and
    // Run() rethrows it.
    std::exception_ptr m_error;
    // True while widgets are being set from the dialog; signals that arrive meanwhile are not the
    // user's.
    bool m_syncing = false;
    // True while the dialog handles a user action, so that RefreshLineEdit() leaves the caret of
    // the focused field alone.
    bool m_inUserInput = false;
};

class CQtDialogBackend : public CDialogBackend {
public:
    CQtDialogBackend();
    ~CQtDialogBackend() override;

    std::unique_ptr<CDialogWindow> CreateDialogWindow(CDialog& dialog) override;
    int MessageBox(const std::string& text, const std::string& title, MessageBoxIcon icon) override;
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
    // Qt stacks override cursors, so each call needs its own EndWaitCursor().
    void BeginWaitCursor() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
    void EndWaitCursor() override { QApplication::restoreOverrideCursor(); }
    int TextExtent(const CControl& control, std::string_view text) override;
    int AverageCharWidth(const CControl& control) override;
    // Nothing to prepare: PointFont() builds the font from the specification wherever it is
    // needed.
    bool CreatePointFont(const FontSpec&) override { return true; }

    void Push(CQtDialogWindow* window) { m_windows.push_back(window); }
    void Pop(CQtDialogWindow* window) { std::erase(m_windows, window); }
    // The window created last, whether or not it is already shown; null leaves the next dialog
    // without a parent.
    QWidget* ActiveWindow() const { return m_windows.empty() ? nullptr : m_windows.back()->Page(); }

private:
    std::optional<std::string> RunFileDialog(const FileDialogRequest& request,
                                             QFileDialog::AcceptMode mode);
    QFont ControlFont(const CControl& control) const;

    // Empty when the process already had an application, which then stays its creator's to
    // destroy.
    std::unique_ptr<QApplication> m_ownApplication;
    std::vector<CQtDialogWindow*> m_windows;
};

// ---- CQtPage ----

void CQtPage::reject() {
    // QDialog::reject() is deliberately not called: the page stays open until the dialog ends
    // itself, which comes back through Ended().
    m_window.OnReject();
}

bool CQtPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        m_window.OnFocusIn(watched);
    // The focus event is only observed; passing on the base class's answer lets the widget handle
    // it as usual.
    return QDialog::eventFilter(watched, event);
}

// ---- CQtDialogWindow ----

CQtDialogWindow::CQtDialogWindow(CDialog& dialog, CQtDialogBackend& backend, QWidget* parent)
    : m_dialog(dialog), m_backend(backend), m_font(DialogFont(dialog.Template())),
      m_units(DialogBaseUnits(m_font)), m_page(std::make_unique<CQtPage>(*this, parent)) {
    m_page->setObjectName(Q(QtPageObjectName(dialog.Template().id)));
    m_page->setWindowTitle(Q(dialog.Template().title));
    m_page->setFont(m_font);
    m_page->setWindowIcon(ApplicationIcon());
    const auto& controls = dialog.Controls();
    // The template's order is kept on creation, because Qt's default Tab order follows it and
    // m_widgets is addressed by the same index.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* widget = MakeWidget(*controls[i]);
        widget->setObjectName(Q(QtControlObjectName(i)));
        widget->setProperty("controlId", controls[i]->Id());
        m_widgets.push_back(widget);
        Connect(i, widget);
    }
    // All widgets are siblings on the page, so a group box created after the controls it frames
    // would cover them and take their clicks.
    for (QWidget* widget : m_widgets)
        if (qobject_cast<QGroupBox*>(widget))
            widget->lower();
    // Needs the complete m_widgets, since a label's buddy is created after the label.
    SetBuddies();
    for (std::size_t i = 0; i < m_widgets.size(); ++i)
        Refresh(i);
    LayOut();
    // Comes last: if the constructor throws earlier, the destructor does not run and could not
    // take the window off the backend's list again.
    m_backend.Push(this);
}

CQtDialogWindow::~CQtDialogWindow() {
    m_backend.Pop(this);
}

// Creates the widget with the properties that follow from the control's style; text, check marks,
// items and selection are filled in by Refresh(). The page is the parent and thereby the owner.
QWidget* CQtDialogWindow::MakeWidget(const CControl& control) {
    QWidget* page = m_page.get();
    switch (control.Kind()) {
    case ControlKind::GroupBox:
        return new QGroupBox(page);
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(page);
        // With Qt's own exclusivity, radio buttons of different groups on the page would clear
        // each other, and setChecked(false) on the checked one would be ignored.
        radio->setAutoExclusive(false); // the dialog keeps the group's state
        return radio;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(page);
    case ControlKind::Label: {
        auto* label = new QLabel(page);
        // Otherwise Qt would guess the format and could render text that looks like HTML as
        // markup.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::Edit:
        return MakeEdit(control);
    case ControlKind::PushButton: {
        auto* button = new QPushButton(page);
        button->setDefault(control.HasStyle(kStyleDefaultButton));
        return button;
    }
    case ControlKind::ComboBox:
        return MakeComboBox(control);
    case ControlKind::ListBox:
        return MakeListBox(control);
    case ControlKind::Icon: {
        auto* label = new QLabel(page);
        label->setPixmap(IconPixmap(32));
        return label;
    }
    }
    // A kind without a case above still gets a widget, so m_widgets keeps one entry per control.
    return new QWidget(page);
}

QWidget* CQtDialogWindow::MakeEdit(const CControl& control) {
    if (!control.HasStyle(kStyleMultiLine)) {
        auto* edit = new QLineEdit(m_page.get());
        edit->setReadOnly(control.HasStyle(kStyleReadOnly));
        return edit;
    }
    auto* edit = new QPlainTextEdit(m_page.get());
    // Has to precede the interaction flags below, because setReadOnly() sets flags of its own; the
    // ones below let the text be selected by keyboard as well as by mouse.
    edit->setReadOnly(control.HasStyle(kStyleReadOnly));
    if (control.HasStyle(kStyleReadOnly))
        edit->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // A field with a horizontal scroll bar keeps long lines whole, and one without wraps them at
    // its width.
    edit->setLineWrapMode(control.HasStyle(kStyleHScrollBar) ? QPlainTextEdit::NoWrap
                                                             : QPlainTextEdit::WidgetWidth);
    edit->setFrameShape(control.HasStyle(kStyleBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
    // Tab goes on to the next control instead of being typed into the text.
    edit->setTabChangesFocus(true);
    return edit;
}

QWidget* CQtDialogWindow::MakeComboBox(const CControl& control) {
    auto* combo = new QComboBox(m_page.get());
    combo->setEditable(control.HasStyle(kStyleDropDown));
    // The dialog owns the list, so pressing Enter in the field must not add an item on Qt's side
    // alone.
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (combo->isEditable()) {
        // Qt's completer would extend what is being typed, and UserType() would receive text the
        // user did not enter.
        combo->setCompleter(nullptr);
        // The field inside the combo box is a widget of its own and needs its own filter;
        // IndexOfWidget() leads from it back to the combo box.
        combo->lineEdit()->installEventFilter(m_page.get());
    }
    return combo;
}

QWidget* CQtDialogWindow::MakeListBox(const CControl& control) {
    auto* list = new QListWidget(m_page.get());
    list->setSelectionMode(control.HasStyle(kStyleMultipleSelection)
                               ? QAbstractItemView::MultiSelection
                               : QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(control.HasStyle(kStyleVScrollBar) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    return list;
}

// Forwards the widget's signals to the dialog by control id. The clicked, textEdited and activated
// signals come only from the user, but itemSelectionChanged also follows changes made by code,
// which is why RefreshListBox() depends on the guards set in Refresh(). The widget, or its combo
// box, is the context object, so a connection ends with it.
void CQtDialogWindow::Connect(std::size_t index, QWidget* widget) {
    const int id = m_dialog.Controls()[index]->Id();
    widget->installEventFilter(m_page.get());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this, id] { User([&] { m_dialog.UserClick(id); }); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, id](const QString& text) {
            User([&] { m_dialog.UserType(id, S(text)); });
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable())
            QObject::connect(
                combo->lineEdit(), &QLineEdit::textEdited, combo,
                [this, id](const QString& text) { User([&] { m_dialog.UserType(id, S(text)); }); });
        QObject::connect(combo, &QComboBox::activated, combo, [this, id](int item) {
            User([&] { m_dialog.UserSelectItem(id, item); });
        });
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, id, list] {
            // The dialog gets the state of the whole list, one flag per row, and not just the row
            // that changed. The flags are collected before the call, since handling it may refresh
            // the list.
            std::vector<bool> selected;
            for (int row = 0; row < list->count(); ++row)
                selected.push_back(list->item(row)->isSelected());
            User([&] { m_dialog.UserSetSelection(id, selected); });
        });
    }
}

// A label's mnemonic moves the focus to the control that follows it.
void CQtDialogWindow::SetBuddies() {
    const auto& controls = m_dialog.Controls();
    // Written as i + 1 < size so that the last control, which has no follower, is left out and an
    // empty page does not wrap around.
    for (std::size_t i = 0; i + 1 < controls.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(m_widgets[i]);
        // Icons are QLabels too, hence the test of the kind. A label without a buddy shows an
        // ampersand as it is, which suits kStyleNoPrefix.
        if (label && controls[i]->Kind() == ControlKind::Label &&
            !controls[i]->HasStyle(kStyleNoPrefix))
            label->setBuddy(m_widgets[i + 1]);
    }
}

// Works from the template each time, not from the current geometry, so it can be repeated when the
// menu bar appears without shifting the controls twice.
void CQtDialogWindow::LayOut() {
    const int top = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    const DialogTemplate& tmpl = m_dialog.Template();
    const QRect client = ToPixels({0, 0, tmpl.cx, tmpl.cy}, m_units, top);
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, client.width(), top);
    const auto& controls = m_dialog.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QRect rect = ToPixels(controls[i]->Template().rect, m_units, top);
        // A combo box's height in the template includes its drop-down list.
        if (controls[i]->Kind() == ControlKind::ComboBox)
            rect.setHeight(m_widgets[i]->sizeHint().height());
        m_widgets[i]->setGeometry(rect);
    }
    // The client area starts at top and QRect::bottom() is the last row inside it: 400 pixels
    // below a 24-pixel menu bar end at row 423, so the page is 424 high.
    m_page->setFixedSize(client.width(), client.bottom() + 1);
}

// The way by which user input reaches the dialog. Input is dropped while widgets are being updated
// from the dialog and after a handler has failed.
template <class F>
void CQtDialogWindow::User(F action) {
    if (m_syncing || m_error)
        return;
    m_inUserInput = true;
    try {
        action();
    } catch (...) {
        // Exceptions must not cross Qt's event loop: end the page and rethrow after it.
        m_error = std::current_exception();
        m_inUserInput = false;
        m_dialog.EndDialog(IDCANCEL);
    }
    m_inUserInput = false;
}

// A dialog may already have ended before its page is shown; exec() would then open a page that
// nobody is going to close.
void CQtDialogWindow::Run() {
    if (!m_dialog.IsEnded())
        m_page->exec();
    // The event loop can also stop without the dialog having ended; it then counts as cancelled,
    // so the dialog has ended whenever Run() returns.
    if (!m_dialog.IsEnded())
        m_dialog.EndDialog(IDCANCEL);
    // By now exec() has returned, so the exception passes through no Qt code on its way to the
    // caller.
    if (m_error)
        std::rethrow_exception(m_error);
}

void CQtDialogWindow::OnReject() {
    User([&] { m_dialog.UserClose(); });
}

void CQtDialogWindow::OnFocusIn(QObject* watched) {
    // The filter may see objects that stand for no control; for those the index equals the size
    // and nothing is reported.
    const std::size_t index = IndexOfWidget(watched);
    if (index < m_widgets.size())
        User([&] { m_dialog.UserFocus(m_dialog.Controls()[index]->Id()); });
}

void CQtDialogWindow::Ended(int result) {
    // Hides the page and makes exec() return. It does not go through reject(), so the dialog is
    // not asked to close a second time.
    m_page->done(result);
}

void CQtDialogWindow::FocusChanged(int id) {
    const CControl* control = m_dialog.FindControl(id);
    if (!control)
        return;
    // The earlier value is put back afterwards, not plain false, so an update made within another
    // one does not lift the outer guard. A FocusIn event sent during setFocus() is dropped by
    // User().
    const bool syncing = std::exchange(m_syncing, true);
    m_widgets[IndexOf(*control)]->setFocus(Qt::OtherFocusReason);
    m_syncing = syncing;
}

void CQtDialogWindow::FrameChanged() {
    m_page->setWindowIcon(m_dialog.GetIcon(true) || m_dialog.GetIcon(false) ? ApplicationIcon()
                                                                            : QIcon());
    const auto& items = m_dialog.SystemMenu();
    if (items.empty())
        return;
    // Window managers here keep the system menu to themselves: the page gets a menu bar.
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(m_page.get());
        m_menuBar->setObjectName(QStringLiteral("systemMenu"));
    }
    // The menu is rebuilt on each call, so repeated changes do not pile up entries.
    m_menuBar->clear();
    QMenu* menu = m_menuBar->addMenu(QStringLiteral("&Window"));
    // Close is not among the dialog's items and is added here, but it takes the same path as they
    // do.
    menu->addAction(QStringLiteral("&Close"), m_page.get(),
                    [this] { User([&] { m_dialog.UserSystemCommand(kSysCommandClose); }); });
    for (const SystemMenuItem& item : items) {
        // A command of zero marks a separator.
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        // Copied into the action, which may be triggered long after this loop's reference to the
        // item has gone.
        const unsigned command = item.command;
        menu->addAction(Q(item.text), m_page.get(),
                        [this, command] { User([&] { m_dialog.UserSystemCommand(command); }); });
    }
    // The bar takes room at the top: the controls move down and the page grows by its height.
    LayOut();
}

// Compares addresses and not ids, so controls that share an id are told apart. The number of
// controls means not found.
std::size_t CQtDialogWindow::IndexOf(const CControl& control) const {
    const auto& controls = m_dialog.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].get() == &control)
            return i;
    return controls.size();
}

std::size_t CQtDialogWindow::IndexOfWidget(QObject* widget) const {
    for (std::size_t i = 0; i < m_widgets.size(); ++i) {
        if (m_widgets[i] == widget)
            return i;
        if (auto* combo = qobject_cast<QComboBox*>(m_widgets[i]);
            combo && combo->lineEdit() == widget)
            return i;
    }
    return m_widgets.size();
}

void CQtDialogWindow::ControlChanged(const CControl& control) {
    const std::size_t index = IndexOf(control);
    if (index < m_widgets.size())
        Refresh(index);
}

// Brings one widget in line with its control, whatever changed. Both guards are needed: the
// blocker silences the widget itself, while m_syncing also covers signals from other objects, such
// as the field inside a combo box.
void CQtDialogWindow::Refresh(std::size_t index) {
    const CControl& control = *m_dialog.Controls()[index];
    QWidget* widget = m_widgets[index];
    const bool syncing = std::exchange(m_syncing, true);
    const QSignalBlocker blocker(widget);
    widget->setEnabled(control.IsWindowEnabled());
    const QString text = Q(control.GetWindowText());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        // Push buttons are not checkable and skip this; any state other than zero shows as
        // checked.
        if (button->isCheckable())
            button->setChecked(control.GetCheck() != 0);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        RefreshLineEdit(control, edit);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        RefreshPlainEdit(control, plain);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        RefreshComboBox(control, combo);
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        RefreshListBox(control, list);
    } else if (auto* label = qobject_cast<QLabel*>(widget);
               label && control.Kind() == ControlKind::Label) {
        label->setText(text);
    }
    m_syncing = syncing;
}

void CQtDialogWindow::RefreshLineEdit(const CControl& control, QLineEdit* edit) {
    const QString text = Q(control.GetWindowText());
    // Setting the text moves the caret to the end and clears the undo history, so equal text is
    // left untouched.
    if (edit->text() != text)
        edit->setText(text);
    if (m_inUserInput && edit->hasFocus())
        return; // the widget's own caret is the user's
    // Qt wants a start and a length: a selection from 2 to 5 becomes start 2, length 3. Equal ends
    // mean a caret without a selection.
    const auto [start, end] = control.GetEditSel();
    if (start == end)
        edit->setCursorPosition(end);
    else
        edit->setSelection(start, end - start);
}

void CQtDialogWindow::RefreshPlainEdit(const CControl& control, QPlainTextEdit* edit) {
    const QString text = PlainLines(control.GetWindowText());
    // Replacing the text resets the cursor, so this comes before the selection is set and is
    // skipped when nothing changed.
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
    edit->setFont(control.GetFont() ? PointFont(*control.GetFont()) : m_font);
    // Positions count characters of the "\r\n" text; the widget has one per line end.
    const std::string& raw = control.GetWindowText();
    // Converts the text before the position and counts the result: in "ab\r\ncd" position 4
    // becomes 3. Where a character takes several bytes, this also turns bytes into characters. The
    // position must lie within the text, as substr() throws beyond its end.
    auto toWidget = [&](int position) {
        const QString before = PlainLines(raw.substr(0, static_cast<std::size_t>(position)));
        return static_cast<int>(before.size());
    };
    const auto [start, end] = control.GetEditSel();
    QTextCursor cursor = edit->textCursor();
    // The first call places the anchor, the second moves only the caret, which therefore ends up
    // at the end of the selection.
    cursor.setPosition(toWidget(start));
    cursor.setPosition(toWidget(end), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

void CQtDialogWindow::RefreshComboBox(const CControl& control, QComboBox* combo) {
    const auto& items = control.Items();
    // The list is rebuilt only when an item differs, because clear() also discards the current
    // item and the text in the field.
    bool same = combo->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemText(i) == Q(items[static_cast<std::size_t>(i)].text);
    if (!same) {
        combo->clear();
        for (const ListItem& item : items)
            combo->addItem(Q(item.text));
    }
    QLineEdit* edit = combo->lineEdit();
    // Noted before setCurrentIndex(), which overwrites the field. If the user types "ab" and
    // GetCurSel() becomes -1, Qt empties the field; the text is then restored below, with the
    // caret where it was.
    const QString typed = edit ? edit->text() : QString();
    const int caret = edit ? edit->cursorPosition() : 0;
    if (combo->currentIndex() != control.GetCurSel())
        combo->setCurrentIndex(control.GetCurSel());
    const QString text = Q(control.GetWindowText());
    if (edit && edit->text() != text) {
        edit->setText(text);
        if (text == typed)
            edit->setCursorPosition(caret); // dropping the selection keeps the user's caret
    }
    // The drop-down list may become wider than the box, so that long items can be read.
    combo->view()->setMinimumWidth(control.GetHorizontalExtent());
}

void CQtDialogWindow::RefreshListBox(const CControl& control, QListWidget* list) {
    const auto& items = control.Items();
    bool same = list->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == Q(items[static_cast<std::size_t>(i)].text);
    if (!same) {
        list->clear();
        for (const ListItem& item : items)
            list->addItem(Q(item.text));
    }
    // The rows match the items one to one by now, so the row number is a valid index into both.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(items[static_cast<std::size_t>(i)].selected);
}

// ---- CQtDialogBackend ----

int g_argc = 1;
// QApplication takes a modifiable argument list and refers to it for as long as it lives, hence
// static arrays instead of literals or locals. Only the name is passed, so Qt sees none of the
// program's own arguments.
char g_programName[] = "tarvik";
char* g_argv[] = {g_programName, nullptr};

CQtDialogBackend::CQtDialogBackend() {
    if (!QApplication::instance())
        m_ownApplication = std::make_unique<QApplication>(g_argc, g_argv);
    // Has to follow the creation of the application, since the icon is painted on pixmaps.
    QApplication::setWindowIcon(ApplicationIcon());
}

CQtDialogBackend::~CQtDialogBackend() = default;

std::unique_ptr<CDialogWindow> CQtDialogBackend::CreateDialogWindow(CDialog& dialog) {
    // The page becomes a child of the top window's page while the new object owns it too, so a
    // nested window has to be destroyed before the one beneath it.
    return std::make_unique<CQtDialogWindow>(dialog, *this, ActiveWindow());
}

int CQtDialogBackend::MessageBox(const std::string& text, const std::string& title,
                                 MessageBoxIcon icon) {
    QMessageBox box(icon == MessageBoxIcon::Information ? QMessageBox::Information
                                                        : QMessageBox::NoIcon,
                    Q(title), Q(text), QMessageBox::Ok, ActiveWindow());
    box.exec();
    // OK is the only button, so closing the box in another way gives the same answer.
    return IDOK;
}

// Serves both opening and saving, which differ only in the mode; a cancelled dialog gives an empty
// optional.
std::optional<std::string> CQtDialogBackend::RunFileDialog(const FileDialogRequest& request,
                                                           QFileDialog::AcceptMode mode) {
    QFileDialog dialog(ActiveWindow(), Q(request.title));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters;
    for (const std::string& filter : NameFilters(request.filter))
        filters << Q(filter);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(Q(request.defaultExtension));
    // A proposed name with wildcards ("*.f90") only repeats the filter.
    if (!request.fileName.empty() && request.fileName.find_first_of("*?") == std::string::npos)
        dialog.selectFile(Q(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The path is made absolute, so it does not depend on the working directory later. With the
    // default extension "f90" a chosen "report" becomes "report.f90", while "data.txt" stays as it
    // is.
    QString path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    // Not every file dialog adds the default extension to a name typed without one.
    if (QFileInfo(path).suffix().isEmpty() && !request.defaultExtension.empty())
        path += QStringLiteral(".") + Q(request.defaultExtension);
    return S(path);
}

std::optional<std::string> CQtDialogBackend::OpenFileDialog(const FileDialogRequest& request) {
    return RunFileDialog(request, QFileDialog::AcceptOpen);
}

std::optional<std::string> CQtDialogBackend::SaveFileDialog(const FileDialogRequest& request) {
    return RunFileDialog(request, QFileDialog::AcceptSave);
}

// Measures with the control's own font if it has one, as RefreshPlainEdit() displays it, then with
// that of the top window, and with the application's font when no window exists.
QFont CQtDialogBackend::ControlFont(const CControl& control) const {
    if (control.GetFont())
        return PointFont(*control.GetFont());
    return m_windows.empty() ? QApplication::font() : m_windows.back()->Font();
}

int CQtDialogBackend::TextExtent(const CControl& control, std::string_view text) {
    return QFontMetrics(ControlFont(control)).horizontalAdvance(Q(std::string(text)));
}

int CQtDialogBackend::AverageCharWidth(const CControl& control) {
    return QFontMetrics(ControlFont(control)).averageCharWidth();
}

} // namespace

bool QtDisplayAvailable() {
    // An unset variable and an empty one are treated alike.
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    // Qt's platforms that show nothing to anybody are no display; others chosen by hand
    // (vnc, linuxfb, eglfs...) need no display server of ours to check.
    const std::string platform = variable("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal")
        return false;
    // The comparison at position 0 is a prefix test, so names such as "wayland-egl" count as
    // Wayland and are checked below.
    if (!platform.empty() && platform != "xcb" && platform.rfind("wayland", 0) != 0)
        return true;
    const std::string wayland = variable("WAYLAND_DISPLAY");
    if (!wayland.empty() && WaylandDisplayReachable(wayland, variable("XDG_RUNTIME_DIR")))
        return true;
    const std::string x11 = variable("DISPLAY");
    return !x11.empty() && X11DisplayReachable(x11);
}

// Does not ask for a display, so it also works on the offscreen platform, which
// CreateQtDialogBackend() turns down.
std::unique_ptr<CDialogBackend> MakeQtDialogBackend() {
    return std::make_unique<CQtDialogBackend>();
}

std::unique_ptr<CDialogBackend> CreateQtDialogBackend() {
    // The check comes before the backend's constructor, because creating a QApplication without a
    // reachable display would end the process.
    return QtDisplayAvailable() ? MakeQtDialogBackend() : nullptr;
}

std::string QtPageObjectName(int templateId) {
    return "page" + std::to_string(templateId);
}

// Uses the index, which is unique on a page, whereas ids may repeat; the id itself is in the
// widget's "controlId" property. The first control is "control0".
std::string QtControlObjectName(std::size_t templateIndex) {
    return "control" + std::to_string(templateIndex);
}

} // namespace tarvik::dialog

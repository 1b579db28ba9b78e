// Failures: a failed exchange or a user action a control cannot take gives false, a cancelled
// file dialog nothing, no display a null backend; misuse throws std::logic_error/out_of_range.
// Modal dialog pages built from dialog templates, independent of any window system.
//
// A CDialog holds the state of its controls (texts, checks, items, selections, enabling,
// focus) while it runs modally; a CDialogBackend renders it (see ui/qt/) and turns
// what the user does into the User* calls, which change the state as the controls would and
// then run the page's handlers. Pages are written against this header alone, so a scripted
// backend can drive them without a display.
#pragma once

#include "platform/api/file_dialog.h"
#include "resources/dialog_template.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik::dialog {

class CDialog;

// Control notifications that handlers are registered for.
enum class Notification {
    Clicked,    // button pressed
    SelChange,  // combo or list box selection changed by the user
    EditChange, // the user changed the text of an edit or of a combo box's edit field
    EditUpdate, // the edit field's changed text is about to be shown
    SetFocus,   // the control received the keyboard focus
};

// Item operations give this for "no item".
inline constexpr int kNoItem = -1;

// A point font: the face name and the size in tenths of a point.
struct FontSpec {
    std::string face;
    int pointTenths = 0;
    bool operator==(const FontSpec&) const = default;
};

struct ListItem {
    std::string text;
    std::any data; // owned by the item: emptying the list frees it
    bool selected = false;
};

// One control of a running dialog.
class CControl {
public:
    CControl(CDialog& owner, const ControlTemplate& tmpl);
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    int Id() const { return m_template.id; }
    ControlKind Kind() const { return m_template.kind; }
    bool HasStyle(unsigned style) const { return (m_template.style & style) != 0; }
    const ControlTemplate& Template() const { return m_template; }

    bool IsWindowEnabled() const { return m_enabled; }
    void EnableWindow(bool enable);
    const std::string& GetWindowText() const { return m_text; }
    void SetWindowText(std::string text);
    // 0 unchecked, 1 checked.
    int GetCheck() const { return m_check; }
    void SetCheck(int check);

    // Combo and list boxes. AddString gives the new item's index (sorted in when the control
    // has kStyleSorted, appended otherwise).
    int AddString(std::string text);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::string& GetItemText(int index) const;
    void SetItemData(int index, std::any data);
    const std::any& GetItemData(int index) const;
    void ResetContent();
    const std::vector<ListItem>& Items() const { return m_items; }
    // The selected item of a combo box, or kNoItem. Selecting an item of a combo box puts
    // its text into the edit field.
    int GetCurSel() const { return m_curSel; }
    void SetCurSel(int index);
    // Forgets the selected item and keeps the edit field's text, as typing in it does.
    void DropCurSel();
    // Multiple-selection list boxes.
    bool GetSel(int index) const;
    void SetSel(int index, bool select);
    void SelItemRange(bool select, int first, int last);
    int GetSelCount() const;
    std::vector<int> GetSelItems() const;
    // Width in pixels over which a combo box's list can be scrolled sideways.
    int GetHorizontalExtent() const { return m_horizontalExtent; }
    void SetHorizontalExtent(int pixels);

    // Edits: the selected range [start, end), the caret at its end.
    std::pair<int, int> GetEditSel() const { return m_editSel; }
    void SetEditSel(int start, int end);
    const std::optional<FontSpec>& GetFont() const { return m_font; }
    void SetFont(std::optional<FontSpec> font);

private:
    void CheckIndex(int index) const;
    void Changed();

    CDialog& m_owner;
    ControlTemplate m_template;
    bool m_enabled;
    std::string m_text;
    int m_check = 0;
    std::vector<ListItem> m_items;
    int m_curSel = kNoItem;
    int m_horizontalExtent = 0;
    std::pair<int, int> m_editSel{0, 0};
    std::optional<FontSpec> m_font;
};

// A member bound to a control by DDX_Control: it reaches the control of the running dialog.
class CControlRef {
public:
    void Attach(CDialog& dialog, int id);
    bool IsAttached() const { return m_dialog != nullptr; }
    // Throws std::logic_error when not attached or when the dialog has no such control now.
    CControl& Get() const;
    CControl* operator->() const { return &Get(); }

private:
    CDialog* m_dialog = nullptr;
    int m_id = IDC_STATIC;
};
using CButton = CControlRef;
using CEdit = CControlRef;
using CComboBox = CControlRef;
using CListBox = CControlRef;

// One direction of data exchange between the controls and a page's members.
class CDataExchange {
public:
    CDataExchange(CDialog& dialog, bool saveAndValidate)
        : m_pDlgWnd(&dialog), m_bSaveAndValidate(saveAndValidate) {}
    // Marks the exchange as failed: UpdateData then gives false.
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;

private:
    bool m_failed = false;
};

void DDX_Text(CDataExchange& dx, int id, std::string& value);
void DDX_Control(CDataExchange& dx, int id, CControlRef& control);

enum class MessageBoxIcon { None, Information };

// What a rendering shows of one modal run of a dialog. Created when the run starts, after
// the controls exist and before the initialisation handler, destroyed after the destroy
// handler.
class CDialogWindow {
public:
    virtual ~CDialogWindow() = default;
    // Runs until the dialog has ended (CDialog::IsEnded).
    virtual void Run() = 0;
    virtual void ControlChanged(const CControl& control) = 0;
    virtual void FocusChanged(int id) = 0;
    // Icon or system menu changed.
    virtual void FrameChanged() = 0;
    virtual void Ended(int result) = 0;
};

class CDialogBackend {
public:
    virtual ~CDialogBackend() = default;
    virtual std::unique_ptr<CDialogWindow> CreateDialogWindow(CDialog& dialog) = 0;
    // A message box with an OK button; gives IDOK.
    virtual int MessageBox(const std::string& text, const std::string& title,
                           MessageBoxIcon icon) = 0;
    // A full path, or nothing when the user cancels.
    virtual std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Width in pixels of the text in the control's font, and that font's average
    // character width.
    virtual int TextExtent(const CControl& control, std::string_view text) = 0;
    virtual int AverageCharWidth(const CControl& control) = 0;
    // Whether the font can be made.
    virtual bool CreatePointFont(const FontSpec& font) = 0;
};

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    explicit CWaitCursor(CDialogBackend& backend) : m_backend(backend) {
        m_backend.BeginWaitCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    ~CWaitCursor() { m_backend.EndWaitCursor(); }

private:
    CDialogBackend& m_backend;
};

// A point font owned by a page; DeleteObject or the destructor frees it.
class CFont {
public:
    bool CreatePointFont(int pointTenths, std::string face, CDialogBackend& backend);
    void DeleteObject() { m_font.reset(); }
    const std::optional<FontSpec>& Get() const { return m_font; }

private:
    std::optional<FontSpec> m_font;
};

struct SystemMenuItem {
    unsigned command = 0; // 0 for a separator
    std::string text;
};

class CDialog {
public:
    CDialog(const DialogTemplate& tmpl, CDialogBackend& backend);
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;
    virtual ~CDialog();

    // Creates the controls, runs the initialisation handler, lets the backend run the
    // dialog until EndDialog, runs the destroy handler and gives the result of EndDialog.
    int DoModal();
    void EndDialog(int result);
    bool IsWindowCreated() const { return m_created; }
    bool IsEnded() const { return m_ended; }

    // Data exchange in one direction: true saves the controls into the members.
    bool UpdateData(bool saveAndValidate = true);

    // Throws std::out_of_range when the running dialog has no control with the id.
    CControl& GetDlgItem(int id);
    CControl* FindControl(int id);
    const std::vector<std::unique_ptr<CControl>>& Controls() const { return m_controls; }
    // Checks check and unchecks every other radio button with an id in [first, last].
    void CheckRadioButton(int first, int last, int check);
    bool IsDlgButtonChecked(int id);
    // Moves the focus to the control as the Tab key would (an edit then selects its text).
    void GotoDlgCtrl(int id);
    int GetFocusId() const { return m_focusId; }

    void AppendSystemMenuSeparator();
    void AppendSystemMenuItem(unsigned command, std::string text);
    const std::vector<SystemMenuItem>& SystemMenu() const { return m_systemMenu; }
    // Icons by resource number; 0 for none.
    void SetIcon(int iconResource, bool big);
    int GetIcon(bool big) const { return big ? m_bigIcon : m_smallIcon; }

    const DialogTemplate& Template() const { return m_template; }
    CDialogBackend& Backend() { return m_backend; }
    // A message box over the running dialog.
    int MessageBox(const std::string& text, const std::string& title,
                   MessageBoxIcon icon = MessageBoxIcon::None);

    // What the user does, for renderings and scripts. Each changes the controls as the
    // user's action would and runs the handler; each gives false (and does nothing) when
    // the control is missing or disabled, or the dialog is not running.
    bool UserClick(int id);
    bool UserType(int id, std::string text);
    bool UserSelectItem(int id, int index);
    bool UserToggleItem(int id, int index);
    bool UserSetSelection(int id, const std::vector<bool>& selected);
    bool UserFocus(int id);
    bool UserSystemCommand(unsigned command);
    // The close box or the Escape key: the cancel command.
    bool UserClose();

    // Called by CControl after every change.
    void NotifyChanged(const CControl& control);

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange& dx);
    // The handlers of the OK and cancel commands when the page registers none.
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnDestroy() {}
    virtual void OnSysCommand(unsigned command);
    void OnCommand(int id, Notification notification, std::function<void()> handler);

private:
    using HandlerKey = std::pair<int, Notification>;

    void CreateControls();
    void DestroyWindow();
    void Dispatch(int id, Notification notification);
    CControl* UserControl(int id);
    void SetFocusTo(int id, bool byNavigation);
    void SetInitialFocus();
    void CheckRadioInGroup(const CControl& radio);

    DialogTemplate m_template;
    CDialogBackend& m_backend;
    std::map<HandlerKey, std::function<void()>> m_handlers;
    std::vector<std::unique_ptr<CControl>> m_controls;
    std::unique_ptr<CDialogWindow> m_window;
    std::vector<SystemMenuItem> m_systemMenu;
    int m_bigIcon = 0;
    int m_smallIcon = 0;
    int m_focusId = IDC_STATIC;
    bool m_created = false;
    bool m_ended = false;
    int m_result = IDCANCEL;
};

} // namespace tarvik::dialog

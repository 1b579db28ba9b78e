/*
 * Shows dialog pages as native modal windows while the dialog model keeps the state. A run turns
 * the model into an in-memory template and enters the system's modal loop. User actions arrive as
 * window messages and reach the model through one guarded function; the model's change calls come
 * back and rewrite the native controls, with a flag that stops those writes from being taken for
 * user input. The backend keeps a stack of running windows, which gives new pages, message boxes
 * and file dialogs their owner and finds the control to measure text in.
 */
#include "ui/win32/win32_dialog_backend.h"

#include "ui/dialog_filter.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commdlg.h>
#include "platform/api/windows_headers.h"

#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::dialog {
namespace {

// The system uses the low four bits of a WM_SYSCOMMAND value itself, so commands are compared
// without them: 0x0013 and 0x0010 are the same command.
constexpr unsigned kSysCommandMask = 0xFFF0;
// Controls with the id IDC_STATIC would all look alike to the system. Each gets this base plus its
// template index instead.
constexpr int kFirstAnonymousId = 0xE000;
constexpr std::size_t kPathBufferChars = 32768;

// Window classes of dialog controls by their predefined atoms.
constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;
constexpr WORD kListBoxAtom = 0x0083;
constexpr WORD kComboBoxAtom = 0x0085;

// Converts from the ANSI code page, the one the A functions here use too. The explicit length
// means that no terminator is counted or written. Empty text returns early because
// MultiByteToWideChar treats a length of 0 as an error; text that cannot be converted gives an
// empty string.
std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(chars > 0 ? chars : 0), L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            chars);
    return wide;
}

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    if (length <= 0)
        return {};
    // One extra byte for the terminator that GetWindowTextA writes. The reported length may be
    // larger than the real one, so the string is then cut to the count actually copied.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

// ---- The application's icon, drawn rather than stored ----

HICON DrawApplicationIcon(int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    // A negative height makes the rows run from top to bottom.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // Any of the three may have failed on its own, so each is released only if it exists.
    if (!color || !mask || !dc) {
        if (color)
            DeleteObject(color);
        if (mask)
            DeleteObject(mask);
        if (dc)
            DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, color);
    RECT whole{0, 0, size, size};
    HBRUSH blue = CreateSolidBrush(RGB(0x1f, 0x4e, 0x8c));
    FillRect(dc, &whole, blue);
    DeleteObject(blue);
    // The negative height asks for a character height in pixels, two fifths of the icon: 12 for
    // size 32 and 6 for size 16, after integer division.
    HFONT font = CreateFontW(-(size * 2 / 5), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xff, 0xff, 0xff));
    DrawTextW(dc, L"F90", -1, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The old font and bitmap go back first: a GDI object must not be deleted while it is
    // selected, and the bitmap has to be free for CreateIconIndirect.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    // GDI leaves the alpha bytes of the section at 0: make every pixel opaque.
    auto* pixels = static_cast<DWORD*>(bits);
    for (int i = 0; i < size * size; ++i)
        pixels[i] |= 0xFF000000u;
    // An all-black mask: the colour bitmap is shown everywhere.
    HGDIOBJ oldMask = SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
    SelectObject(dc, oldMask);
    DeleteDC(dc);

    ICONINFO iconInfo{};
    iconInfo.fIcon = TRUE;
    iconInfo.hbmMask = mask;
    iconInfo.hbmColor = color;
    // The system copies both bitmaps into the icon, so they are deleted here whether or not it
    // succeeded.
    HICON icon = CreateIconIndirect(&iconInfo);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// Owns both sizes for as long as the backend lives. Copying is disabled because two holders would
// destroy the same handles. Either handle may be null if drawing failed.
class CApplicationIcons {
public:
    CApplicationIcons() : m_big(DrawApplicationIcon(32)), m_small(DrawApplicationIcon(16)) {}
    CApplicationIcons(const CApplicationIcons&) = delete;
    CApplicationIcons& operator=(const CApplicationIcons&) = delete;
    ~CApplicationIcons() {
        if (m_big)
            DestroyIcon(m_big);
        if (m_small)
            DestroyIcon(m_small);
    }
    HICON Big() const { return m_big; }
    HICON Small() const { return m_small; }

private:
    HICON m_big;
    HICON m_small;
};

// A point font made for a window's display context; deleted with the holder.
class CPointFont {
public:
    CPointFont(const FontSpec& wanted, HWND window) {
        HDC dc = GetDC(window);
        // Without a display context the usual 96 pixels per inch are assumed. A null window is
        // fine: GetDC then gives the context of the screen.
        const int pixelsPerInch = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc)
            ReleaseDC(window, dc);
        LOGFONTW logFont{};
        // There are 72 points to an inch and the size is in tenths, hence 720. A 9-point font (90)
        // at 96 pixels per inch gives 90 * 96 / 720 = 12, negated to mean character height rather
        // than cell height.
        logFont.lfHeight = -MulDiv(wanted.pointTenths, pixelsPerInch, 720);
        logFont.lfWeight = FW_NORMAL;
        logFont.lfCharSet = DEFAULT_CHARSET;
        // If the face is not installed, this steers the system to another fixed-pitch font.
        logFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        const std::wstring face = Wide(wanted.face);
        // Copies at most 31 characters; the zeroed structure supplies the terminator for a longer
        // name.
        wcsncpy(logFont.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        m_font = CreateFontIndirectW(&logFont);
        m_wanted = wanted;
    }
    CPointFont(const CPointFont&) = delete;
    CPointFont& operator=(const CPointFont&) = delete;
    ~CPointFont() {
        if (m_font)
            DeleteObject(m_font);
    }
    HFONT Get() const { return m_font; }
    const FontSpec& Wanted() const { return m_wanted; }

private:
    HFONT m_font = nullptr;
    FontSpec m_wanted;
};

// ---- The in-memory dialog template ----

class CTemplateBuilder {
public:
    void Word(WORD value) { m_words.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    // Goes through short so that a negative coordinate keeps its bit pattern: -1 is stored as
    // 0xFFFF.
    void Short(int value) { Word(static_cast<WORD>(static_cast<short>(value))); }
    // Writes the characters and a zero word. Empty text is the zero word alone, which the template
    // format reads as an empty string.
    void Text(const std::string& text) {
        for (wchar_t c : Wide(text))
            Word(static_cast<WORD>(c));
        Word(0);
    }
    void AlignToDword() {
        // An odd number of words means the next one would sit in the middle of a DWORD: after 5
        // words one zero is added, after 6 none.
        if (m_words.size() % 2)
            Word(0);
    }
    // The template in memory aligned for DLGTEMPLATE.
    std::vector<DWORD> Finish() const {
        // Rounds up, so 5 words take 3 DWORDs and the unused half stays zero.
        std::vector<DWORD> block((m_words.size() + 1) / 2, 0);
        std::memcpy(block.data(), m_words.data(), m_words.size() * sizeof(WORD));
        return block;
    }

private:
    std::vector<WORD> m_words;
};

struct NativeControl {
    WORD atom;
    DWORD style;
};

DWORD EditStyle(const CControl& control) {
    DWORD style = WS_TABSTOP;
    if (control.HasStyle(kStyleAutoHScroll))
        style |= ES_AUTOHSCROLL;
    if (control.HasStyle(kStyleAutoVScroll))
        style |= ES_AUTOVSCROLL;
    // ES_WANTRETURN lets Enter start a new line in the box instead of pressing the default button.
    if (control.HasStyle(kStyleMultiLine))
        style |= ES_MULTILINE | ES_WANTRETURN;
    if (control.HasStyle(kStyleReadOnly))
        style |= ES_READONLY;
    // Single-line boxes always get a border; multi-line ones only when the template asks for it.
    if (!control.HasStyle(kStyleMultiLine) || control.HasStyle(kStyleBorder))
        style |= WS_BORDER;
    return style;
}

// Buttons are not the automatic kinds: the dialog model keeps checks and radio groups.
NativeControl NativeKind(const CControl& control) {
    // BS_NOTIFY is what makes buttons report BN_SETFOCUS, which OnCommand passes on as a focus
    // change. Neither boxes nor lists get a native sort style: the model orders the items, and
    // native and model indexes must agree because selections are exchanged by index.
    switch (control.Kind()) {
    case ControlKind::GroupBox:
        return {kButtonAtom, BS_GROUPBOX};
    case ControlKind::RadioButton:
        return {kButtonAtom, BS_RADIOBUTTON | BS_NOTIFY};
    case ControlKind::CheckBox:
        return {kButtonAtom, BS_CHECKBOX | BS_NOTIFY | WS_TABSTOP};
    case ControlKind::Label:
        return {kStaticAtom,
                static_cast<DWORD>(SS_LEFT | (control.HasStyle(kStyleNoPrefix) ? SS_NOPREFIX : 0))};
    case ControlKind::Edit:
        return {kEditAtom, EditStyle(control)};
    case ControlKind::PushButton:
        return {kButtonAtom,
                static_cast<DWORD>((control.HasStyle(kStyleDefaultButton) ? BS_DEFPUSHBUTTON
                                                                          : BS_PUSHBUTTON) |
                                   BS_NOTIFY | WS_TABSTOP)};
    case ControlKind::ComboBox:
        return {kComboBoxAtom,
                static_cast<DWORD>((control.HasStyle(kStyleDropDown) ? CBS_DROPDOWN
                                                                     : CBS_DROPDOWNLIST) |
                                   CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP)};
    case ControlKind::ListBox:
        // LBS_NOINTEGRALHEIGHT keeps the height given in the template instead of shrinking it to
        // whole lines.
        return {kListBoxAtom,
                static_cast<DWORD>(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_TABSTOP |
                                   (control.HasStyle(kStyleMultipleSelection) ? LBS_MULTIPLESEL
                                                                              : 0) |
                                   (control.HasStyle(kStyleVScrollBar) ? WS_VSCROLL : 0))};
    case ControlKind::Icon:
        return {kStaticAtom, SS_ICON};
    }
    return {kStaticAtom, SS_LEFT};
}

DWORD CommonStyle(const CControl& control, bool firstOfGroup) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (firstOfGroup)
        style |= WS_GROUP;
    if (control.HasStyle(kStyleHScrollBar) && control.Kind() != ControlKind::ListBox)
        style |= WS_HSCROLL;
    // Vertical bars of list boxes and combo boxes are already part of the style from NativeKind.
    if (control.HasStyle(kStyleVScrollBar) && control.Kind() == ControlKind::Edit)
        style |= WS_VSCROLL;
    if (!control.IsWindowEnabled())
        style |= WS_DISABLED;
    return style;
}

// Writes a DLGTEMPLATE header followed by one item for each control, in the model's order. Text
// and enabled state are taken from the controls' current values, not from the original template;
// checks, list items and selections follow in OnInit.
std::vector<DWORD> BuildTemplate(const CDialog& dialog) {
    const DialogTemplate& tmpl = dialog.Template();
    const auto& controls = dialog.Controls();
    CTemplateBuilder b;
    // DS_SETFONT promises the point size and font name that follow the title; without it the
    // system would read them as part of the first control.
    b.Dword(DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    b.Dword(0);
    b.Word(static_cast<WORD>(controls.size()));
    b.Short(0);
    b.Short(0);
    b.Short(tmpl.cx);
    b.Short(tmpl.cy);
    b.Word(0); // no menu
    b.Word(0); // the dialog class
    b.Text(tmpl.title);
    b.Word(static_cast<WORD>(tmpl.pointSize));
    b.Text(tmpl.fontName);
    // Example: for two radio buttons, a third with kStyleGroup, a fourth and then two edit boxes,
    // groups start at indexes 0, 2 and 4. Index 4 starts one because the kind changes from radio
    // to something else; index 5 does not.
    bool previousWasRadio = false;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const CControl& control = *controls[i];
        const NativeControl native = NativeKind(control);
        const bool radio = control.Kind() == ControlKind::RadioButton;
        // A radio group starts a tab stop; the control after it starts the next group.
        const bool firstOfGroup = i == 0 || control.HasStyle(kStyleGroup) ||
                                  control.Kind() == ControlKind::GroupBox ||
                                  (radio != previousWasRadio);
        DWORD style = native.style | CommonStyle(control, firstOfGroup);
        // Only the first button of a radio group is a tab stop from the start; the arrow keys move
        // within the group.
        if (radio && firstOfGroup)
            style |= WS_TABSTOP;
        previousWasRadio = radio;
        // The format requires each control item to begin on a DWORD boundary, and the text before
        // it can end anywhere.
        b.AlignToDword();
        b.Dword(style);
        b.Dword(0);
        const DialogRect& r = control.Template().rect;
        b.Short(r.x);
        b.Short(r.y);
        b.Short(r.cx);
        b.Short(r.cy);
        b.Word(static_cast<WORD>(Win32ControlId(control.Id(), i)));
        // 0xFFFF says that a predefined class atom follows instead of a class name.
        b.Word(0xFFFF);
        b.Word(native.atom);
        // The text of an SS_ICON control would be read as the name of an icon resource. OnInit
        // sends the icon itself later.
        b.Text(control.Kind() == ControlKind::Icon ? std::string() : control.GetWindowText());
        b.Word(0); // no creation data
    }
    return b.Finish();
}

class CWin32DialogBackend;

// One modal run of one dialog. It holds references to the model and the backend, both of which
// must outlive it, and native handles that are valid only while the system's modal loop runs.
class CWin32DialogWindow : public CDialogWindow {
public:
    CWin32DialogWindow(CDialog& dialog, CWin32DialogBackend& backend, HWND parent)
        : m_dialog(dialog), m_backend(backend), m_parent(parent) {}
    ~CWin32DialogWindow() override;

    void Run() override;
    void ControlChanged(const CControl& control) override;
    void FocusChanged(int id) override;
    void FrameChanged() override;
    void Ended(int result) override;

    HWND Window() const { return m_window; }
    HWND ControlWindow(const CControl& control) const;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit(HWND window);
    bool OnCommand(int nativeId, int code, HWND control);
    bool OnSysCommand(unsigned command);
    template <class F>
    void User(F action);
    std::size_t IndexOfNativeId(int nativeId) const;
    std::size_t IndexOf(const CControl& control) const;
    void Refresh(std::size_t index);
    void RefreshEdit(const CControl& control, HWND window);
    void RefreshComboBox(const CControl& control, HWND window);
    void RefreshListBox(const CControl& control, HWND window);
    void ApplyFont(const CControl& control, HWND window);
    std::vector<std::string> NativeItems(HWND window, UINT countMessage, UINT lengthMessage,
                                         UINT textMessage) const;

    CDialog& m_dialog;
    CWin32DialogBackend& m_backend;
    HWND m_parent;
    HWND m_window = nullptr;
    std::vector<HWND> m_controls; // by template index
    // WM_SETFONT does not hand over ownership, so the fonts stay here until this object goes,
    // after the native controls that use them.
    std::vector<std::unique_ptr<CPointFont>> m_fonts;
    // The first exception thrown by the model during the run. While it is set, user input is
    // ignored.
    std::exception_ptr m_error;
    // The control whose text the user is changing right now, or IDC_STATIC for none. Refreshes
    // leave that control's caret alone.
    int m_typingId = IDC_STATIC;
    // True while this class itself changes native controls. The notifications that this causes are
    // dropped.
    bool m_syncing = false;
    // The dialog was ended before its native window existed; OnInit then closes the window with
    // m_pendingResult.
    bool m_endPending = false;
    int m_pendingResult = IDCANCEL;
};

class CWin32DialogBackend : public CDialogBackend {
public:
    CWin32DialogBackend();

    std::unique_ptr<CDialogWindow> CreateDialogWindow(CDialog& dialog) override;
    int MessageBox(const std::string& text, const std::string& title, MessageBoxIcon icon) override;
    std::optional<std::string> OpenFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileDialog(const FileDialogRequest& request) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    int TextExtent(const CControl& control, std::string_view text) override;
    int AverageCharWidth(const CControl& control) override;
    bool CreatePointFont(const FontSpec& font) override;

    void Push(CWin32DialogWindow* window) { m_windows.push_back(window); }
    void Pop(CWin32DialogWindow* window) { std::erase(m_windows, window); }
    HWND ActiveWindow() const;
    const CApplicationIcons& Icons() const { return m_icons; }

private:
    std::optional<std::string> RunFileDialog(const FileDialogRequest& request, bool save);
    HWND ControlWindow(const CControl& control) const;

    CApplicationIcons m_icons;
    // Running windows with the innermost last. The pointers are not owned; each window takes
    // itself off.
    std::vector<CWin32DialogWindow*> m_windows;
    std::vector<HCURSOR> m_savedCursors;
};

// ---- CWin32DialogWindow ----

CWin32DialogWindow::~CWin32DialogWindow() {
    // Run has normally done this already. Pop erases by value, so a second call finds nothing and
    // does no harm.
    m_backend.Pop(this);
}

void CWin32DialogWindow::Run() {
    // The model can be over before anything is shown; then no window flashes up.
    if (m_dialog.IsEnded())
        return;
    const std::vector<DWORD> block = BuildTemplate(m_dialog);
    // Pushed before the loop starts, so a message box or page opened from within it finds this
    // window as its owner.
    m_backend.Push(this);
    // Returns only after the native EndDialog, or at once if the window could not be created. Both
    // block and this object stay alive throughout.
    DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(block.data()), m_parent,
        &CWin32DialogWindow::DialogProc, reinterpret_cast<LPARAM>(this));
    m_backend.Pop(this);
    // The native window is gone by now. Clearing the handles keeps later change calls from
    // reaching dead windows.
    m_window = nullptr;
    m_controls.clear();
    if (!m_dialog.IsEnded())
        m_dialog.EndDialog(IDCANCEL); // closed by the system, or it could not be shown
    // Comes last, so the caller sees the exception with the stack popped and the dialog ended.
    if (m_error)
        std::rethrow_exception(m_error);
}

INT_PTR CALLBACK CWin32DialogWindow::DialogProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CWin32DialogWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->OnInit(window);
        return FALSE; // the focus has been set
    }
    // The pointer is stored at WM_INITDIALOG. Messages such as WM_SETFONT arrive before that, find
    // null and get the default handling.
    auto* self = reinterpret_cast<CWin32DialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

void CWin32DialogWindow::OnInit(HWND window) {
    m_window = window;
    const auto& controls = m_dialog.Controls();
    // Filled to full size before the first Refresh, which indexes it. A control that the system
    // did not create stays null and is skipped.
    m_controls.assign(controls.size(), nullptr);
    for (std::size_t i = 0; i < controls.size(); ++i)
        m_controls[i] = GetDlgItem(window, Win32ControlId(controls[i]->Id(), i));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i]->Kind() == ControlKind::Icon && m_controls[i])
            SendMessageW(m_controls[i], STM_SETICON,
                         reinterpret_cast<WPARAM>(m_backend.Icons().Big()), 0);
        Refresh(i);
    }
    FrameChanged();
    // A page without an owner may belong to a process that is not in front, so it is brought
    // forward explicitly.
    if (m_parent == nullptr)
        SetForegroundWindow(window);
    // Replays an end that came before the window existed; setting the focus would be pointless
    // then.
    if (m_endPending) {
        EndDialog(window, m_pendingResult);
        return;
    }
    FocusChanged(m_dialog.GetFocusId());
}

INT_PTR CWin32DialogWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SYSCOMMAND:
        if (OnSysCommand(static_cast<unsigned>(wParam))) {
            SetWindowLongPtrW(m_window, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    // TRUE stops the default handling, so the window goes away only if the model decides to end
    // the dialog.
    case WM_CLOSE:
        User([&] { m_dialog.UserClose(); });
        return TRUE;
    case WM_QUERYDRAGICON:
        SetWindowLongPtrW(m_window, DWLP_MSGRESULT,
                          reinterpret_cast<LONG_PTR>(m_backend.Icons().Small()));
        return TRUE;
    default:
        return FALSE;
    }
}

bool CWin32DialogWindow::OnCommand(int nativeId, int code, HWND control) {
    // Claims notifications caused by our own updates, or arriving after an exception, without
    // acting on them.
    if (m_syncing || m_error)
        return true;
    // Enter and Escape arrive without a control window: the OK and cancel commands.
    if (!control) {
        if (nativeId == IDCANCEL)
            User([&] { m_dialog.UserClose(); });
        else
            User([&] { m_dialog.UserClick(nativeId); });
        return true;
    }
    // An id that matches no control yields the control count, which fails the range check and
    // leaves the message to the system.
    const std::size_t index = IndexOfNativeId(nativeId);
    if (index >= m_controls.size())
        return false;
    const CControl& model = *m_dialog.Controls()[index];
    const int id = model.Id();
    switch (model.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        if (code == BN_CLICKED)
            User([&] { m_dialog.UserClick(id); });
        else if (code == BN_SETFOCUS)
            User([&] { m_dialog.UserFocus(id); });
        return true;
    case ControlKind::Edit:
        if (code == EN_CHANGE) {
            // Marks the control for as long as the model handles the typing, because that leads
            // back into a refresh that would otherwise move the caret. User catches exceptions, so
            // the mark is always removed.
            m_typingId = id;
            User([&] { m_dialog.UserType(id, WindowText(control)); });
            m_typingId = IDC_STATIC;
        } else if (code == EN_SETFOCUS) {
            User([&] { m_dialog.UserFocus(id); });
        }
        return true;
    case ControlKind::ComboBox:
        if (code == CBN_EDITCHANGE) {
            m_typingId = id;
            User([&] { m_dialog.UserType(id, WindowText(control)); });
            m_typingId = IDC_STATIC;
        } else if (code == CBN_SELCHANGE) {
            // A negative value means that nothing is selected and is not passed on. The index is
            // valid for the model because both lists have the same order.
            const int item = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
            if (item >= 0)
                User([&] { m_dialog.UserSelectItem(id, item); });
        } else if (code == CBN_SETFOCUS) {
            User([&] { m_dialog.UserFocus(id); });
        }
        return true;
    case ControlKind::ListBox:
        if (code == LBN_SELCHANGE) {
            // Sends the state of the whole list rather than the one change, which serves single
            // and multiple selection alike. With the second of three items selected the model gets
            // {false, true, false}.
            std::vector<bool> selected;
            const int count = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i)
                selected.push_back(SendMessageW(control, LB_GETSEL, static_cast<WPARAM>(i), 0) >
                                   0);
            User([&] { m_dialog.UserSetSelection(id, selected); });
        } else if (code == LBN_SETFOCUS) {
            User([&] { m_dialog.UserFocus(id); });
        }
        return true;
    default:
        return true;
    }
}

// Claims only commands that the dialog added to the system menu; command 0 marks a separator.
// Others, such as moving or closing, go on to the system, and its close command comes back as
// WM_CLOSE.
bool CWin32DialogWindow::OnSysCommand(unsigned command) {
    for (const SystemMenuItem& item : m_dialog.SystemMenu())
        if (item.command != 0 && (command & kSysCommandMask) == (item.command & kSysCommandMask)) {
            User([&] { m_dialog.UserSystemCommand(command); });
            return true;
        }
    return false;
}

// The one gate through which user actions reach the model. It drops them during our own updates
// and after an exception, and lets nothing thrown escape.
template <class F>
void CWin32DialogWindow::User(F action) {
    if (m_syncing || m_error)
        return;
    try {
        action();
    } catch (...) {
        // Exceptions must not cross the system's dialog procedure: end the page and rethrow
        // once DialogBoxIndirectParam has returned.
        m_error = std::current_exception();
        // m_error is set first, so messages that arrive while the window closes are already
        // ignored.
        m_dialog.EndDialog(IDCANCEL);
    }
}

// Called when the model has ended. The native window closes with the same result, at once or, if
// there is none yet, from OnInit.
void CWin32DialogWindow::Ended(int result) {
    if (m_window)
        EndDialog(m_window, result);
    else {
        m_endPending = true;
        m_pendingResult = result;
    }
}

void CWin32DialogWindow::FocusChanged(int id) {
    const CControl* control = m_dialog.FindControl(id);
    if (!control || !m_window)
        return;
    HWND target = ControlWindow(*control);
    if (!target)
        return;
    // SetFocus makes the control send its focus notification before it returns; the flag keeps
    // that from being reported as the user's doing. The old value is restored so that nested
    // updates stay marked.
    const bool syncing = std::exchange(m_syncing, true);
    SetFocus(target);
    m_syncing = syncing;
}

void CWin32DialogWindow::FrameChanged() {
    if (!m_window)
        return;
    // The model's icons only decide whether there is one; what is shown is the drawn application
    // icon.
    const bool hasIcon = m_dialog.GetIcon(true) || m_dialog.GetIcon(false);
    SendMessageW(m_window, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(hasIcon ? m_backend.Icons().Big() : nullptr));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(hasIcon ? m_backend.Icons().Small() : nullptr));
    const auto& items = m_dialog.SystemMenu();
    // Throws away items appended by an earlier call, so repeated calls do not pile them up. The
    // menu handle must be fetched anew afterwards because the old one is destroyed.
    GetSystemMenu(m_window, TRUE); // back to the system's own items
    if (items.empty())
        return;
    HMENU menu = GetSystemMenu(m_window, FALSE);
    if (!menu)
        return;
    for (const SystemMenuItem& item : items) {
        if (item.command == 0)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING, item.command, Wide(item.text).c_str());
    }
}

HWND CWin32DialogWindow::ControlWindow(const CControl& control) const {
    const std::size_t index = IndexOf(control);
    return index < m_controls.size() ? m_controls[index] : nullptr;
}

// Reverse of Win32ControlId: compares the derived id of each control and returns the control count
// when none matches.
std::size_t CWin32DialogWindow::IndexOfNativeId(int nativeId) const {
    const auto& controls = m_dialog.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (Win32ControlId(controls[i]->Id(), i) == nativeId)
            return i;
    return controls.size();
}

// Compares addresses, not ids, because several controls may share IDC_STATIC. A control of another
// dialog gives the control count.
std::size_t CWin32DialogWindow::IndexOf(const CControl& control) const {
    const auto& controls = m_dialog.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].get() == &control)
            return i;
    return controls.size();
}

void CWin32DialogWindow::ControlChanged(const CControl& control) {
    // Before OnInit m_controls is empty and the change is dropped. Nothing is lost, since OnInit
    // refreshes every control from the model.
    const std::size_t index = IndexOf(control);
    if (index < m_controls.size())
        Refresh(index);
}

// Brings one native control in line with the model. Values are mostly compared before they are
// written, which avoids flicker and keeps the caret and scroll position.
void CWin32DialogWindow::Refresh(std::size_t index) {
    HWND window = m_controls[index];
    if (!window)
        return;
    const CControl& control = *m_dialog.Controls()[index];
    // Setting text makes an edit box send EN_CHANGE, which would otherwise return to the model as
    // typing.
    const bool syncing = std::exchange(m_syncing, true);
    EnableWindow(window, control.IsWindowEnabled());
    switch (control.Kind()) {
    case ControlKind::Edit:
        RefreshEdit(control, window);
        break;
    case ControlKind::ComboBox:
        RefreshComboBox(control, window);
        break;
    case ControlKind::ListBox:
        RefreshListBox(control, window);
        break;
    case ControlKind::Icon:
        break;
    default:
        if (WindowText(window) != control.GetWindowText())
            SetWindowTextA(window, control.GetWindowText().c_str());
        if (control.Kind() == ControlKind::CheckBox || control.Kind() == ControlKind::RadioButton)
            SendMessageW(window, BM_SETCHECK, control.GetCheck() ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    }
    // Restores the previous value instead of false, so a refresh inside another update does not
    // lift the outer guard.
    m_syncing = syncing;
}

void CWin32DialogWindow::ApplyFont(const CControl& control, HWND window) {
    if (!control.GetFont())
        return;
    const FontSpec& wanted = *control.GetFont();
    // Controls that ask for the same font share one object, and a refresh with the font already
    // set sends nothing.
    for (const auto& font : m_fonts)
        if (font->Wanted() == wanted) {
            if (reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) != font->Get())
                SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font->Get()), TRUE);
            return;
        }
    auto font = std::make_unique<CPointFont>(wanted, window);
    if (font->Get())
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font->Get()), TRUE);
    m_fonts.push_back(std::move(font));
}

void CWin32DialogWindow::RefreshEdit(const CControl& control, HWND window) {
    // Writing the text puts the caret back to the start, so text that already matches is left
    // untouched.
    if (WindowText(window) != control.GetWindowText())
        SetWindowTextA(window, control.GetWindowText().c_str());
    ApplyFont(control, window);
    if (m_typingId == control.Id())
        return; // the control's own caret is the user's
    const auto [start, end] = control.GetEditSel();
    SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    SendMessageW(window, EM_SCROLLCARET, 0, 0);
}

std::vector<std::string> CWin32DialogWindow::NativeItems(HWND window, UINT countMessage,
                                                         UINT lengthMessage,
                                                         UINT textMessage) const {
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(window, countMessage, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(window, lengthMessage, static_cast<WPARAM>(i), 0);
        // One byte more than the reported length for the terminator; an error, reported as a
        // negative length, still leaves room for it. The reported length can be too large, so the
        // text is cut at its terminator afterwards.
        std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
        SendMessageA(window, textMessage, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
        items.push_back(std::move(text));
    }
    return items;
}

// The order matters: refilling the list clears the selection, and setting the selection overwrites
// the edit field. So items come first, then the selection, then the text, and the marked range in
// the text last.
void CWin32DialogWindow::RefreshComboBox(const CControl& control, HWND window) {
    const auto& items = control.Items();
    const std::vector<std::string> shown =
        NativeItems(window, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
    bool same = shown.size() == items.size();
    for (std::size_t i = 0; same && i < items.size(); ++i)
        same = shown[i] == items[i].text;
    if (!same) {
        SendMessageA(window, CB_RESETCONTENT, 0, 0);
        for (const ListItem& item : items)
            SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    }
    if (static_cast<int>(SendMessageA(window, CB_GETCURSEL, 0, 0)) != control.GetCurSel())
        SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(control.GetCurSel()), 0);
    // Typed text need not match any item, so it is written separately. Boxes without
    // kStyleDropDown have no edit field and show the selected item.
    if (control.HasStyle(kStyleDropDown) && WindowText(window) != control.GetWindowText())
        SetWindowTextA(window, control.GetWindowText().c_str());
    SendMessageA(window, CB_SETHORIZONTALEXTENT,
                 static_cast<WPARAM>(control.GetHorizontalExtent()), 0);
    if (m_typingId != control.Id() && control.HasStyle(kStyleDropDown)) {
        const auto [start, end] = control.GetEditSel();
        SendMessageA(window, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
    }
}

void CWin32DialogWindow::RefreshListBox(const CControl& control, HWND window) {
    const auto& items = control.Items();
    const std::vector<std::string> shown =
        NativeItems(window, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
    bool same = shown.size() == items.size();
    for (std::size_t i = 0; same && i < items.size(); ++i)
        same = shown[i] == items[i].text;
    if (!same) {
        SendMessageA(window, LB_RESETCONTENT, 0, 0);
        for (const ListItem& item : items)
            SendMessageA(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    }
    const bool multiple = control.HasStyle(kStyleMultipleSelection);
    // Touches only items whose state differs from the model. LB_SETSEL works only on
    // multiple-selection boxes; on a single-selection box LB_SETCURSEL selects the new item and
    // drops the old one itself.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool shownSelected = SendMessageA(window, LB_GETSEL, i, 0) > 0;
        if (shownSelected == items[i].selected)
            continue;
        if (multiple)
            SendMessageA(window, LB_SETSEL, items[i].selected ? TRUE : FALSE,
                         static_cast<LPARAM>(i));
        else if (items[i].selected)
            SendMessageA(window, LB_SETCURSEL, i, 0);
    }
}

// ---- CWin32DialogBackend ----

CWin32DialogBackend::CWin32DialogBackend() = default;

// The innermost window that already exists natively. A window on the stack that is still being
// created has no handle and is passed over; with none left the result is null.
HWND CWin32DialogBackend::ActiveWindow() const {
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if ((*it)->Window())
            return (*it)->Window();
    return nullptr;
}

std::unique_ptr<CDialogWindow> CWin32DialogBackend::CreateDialogWindow(CDialog& dialog) {
    // The owner is settled here, before the new window is on the stack, so it is the page from
    // which this one was opened.
    return std::make_unique<CWin32DialogWindow>(dialog, *this, ActiveWindow());
}

int CWin32DialogBackend::MessageBox(const std::string& text, const std::string& title,
                                    MessageBoxIcon icon) {
    // Without an owner the box could open behind other programs, so it is asked to come to the
    // front.
    const UINT type = MB_OK | (icon == MessageBoxIcon::Information ? MB_ICONINFORMATION : 0u) |
                      (ActiveWindow() ? 0u : MB_SETFOREGROUND);
    MessageBoxA(ActiveWindow(), text.c_str(), title.c_str(), type);
    return IDOK;
}

// "description\0pattern;pattern\0...\0\0", the form of OPENFILENAME's filter.
std::string NativeFilter(std::string_view filter) {
    // "Text|*.a;*.b|" becomes "Text", a zero, "*.a;*.b", a zero and a final zero. A filter without
    // entries yields the final zero alone, a size of 1, by which RunFileDialog tells that there is
    // nothing to offer.
    std::string native;
    for (const FileFilter& entry : ParseFileFilter(filter)) {
        native += entry.description;
        native += '\0';
        for (std::size_t i = 0; i < entry.patterns.size(); ++i) {
            if (i)
                native += ';';
            native += entry.patterns[i];
        }
        native += '\0';
    }
    native += '\0';
    return native;
}

std::optional<std::string> CWin32DialogBackend::RunFileDialog(const FileDialogRequest& request,
                                                              bool save) {
    // Carries the suggested name in and the chosen path out. At most one byte less than its size
    // is copied in, so a terminator always remains.
    std::vector<char> path(kPathBufferChars, '\0');
    request.fileName.copy(path.data(), std::min(request.fileName.size(), path.size() - 1));
    const std::string filter = NativeFilter(request.filter);
    // The structure only points to path, filter and the request's strings; all of them live until
    // the call has returned.
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ActiveWindow();
    dialog.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    dialog.lpstrDefExt = request.defaultExtension.empty() ? nullptr
                                                           : request.defaultExtension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (request.fileMustExist)
        dialog.Flags |= OFN_FILEMUSTEXIST;
    if (request.overwritePrompt)
        dialog.Flags |= OFN_OVERWRITEPROMPT;
    if (request.hideReadOnly)
        dialog.Flags |= OFN_HIDEREADONLY;
    const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    // Cancelling and a failure of the dialog, such as a path too long for the buffer, look the
    // same to the caller: no file.
    if (!chosen)
        return std::nullopt;
    return std::string(path.data());
}

std::optional<std::string> CWin32DialogBackend::OpenFileDialog(const FileDialogRequest& request) {
    return RunFileDialog(request, false);
}

std::optional<std::string> CWin32DialogBackend::SaveFileDialog(const FileDialogRequest& request) {
    return RunFileDialog(request, true);
}

void CWin32DialogBackend::BeginWaitCursor() {
    // Keeps the cursor that was showing, so nested waits unwind in reverse order and the outermost
    // end brings back the first one.
    m_savedCursors.push_back(SetCursor(LoadCursorA(nullptr, IDC_WAIT)));
}

void CWin32DialogBackend::EndWaitCursor() {
    // An end without a matching begin changes nothing.
    if (m_savedCursors.empty())
        return;
    SetCursor(m_savedCursors.back());
    m_savedCursors.pop_back();
}

// Asks the innermost window first. Each window knows only its own controls, so one that is not on
// a running page gives null.
HWND CWin32DialogBackend::ControlWindow(const CControl& control) const {
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if (HWND window = (*it)->ControlWindow(control))
            return window;
    return nullptr;
}

// The control's display context with its font selected, released with the holder.
class CControlDC {
public:
    // With a null window, GetDC gives the screen's context and the default GUI font is used, so
    // text can be measured even before the page is shown.
    explicit CControlDC(HWND window) : m_window(window), m_dc(GetDC(window)) {
        HFONT font = window ? reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0))
                            : nullptr;
        if (m_dc)
            m_oldFont = SelectObject(m_dc, font ? static_cast<HGDIOBJ>(font)
                                                : GetStockObject(DEFAULT_GUI_FONT));
    }
    CControlDC(const CControlDC&) = delete;
    CControlDC& operator=(const CControlDC&) = delete;
    ~CControlDC() {
        if (!m_dc)
            return;
        // The context must get its original font back before it is released.
        SelectObject(m_dc, m_oldFont);
        ReleaseDC(m_window, m_dc);
    }
    HDC Get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
    HGDIOBJ m_oldFont = nullptr;
};

// The width in pixels in the control's current font, or 0 when it cannot be measured.
int CWin32DialogBackend::TextExtent(const CControl& control, std::string_view text) {
    CControlDC dc(ControlWindow(control));
    SIZE size{};
    if (!dc.Get() ||
        !GetTextExtentPoint32A(dc.Get(), text.data(), static_cast<int>(text.size()), &size))
        return 0;
    return size.cx;
}

int CWin32DialogBackend::AverageCharWidth(const CControl& control) {
    CControlDC dc(ControlWindow(control));
    TEXTMETRICA metrics{};
    if (!dc.Get() || !GetTextMetricsA(dc.Get(), &metrics))
        return 0;
    return metrics.tmAveCharWidth;
}

// Makes the font only to see whether it can be made, and deletes it on return; ApplyFont creates
// the ones in use. The system substitutes a missing face, so true does not prove that the named
// face is installed.
bool CWin32DialogBackend::CreatePointFont(const FontSpec& font) {
    const CPointFont made(font, ActiveWindow());
    return made.Get() != nullptr;
}

bool HasInteractiveDesktop() {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    if (!station ||
        !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
        return true; // cannot tell: assume the usual desktop
    // Processes such as services usually run in a window station without this flag, where nobody
    // would see a dialog.
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Whether a window can be made at all: under Wine without an X display it cannot.
bool CanCreateWindows() {
    // Lacks WS_VISIBLE, so nothing appears on the screen while it exists.
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (!probe)
        return false;
    DestroyWindow(probe);
    return true;
}

} // namespace

int Win32ControlId(int templateId, std::size_t templateIndex) {
    // Building the template and looking up controls both use this, so an unnamed control at index
    // 3 is 0xE003 in both places. Named controls keep their ids.
    return templateId == IDC_STATIC ? kFirstAnonymousId + static_cast<int>(templateIndex)
                                    : templateId;
}

std::unique_ptr<CDialogBackend> MakeWin32DialogBackend() {
    return std::make_unique<CWin32DialogBackend>();
}

std::unique_ptr<CDialogBackend> CreateWin32DialogBackend() {
    // The desktop check goes first and spares the trial window when nobody could see it. Null
    // tells the caller that no dialogs can be shown.
    return HasInteractiveDesktop() && CanCreateWindows() ? MakeWin32DialogBackend() : nullptr;
}

} // namespace tarvik::dialog

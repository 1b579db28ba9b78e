#include "ui/dialog.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tarvik::dialog {

namespace {

constexpr unsigned kSysCommandMask = 0xFFF0;
constexpr unsigned kSysCommandClose = 0xF060;

// Sorted list and combo boxes order their items without regard to case.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool TakesFocus(const CControl& control) {
    switch (control.Kind()) {
    case ControlKind::GroupBox:
    case ControlKind::Label:
    case ControlKind::Icon:
        return false;
    default:
        return control.IsWindowEnabled();
    }
}

bool IsButton(const CControl& control) {
    return control.Kind() == ControlKind::PushButton ||
           control.Kind() == ControlKind::RadioButton || control.Kind() == ControlKind::CheckBox;
}

} // namespace

// ---- CControl ----

CControl::CControl(CDialog& owner, const ControlTemplate& tmpl)
    : m_owner(owner), m_template(tmpl), m_enabled((tmpl.style & kStyleDisabled) == 0) {
    if (tmpl.kind != ControlKind::ComboBox && tmpl.kind != ControlKind::ListBox)
        m_text = tmpl.text;
}

void CControl::Changed() {
    m_owner.NotifyChanged(*this);
}

void CControl::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount())
        throw std::out_of_range("item index out of range");
}

void CControl::EnableWindow(bool enable) {
    m_enabled = enable;
    Changed();
}

void CControl::SetWindowText(std::string text) {
    m_text = std::move(text);
    const int length = static_cast<int>(m_text.size());
    m_editSel = {std::min(m_editSel.first, length), std::min(m_editSel.second, length)};
    Changed();
}

void CControl::SetCheck(int check) {
    m_check = check ? 1 : 0;
    Changed();
}

int CControl::AddString(std::string text) {
    auto at = m_items.end();
    if (HasStyle(kStyleSorted))
        at = std::upper_bound(m_items.begin(), m_items.end(), text,
                              [](const std::string& t, const ListItem& item) {
                                  return LessIgnoringCase(t, item.text);
                              });
    const int index = static_cast<int>(at - m_items.begin());
    m_items.insert(at, ListItem{std::move(text), {}, false});
    if (m_curSel >= index)
        ++m_curSel;
    Changed();
    return index;
}

const std::string& CControl::GetItemText(int index) const {
    CheckIndex(index);
    return m_items[static_cast<std::size_t>(index)].text;
}

void CControl::SetItemData(int index, std::any data) {
    CheckIndex(index);
    m_items[static_cast<std::size_t>(index)].data = std::move(data);
}

const std::any& CControl::GetItemData(int index) const {
    CheckIndex(index);
    return m_items[static_cast<std::size_t>(index)].data;
}

void CControl::ResetContent() {
    m_items.clear();
    m_curSel = kNoItem;
    if (Kind() == ControlKind::ComboBox)
        m_text.clear();
    Changed();
}

void CControl::SetCurSel(int index) {
    if (index != kNoItem)
        CheckIndex(index);
    m_curSel = index;
    if (Kind() == ControlKind::ComboBox)
        m_text = index == kNoItem ? std::string() : m_items[static_cast<std::size_t>(index)].text;
    Changed();
}

void CControl::DropCurSel() {
    m_curSel = kNoItem;
    Changed();
}

bool CControl::GetSel(int index) const {
    CheckIndex(index);
    return m_items[static_cast<std::size_t>(index)].selected;
}

void CControl::SetSel(int index, bool select) {
    CheckIndex(index);
    m_items[static_cast<std::size_t>(index)].selected = select;
    Changed();
}

void CControl::SelItemRange(bool select, int first, int last) {
    if (GetCount() == 0)
        return;
    first = std::max(first, 0);
    last = std::min(last, GetCount() - 1);
    for (int i = first; i <= last; ++i)
        m_items[static_cast<std::size_t>(i)].selected = select;
    Changed();
}

int CControl::GetSelCount() const {
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(),
                                          [](const ListItem& item) { return item.selected; }));
}

std::vector<int> CControl::GetSelItems() const {
    std::vector<int> selected;
    for (int i = 0; i < GetCount(); ++i)
        if (m_items[static_cast<std::size_t>(i)].selected)
            selected.push_back(i);
    return selected;
}

void CControl::SetHorizontalExtent(int pixels) {
    m_horizontalExtent = pixels;
    Changed();
}

void CControl::SetEditSel(int start, int end) {
    const int length = static_cast<int>(m_text.size());
    if (end < 0)
        end = length;
    m_editSel = {std::clamp(start, 0, length), std::clamp(end, 0, length)};
    Changed();
}

void CControl::SetFont(std::optional<FontSpec> font) {
    m_font = std::move(font);
    Changed();
}

// ---- CControlRef, data exchange, fonts ----

void CControlRef::Attach(CDialog& dialog, int id) {
    m_dialog = &dialog;
    m_id = id;
}

CControl& CControlRef::Get() const {
    CControl* control = m_dialog ? m_dialog->FindControl(m_id) : nullptr;
    if (!control)
        throw std::logic_error("control member used while its control does not exist");
    return *control;
}

void DDX_Text(CDataExchange& dx, int id, std::string& value) {
    CControl& control = dx.m_pDlgWnd->GetDlgItem(id);
    if (dx.m_bSaveAndValidate)
        value = control.GetWindowText();
    else
        control.SetWindowText(value);
}

void DDX_Control(CDataExchange& dx, int id, CControlRef& control) {
    dx.m_pDlgWnd->GetDlgItem(id);
    control.Attach(*dx.m_pDlgWnd, id);
}

bool CFont::CreatePointFont(int pointTenths, std::string face, CDialogBackend& backend) {
    FontSpec fontSpec{std::move(face), pointTenths};
    if (!backend.CreatePointFont(fontSpec))
        return false;
    m_font = std::move(fontSpec);
    return true;
}

// ---- CDialog ----

CDialog::CDialog(const DialogTemplate& tmpl, CDialogBackend& backend)
    : m_template(tmpl), m_backend(backend) {}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
    if (m_created)
        throw std::logic_error("dialog is already running");
    CreateControls();
    try {
        m_window = m_backend.CreateDialogWindow(*this);
        if (OnInitDialog())
            SetInitialFocus();
        if (!m_ended)
            m_window->Run();
    } catch (...) {
        DestroyWindow();
        throw;
    }
    DestroyWindow();
    return m_result;
}

void CDialog::CreateControls() {
    m_controls.clear();
    for (const ControlTemplate& tmpl : m_template.controls)
        m_controls.push_back(std::make_unique<CControl>(*this, tmpl));
    m_systemMenu.clear();
    m_focusId = IDC_STATIC;
    m_ended = false;
    m_result = IDCANCEL;
    m_created = true;
}

void CDialog::DestroyWindow() {
    if (m_window)
        OnDestroy();
    m_window.reset();
    m_controls.clear();
    m_created = false;
    m_ended = true;
}

void CDialog::EndDialog(int result) {
    if (!m_created)
        return;
    m_result = result;
    m_ended = true;
    if (m_window)
        m_window->Ended(result);
}

bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange&) {}

void CDialog::OnOK() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnSysCommand(unsigned command) {
    if ((command & kSysCommandMask) == kSysCommandClose)
        UserClose();
}

void CDialog::OnCommand(int id, Notification notification, std::function<void()> handler) {
    m_handlers[{id, notification}] = std::move(handler);
}

void CDialog::Dispatch(int id, Notification notification) {
    const auto it = m_handlers.find({id, notification});
    if (it != m_handlers.end()) {
        // A handler may replace itself; run a copy.
        const std::function<void()> handler = it->second;
        handler();
    } else if (notification == Notification::Clicked && id == IDOK) {
        OnOK();
    } else if (notification == Notification::Clicked && id == IDCANCEL) {
        OnCancel();
    }
}

CControl* CDialog::FindControl(int id) {
    if (id == IDC_STATIC)
        return nullptr;
    for (const auto& control : m_controls)
        if (control->Id() == id)
            return control.get();
    return nullptr;
}

CControl& CDialog::GetDlgItem(int id) {
    CControl* control = FindControl(id);
    if (!control)
        throw std::out_of_range("dialog has no control " + std::to_string(id));
    return *control;
}

void CDialog::CheckRadioButton(int first, int last, int check) {
    for (const auto& control : m_controls)
        if (control->Kind() == ControlKind::RadioButton && control->Id() >= first &&
            control->Id() <= last)
            control->SetCheck(control->Id() == check ? 1 : 0);
}

bool CDialog::IsDlgButtonChecked(int id) {
    return GetDlgItem(id).GetCheck() != 0;
}

void CDialog::GotoDlgCtrl(int id) {
    SetFocusTo(id, true);
}

void CDialog::SetFocusTo(int id, bool byNavigation) {
    CControl* control = FindControl(id);
    if (!control || m_focusId == id)
        return;
    m_focusId = id;
    if (m_window)
        m_window->FocusChanged(id);
    if (byNavigation && control->Kind() == ControlKind::Edit)
        control->SetEditSel(0, -1);
    Dispatch(id, Notification::SetFocus);
}

void CDialog::SetInitialFocus() {
    for (const auto& control : m_controls)
        if (TakesFocus(*control)) {
            SetFocusTo(control->Id(), true);
            return;
        }
}

void CDialog::AppendSystemMenuSeparator() {
    m_systemMenu.push_back({});
    if (m_window)
        m_window->FrameChanged();
}

void CDialog::AppendSystemMenuItem(unsigned command, std::string text) {
    m_systemMenu.push_back({command, std::move(text)});
    if (m_window)
        m_window->FrameChanged();
}

void CDialog::SetIcon(int iconResource, bool big) {
    (big ? m_bigIcon : m_smallIcon) = iconResource;
    if (m_window)
        m_window->FrameChanged();
}

int CDialog::MessageBox(const std::string& text, const std::string& title, MessageBoxIcon icon) {
    return m_backend.MessageBox(text, title, icon);
}

void CDialog::NotifyChanged(const CControl& control) {
    if (m_window)
        m_window->ControlChanged(control);
}

// ---- user input ----

CControl* CDialog::UserControl(int id) {
    if (!m_created || m_ended)
        return nullptr;
    CControl* control = FindControl(id);
    return control && control->IsWindowEnabled() ? control : nullptr;
}

// Radio buttons form groups of consecutive radio buttons; kStyleGroup starts a new one.
void CDialog::CheckRadioInGroup(const CControl& radio) {
    auto self = std::find_if(m_controls.begin(), m_controls.end(),
                             [&](const auto& c) { return c.get() == &radio; });
    auto first = self;
    while (first != m_controls.begin() && !(*first)->HasStyle(kStyleGroup) &&
           (*std::prev(first))->Kind() == ControlKind::RadioButton)
        --first;
    for (auto it = first; it != m_controls.end(); ++it) {
        if ((*it)->Kind() != ControlKind::RadioButton ||
            (it != first && (*it)->HasStyle(kStyleGroup)))
            break;
        (*it)->SetCheck(it == self ? 1 : 0);
    }
}

bool CDialog::UserClick(int id) {
    CControl* control = UserControl(id);
    if (!control || !IsButton(*control))
        return false;
    if (control->Kind() == ControlKind::RadioButton)
        CheckRadioInGroup(*control);
    else if (control->Kind() == ControlKind::CheckBox)
        control->SetCheck(control->GetCheck() ? 0 : 1);
    Dispatch(id, Notification::Clicked);
    return true;
}

bool CDialog::UserType(int id, std::string text) {
    CControl* control = UserControl(id);
    if (!control ||
        (control->Kind() != ControlKind::Edit && control->Kind() != ControlKind::ComboBox) ||
        control->HasStyle(kStyleReadOnly))
        return false;
    const int caret = static_cast<int>(text.size());
    control->SetWindowText(std::move(text));
    if (control->Kind() == ControlKind::ComboBox && control->GetCurSel() != kNoItem)
        control->DropCurSel();
    control->SetEditSel(caret, caret);
    if (control->Kind() == ControlKind::ComboBox)
        Dispatch(id, Notification::EditUpdate);
    Dispatch(id, Notification::EditChange);
    return true;
}

bool CDialog::UserSelectItem(int id, int index) {
    CControl* control = UserControl(id);
    if (!control || control->Kind() != ControlKind::ComboBox || index < 0 ||
        index >= control->GetCount())
        return false;
    control->SetCurSel(index);
    Dispatch(id, Notification::SelChange);
    return true;
}

bool CDialog::UserToggleItem(int id, int index) {
    CControl* control = UserControl(id);
    if (!control || control->Kind() != ControlKind::ListBox || index < 0 ||
        index >= control->GetCount())
        return false;
    if (control->HasStyle(kStyleMultipleSelection)) {
        control->SetSel(index, !control->GetSel(index));
    } else {
        control->SelItemRange(false, 0, control->GetCount() - 1);
        control->SetSel(index, true);
    }
    if (control->HasStyle(kStyleNotify))
        Dispatch(id, Notification::SelChange);
    return true;
}

bool CDialog::UserSetSelection(int id, const std::vector<bool>& selected) {
    CControl* control = UserControl(id);
    if (!control || control->Kind() != ControlKind::ListBox ||
        static_cast<int>(selected.size()) != control->GetCount())
        return false;
    for (int i = 0; i < control->GetCount(); ++i)
        if (control->GetSel(i) != selected[static_cast<std::size_t>(i)])
            control->SetSel(i, selected[static_cast<std::size_t>(i)]);
    if (control->HasStyle(kStyleNotify))
        Dispatch(id, Notification::SelChange);
    return true;
}

bool CDialog::UserFocus(int id) {
    CControl* control = UserControl(id);
    if (!control || !TakesFocus(*control))
        return false;
    SetFocusTo(id, true);
    return true;
}

bool CDialog::UserSystemCommand(unsigned command) {
    if (!m_created || m_ended)
        return false;
    OnSysCommand(command);
    return true;
}

bool CDialog::UserClose() {
    if (!m_created || m_ended)
        return false;
    Dispatch(IDCANCEL, Notification::Clicked);
    return true;
}

} // namespace tarvik::dialog

/*
 * Lets the user pick a type library, list its components and generate from all or some of them.
 * The combo box is filled from the registry and by browsing, and each item carries the length of
 * its path so that the description can be cut off again. Show reads the library into the
 * application's m_components and m_coclasses, and list rows refer to m_components by key. Generate
 * narrows that catalogue to the selection, or reads the file if nothing was listed, and then
 * starts the output step. Changing the library empties both catalogues, so they do not describe a
 * file other than the chosen one.
 */
#include "wizard/type_library_dlg.h"

#include "app/reader_messages.h"
#include "app/tarvik_app.h"
#include "platform/api/comptr.h"
#include "platform/api/registry.h"
#include "platform/api/winpath.h"
#include "resources/dialogs.h"
#include "typeinfo/typelib_registry.h"
#include "wizard/page_message.h"

#include <set>

namespace tarvik {

using namespace tarvik::dialog;

namespace {

// Subkey names of Typelib are read into a buffer of this many characters.
constexpr DWORD kTypeLibKeyChars = 257;

// Used just for opening the file. Messages and the dictionary keep the name as the user chose it.
OleString WidePath(const std::string& path) {
    return FileNameToWide(ResolveWindowsPath(path));
}

} // namespace

// A kind not handled here, such as a record or an alias, gives an empty string.
std::string ComponentKindName(unsigned typeKind) {
    switch (typeKind) {
    case TKIND_ENUM:
        return LoadStringResource(IDS_KIND_ENUM);
    case TKIND_MODULE:
        return LoadStringResource(IDS_KIND_MODULE);
    case TKIND_INTERFACE:
        return LoadStringResource(IDS_KIND_INTERFACE);
    case TKIND_DISPATCH:
        return LoadStringResource(IDS_KIND_DISPINTERFACE);
    case TKIND_COCLASS:
        return LoadStringResource(IDS_KIND_COCLASS);
    default:
        return {};
    }
}

CTypeLibraryDlg::CTypeLibraryDlg(CTarvikApp& app, CDialogBackend& backend)
    : CDialog(LoadDialogTemplate(IDD_TYPE_LIBRARY), backend), m_app(app) {
    OnCommand(IDC_BROWSE, Notification::Clicked, [this] { OnBrowse(); });
    OnCommand(IDC_SHOW, Notification::Clicked, [this] { OnShow(); });
    OnCommand(IDC_SELECT_ALL, Notification::Clicked, [this] { OnSelectAll(); });
    OnCommand(IDC_GENERATE, Notification::Clicked, [this] { OnGenerate(); });
    // Picking another item and typing a name both make the listed components stale. Without the
    // reset, OnGenerate would find m_components filled and generate the former library's
    // components under the new file name.
    for (Notification n :
         {Notification::SelChange, Notification::EditChange, Notification::EditUpdate})
        OnCommand(IDC_LIBRARY, n, [this] { ResetComponents(); });
}

// The catalogues belong to the application, not to the page, so they are emptied here explicitly;
// m_app must still be alive at this point.
CTypeLibraryDlg::~CTypeLibraryDlg() {
    ClearComponents(m_app.m_components);
    ClearComponents(m_app.m_coclasses);
}

void CTypeLibraryDlg::DoDataExchange(CDataExchange& dx) {
    DDX_Control(dx, IDC_SELECT_ALL, m_selectAllButton);
    DDX_Control(dx, IDC_LIBRARY, m_libraryCombo);
    DDX_Control(dx, IDC_COMPONENTS, m_componentList);
    // For a selected item this takes the whole text, description included, so after each
    // UpdateData(true) CutToSelectedPath has to run before m_fileName is used as a path.
    DDX_Text(dx, IDC_LIBRARY, m_fileName);
}

// Turns the encapsulation type in the dictionary into the type kind to list. Two settings give
// TKIND_MODULE, and dllFlag, which may be null, tells them apart: it is 1 for kEncapDll alone. A
// missing or different setting gives 0.
std::int32_t CTypeLibraryDlg::GetLoadKind(int* dllFlag) const {
    if (dllFlag)
        *dllFlag = 0;
    const std::string encap = m_app.Lookup(kEncapType).value_or("");
    if (encap == kEncapAppObj || encap == kEncapTlbDisp)
        return TKIND_DISPATCH;
    if (encap == kEncapTlbCom)
        return TKIND_INTERFACE;
    if (encap == kEncapTlbDll)
        return TKIND_MODULE;
    if (encap == kEncapDll) {
        if (dllFlag)
            *dllFlag = 1;
        return TKIND_MODULE;
    }
    return 0;
}

bool CTypeLibraryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    AddRegisteredLibraries();
    return true;
}

void CTypeLibraryDlg::AddRegisteredLibraries() {
    UniqueHKey typeLibs;
    // Without the key the combo box stays empty, and a library can still be browsed for.
    if (RegOpenKey(HKEY_CLASSES_ROOT, "Typelib", typeLibs.Put()) != ERROR_SUCCESS)
        return;
    int greatestWidth = 0;
    char name[kTypeLibKeyChars];
    for (DWORD index = 0;; ++index) {
        const LONG status = RegEnumKey(typeLibs.Get(), index, name, kTypeLibKeyChars);
        if (status == ERROR_MORE_DATA)
            continue; // a name too long to be a GUID
        // The normal end is running out of subkeys; another error ends the loop as well, and the
        // libraries added so far stay.
        if (status != ERROR_SUCCESS)
            break;
        // Subkeys whose names do not parse as a GUID are passed over.
        GUID libraryId{};
        if (FAILED(CLSIDFromString(FromAnsi(name).c_str(), &libraryId)))
            continue;
        // One library id may have several registered versions, and each gets its own item. The
        // path length is taken before the description is appended.
        for (const auto& version : FindRegisteredTypeLib(libraryId, 0, 0, 0))
            AddLibraryItem(version->m_path + " (" + version->m_description + ")",
                           version->m_path.size(), greatestWidth);
    }
    if (m_libraryCombo->GetCount() > 0)
        m_libraryCombo->SetCurSel(0);
}

void CTypeLibraryDlg::AddLibraryItem(const std::string& text, std::size_t pathLength,
                                     int& greatestWidth) {
    CControl& combo = m_libraryCombo.Get();
    // One average character is added as a margin. The extent is set only when an item is wider
    // than those before it: widths of 300, 250 and 320 set it twice. The caller keeps
    // greatestWidth across its loop.
    const int width = Backend().TextExtent(combo, text) + Backend().AverageCharWidth(combo);
    if (width > greatestWidth) {
        greatestWidth = width;
        combo.SetHorizontalExtent(width);
    }
    // The returned index is used for the data because a sorted list may insert the item anywhere.
    // The value must be stored as std::size_t, since CutToSelectedPath asks for exactly that type
    // and would otherwise ignore it.
    const int index = combo.AddString(text);
    combo.SetItemData(index, pathLength);
}

void CTypeLibraryDlg::OnBrowse() {
    int dllFlag = 0;
    m_loadKind = GetLoadKind(&dllFlag);
    // A module read through a type library still needs the type library filter; the DLL filter is
    // for kEncapDll.
    const bool dll = m_loadKind == TKIND_MODULE && dllFlag;
    FileDialogRequest request;
    request.filter = LoadStringResource(dll ? IDS_DLL_FILTER : IDS_TYPELIB_FILTER);
    request.title = LoadStringResource(dll ? IDS_DLL_TITLE : IDS_TYPELIB_TITLE);
    request.defaultExtension = dll ? "dll" : "tlb";
    request.fileMustExist = true;
    // Cancelling leaves the library and the listed components as they were.
    const std::optional<std::string> path = Backend().OpenFileDialog(request);
    if (!path)
        return;
    ResetComponents();
    const int index = m_libraryCombo->AddString(*path);
    // The item is the bare path, so its length equals the text's and CutToSelectedPath removes
    // nothing.
    m_libraryCombo->SetItemData(index, path->size());
    m_libraryCombo->SetCurSel(index);
}

void CTypeLibraryDlg::OnSelectAll() {
    // The last index is inclusive: five rows are selected as 0 to 4.
    m_componentList->SelItemRange(true, 0, m_componentList->GetCount() - 1);
}

void CTypeLibraryDlg::EmptyComponentList() {
    m_componentList->ResetContent();
}

// Back to the state before Show: no rows, both controls disabled and both catalogues empty.
// OnGenerate reads an empty m_components as a sign that nothing was listed.
void CTypeLibraryDlg::ResetComponents() {
    EmptyComponentList();
    m_componentList->EnableWindow(false);
    m_selectAllButton->EnableWindow(false);
    ClearComponents(m_app.m_components);
    ClearComponents(m_app.m_coclasses);
}

// A selected item's text is its path, then maybe a description; its data is the path length.
void CTypeLibraryDlg::CutToSelectedPath() {
    // Expects m_fileName to have just been read from the combo box. With no item selected the name
    // was typed and is kept whole.
    const int selected = m_libraryCombo->GetCurSel();
    if (selected == kNoItem)
        return;
    // For "C:\a.tlb (Lib)" the stored length is 8, so the 14 characters are cut to "C:\a.tlb". The
    // size test means the name is only ever shortened, not padded.
    const auto* length = std::any_cast<std::size_t>(&m_libraryCombo->GetItemData(selected));
    if (length && *length < m_fileName.size())
        m_fileName.resize(*length);
}

void CTypeLibraryDlg::OnShow() {
    UpdateData(true);
    EmptyComponentList();
    if (m_fileName.empty())
        return;
    CutToSelectedPath();
    const OleString path = WidePath(m_fileName);
    // Emptied before reading, so pressing Show twice does not mix the entries of two reads.
    ClearComponents(m_app.m_components);
    ClearComponents(m_app.m_coclasses);
    m_loadKind = GetLoadKind();
    ComPtr<ITypeLib> library;
    const ReaderError result =
        m_app.m_reader.ListComponents(path.c_str(), static_cast<TYPEKIND>(m_loadKind), library,
                                      m_app.m_components, m_app.m_coclasses);
    // The user sees the file name with the reader's message, and the list stays empty.
    if (result != ReaderError::None) {
        ShowPageMessage(*this, m_fileName + ReaderMessageText(result));
        return;
    }
    FillComponentList();
    library.Reset();
    m_componentList->EnableWindow(true);
    m_selectAllButton->EnableWindow(true);
}

void CTypeLibraryDlg::FillComponentList() {
    CControl& list = m_componentList.Get();
    for (const auto& [key, entry] : m_app.m_components) {
        // An entry without a name gets no row and so cannot be selected. It stays in the
        // catalogue, and KeepSelectedComponents drops it as soon as something else is selected.
        if (!entry->m_name)
            continue;
        const int index = list.AddString(ComponentKindName(entry->m_typeKind) + " " +
                                         ToAnsi(entry->m_name.Get()));
        // The row remembers its catalogue key, because the shown text is not the key;
        // KeepSelectedComponents reads it back as a std::string.
        list.SetItemData(index, key);
    }
}

void CTypeLibraryDlg::OnGenerate() {
    if (!UpdateData(true))
        return;
    // A selected item only needs its description cut off. The test with CheckTypeLibFile below
    // applies to typed names.
    if (m_libraryCombo->GetCurSel() != kNoItem) {
        CutToSelectedPath();
    } else if (m_fileName.empty()) {
        // With no name given, the dictionary gets the marker and the page closes without
        // generating.
        m_app.SetAt(kFilName, m_app.NotSpecifiedMarker());
        EndDialog(IDOK);
        return;
    } else if (!CheckTypeLibFile(m_fileName)) {
        ShowPageMessage(*this,
                        FormatMessageText(LoadStringResource(IDS_FILE_NOT_TYPELIB), {m_fileName}));
        GotoDlgCtrl(IDC_LIBRARY);
        EndDialog(IDOK);
        return;
    }
    // Stored after the cut, so the dictionary receives the path without the description.
    m_app.SetAt(kFilName, m_fileName);
    // A filled catalogue comes from Show for this same library, because a change of library
    // empties it.
    if (!m_app.m_components.empty()) {
        KeepSelectedComponents();
    } else {
        // Nothing was shown: every component of the file is generated. A failure is the
        // driver's to report.
        const OleString path = WidePath(m_fileName);
        m_loadKind = GetLoadKind();
        ComPtr<ITypeLib> library;
        m_app.m_reader.ListComponents(path.c_str(), static_cast<TYPEKIND>(m_loadKind), library,
                                      m_app.m_components, m_app.m_coclasses);
    }
    std::string outputPath;
    // Runs before the page closes, while the catalogues are still filled; the destructor empties
    // them.
    m_app.ChooseOutputAndGenerate(outputPath);
    EndDialog(IDOK);
}

// With nothing selected the catalogue stays whole. The coclass catalogue is never pruned.
void CTypeLibraryDlg::KeepSelectedComponents() {
    std::set<std::string> selectedKeys;
    for (int index : m_componentList->GetSelItems())
        if (const auto* key = std::any_cast<std::string>(&m_componentList->GetItemData(index)))
            selectedKeys.insert(*key);
    if (selectedKeys.empty())
        return;
    // The keys are collected first and removed afterwards, because removing entries while
    // iterating over m_components could invalidate the loop's iterator. With A, B and C listed and
    // B selected, A and C are removed.
    std::vector<std::string> unselected;
    for (const auto& [key, entry] : m_app.m_components)
        if (!selectedKeys.contains(key))
            unselected.push_back(key);
    for (const std::string& key : unselected)
        RemoveComponent(m_app.m_components, key);
}

void CTypeLibraryDlg::OnDestroy() {
    // The list is emptied while its control still exists, ahead of the base class's own handling.
    EmptyComponentList();
    CDialog::OnDestroy();
}

} // namespace tarvik

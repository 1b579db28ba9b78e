/*
 * Builds the fixed templates of five dialog pages and hands them out by id. Small helpers turn
 * each row of kind, id, text and rectangle into a control, and one builder per page gathers its
 * rows into a template. The first lookup runs all five builders and fills a map that is kept from
 * then on, so later lookups only search it and share the same constant objects. No window is
 * created here: the result is plain data for a rendering to lay out.
 */
#include "resources/dialogs.h"

#include <map>
#include <stdexcept>

namespace tarvik {

using namespace tarvik::dialog;

namespace {

// Rectangles are measured in units taken from the font, so changing the face or the size rescales
// every page built by Dialog, not just its lettering.
constexpr char kDialogFont[] = "MS Sans Serif";
constexpr int kDialogPoints = 8;
constexpr char kRightsNotice[] = "Copyright (C) 2024-2026 Tarvik authors";

constexpr unsigned kEditLine = kStyleAutoHScroll;
// Sorted, so an item's position follows its text and not the order in which it was added; an
// insertion count can't serve as an index.
constexpr unsigned kLibraryCombo =
    kStyleDropDown | kStyleSorted | kStyleAutoHScroll | kStyleVScrollBar | kStyleHScrollBar;
// Created disabled, like the Select All button beside it, so nothing can be picked until the list
// is enabled.
constexpr unsigned kComponentList =
    kStyleSorted | kStyleMultipleSelection | kStyleNotify | kStyleVScrollBar | kStyleDisabled;
constexpr unsigned kHelpEdit = kStyleMultiLine | kStyleReadOnly | kStyleAutoVScroll |
                               kStyleVScrollBar | kStyleHScrollBar | kStyleBorder;

// Leaves the icon resource at 0, since only an icon control needs one; AboutTemplate fills it in
// afterwards.
ControlTemplate Control(ControlKind kind, int id, const char* text, DialogRect rect,
                        unsigned style = 0) {
    return ControlTemplate{kind, id, text, rect, style, 0};
}

DialogTemplate Dialog(int id, const char* title, int cx, int cy,
                      std::vector<ControlTemplate> controls) {
    return DialogTemplate{id, title, cx, cy, kDialogFont, kDialogPoints, std::move(controls)};
}

// The group style on the first radio button, and on none of the four after it, makes all five one
// group. Their ids don't follow the order on screen: the last button, IDC_DLL, is 1002, while the
// two above it are 1003 and 1004.
DialogTemplate SourceTemplate() {
    using K = ControlKind;
    return Dialog(
        IDD_SOURCE, "Fortran Tarvik", 303, 226,
        {
            Control(K::GroupBox, IDC_STATIC, "Select source of OLE type information",
                    {7, 7, 289, 92}),
            Control(K::RadioButton, IDC_AUTOMATION_OBJECT, "Automation Object", {17, 22, 269, 10},
                    kStyleGroup),
            Control(K::RadioButton, IDC_TLB_AUTOMATION,
                    "Type Library containing Automation information", {17, 37, 269, 10}),
            Control(K::RadioButton, IDC_TLB_COM,
                    "Type Library containing COM interface information", {17, 52, 269, 10}),
            Control(K::RadioButton, IDC_TLB_DLL, "Type Library containing DLL information",
                    {17, 67, 269, 10}),
            Control(K::RadioButton, IDC_DLL, "DLL containing type information", {17, 82, 269, 10}),
            Control(K::CheckBox, IDC_GEN_PROCS,
                    "Generate procedures to convert between Fortran and C strings",
                    {17, 110, 279, 10}, kStyleDisabled),
            Control(K::CheckBox, IDC_FORTRAN_2003,
                    "Write standard Fortran 2003 (ISO_C_BINDING) for any compiler",
                    {17, 122, 279, 10}),
            Control(K::Label, IDC_STATIC, "&Module Name:", {7, 135, 58, 8}),
            Control(K::Edit, IDC_MODULE_NAME, "", {68, 133, 228, 13}, kEditLine),
            Control(K::PushButton, IDC_NEXT, "Next", {183, 205, 50, 14}, kStyleDefaultButton),
            Control(K::PushButton, IDCANCEL, "Exit", {246, 205, 50, 14}),
        });
}

// The combo box's rectangle runs from 20 down to 120, past its group box, which ends at 43, and
// across the list box that starts at 62, so the rectangles of a page may overlap.
DialogTemplate TypeLibraryTemplate() {
    using K = ControlKind;
    return Dialog(
        IDD_TYPE_LIBRARY, "Type Library", 303, 226,
        {
            Control(K::GroupBox, IDC_STATIC, "Type Information File Name", {7, 7, 289, 36}),
            Control(K::ComboBox, IDC_LIBRARY, "", {15, 20, 215, 100}, kLibraryCombo),
            Control(K::PushButton, IDC_BROWSE, "Browse...", {238, 19, 50, 14}),
            Control(K::GroupBox, IDC_STATIC, "Component(s)", {7, 49, 289, 148}),
            Control(K::ListBox, IDC_COMPONENTS, "", {15, 62, 215, 128}, kComponentList),
            Control(K::PushButton, IDC_SHOW, "Show", {238, 62, 50, 14}),
            Control(K::PushButton, IDC_SELECT_ALL, "Select All", {238, 82, 50, 14}, kStyleDisabled),
            Control(K::PushButton, IDC_GENERATE, "Generate", {183, 205, 50, 14},
                    kStyleDefaultButton),
            Control(K::PushButton, IDCANCEL, "Cancel", {246, 205, 50, 14}),
        });
}

// Each label starts 2 units below its edit field because it is 8 high against 13: in the first row
// the middles fall at 36 and 36.5, so the two line up.
DialogTemplate AppObjectTemplate() {
    using K = ControlKind;
    return Dialog(IDD_APP_OBJECT, "Application Object", 303, 226,
                  {
                      Control(K::Label, IDC_STATIC, "Application Name:", {20, 32, 80, 8}),
                      Control(K::Edit, IDC_APP_NAME, "", {105, 30, 175, 13}, kEditLine),
                      Control(K::Label, IDC_STATIC, "Object Name:", {20, 57, 80, 8}),
                      Control(K::Edit, IDC_OBJ_NAME, "", {105, 55, 175, 13}, kEditLine),
                      Control(K::Label, IDC_STATIC, "Object Version:", {20, 82, 80, 8}),
                      Control(K::Edit, IDC_OBJ_VERSION, "", {105, 80, 175, 13}, kEditLine),
                      Control(K::PushButton, IDC_GENERATE, "Generate", {183, 205, 50, 14},
                              kStyleDefaultButton),
                      Control(K::PushButton, IDCANCEL, "Cancel", {246, 205, 50, 14}),
                  });
}

DialogTemplate AboutTemplate() {
    using K = ControlKind;
    ControlTemplate icon = Control(K::Icon, IDC_STATIC, "", {11, 17, 20, 20});
    // Has to be set before the list below is built, because the list takes a copy of the control.
    icon.iconResource = IDR_MAINFRAME;
    return Dialog(
        IDD_ABOUT, "About Fortran Tarvik", 217, 55,
        {
            icon,
            Control(K::Label, IDC_STATIC, "Fortran Tarvik", {40, 10, 134, 8}, kStyleNoPrefix),
            Control(K::Label, IDC_STATIC, kRightsNotice, {40, 25, 134, 8}),
            Control(K::PushButton, IDOK, "OK", {178, 7, 32, 14}, kStyleDefaultButton),
        });
}

DialogTemplate CommandLineHelpTemplate() {
    using K = ControlKind;
    return Dialog(IDD_COMMAND_LINE_HELP, "TARVIK Command-line Options", 311, 197,
                  {
                      Control(K::Edit, IDC_HELP_TEXT, "", {7, 7, 297, 163}, kHelpEdit),
                      Control(K::PushButton, IDOK, "OK", {130, 177, 50, 14}, kStyleDefaultButton),
                  });
}

const std::map<int, DialogTemplate>& Templates() {
    // Built once, on the first call, and the language makes that safe when several threads arrive
    // together. The key repeats the id inside the template and nothing compares the two, so they
    // must be kept equal by hand. A new page can be found only after it is entered here.
    static const std::map<int, DialogTemplate> templates = {
        {IDD_TYPE_LIBRARY, TypeLibraryTemplate()},
        {IDD_SOURCE, SourceTemplate()},
        {IDD_APP_OBJECT, AppObjectTemplate()},
        {IDD_ABOUT, AboutTemplate()},
        {IDD_COMMAND_LINE_HELP, CommandLineHelpTemplate()},
    };
    return templates;
}

} // namespace

// Gives a reference into the shared map, valid until the program's static objects are destroyed; a
// caller that wants to alter a template needs its own copy. Ids have gaps: 118 lies between two
// pages and throws.
const DialogTemplate& LoadDialogTemplate(int id) {
    return Templates().at(id);
}

} // namespace tarvik

// Dialog templates: what a page looks like, independent of any window system. A rendering
// lays the controls out from their rectangles in dialog units (a quarter of the font's
// average character width across, an eighth of its height down).
#pragma once

#include <string>
#include <vector>

namespace tarvik::dialog {

enum class ControlKind {
    GroupBox,
    RadioButton, // automatic: checking one unchecks the others of its group
    CheckBox,    // automatic: a click toggles it
    Label,
    Edit,
    PushButton,
    ComboBox,
    ListBox,
    Icon,
};

enum ControlStyle : unsigned {
    kStyleDisabled = 1u << 0,           // created disabled
    kStyleDefaultButton = 1u << 1,      // the button that the Enter key presses
    kStyleAutoHScroll = 1u << 2,        // the text scrolls sideways as it is typed
    kStyleAutoVScroll = 1u << 3,        // the text scrolls down as it is typed
    kStyleHScrollBar = 1u << 4,         // horizontal scroll bar
    kStyleVScrollBar = 1u << 5,         // vertical scroll bar
    kStyleMultiLine = 1u << 6,          // edit of several lines
    kStyleReadOnly = 1u << 7,           // edit that the user cannot change
    kStyleBorder = 1u << 8,             // thin border
    kStyleSorted = 1u << 9,             // list or combo box keeps its items in order
    kStyleMultipleSelection = 1u << 10, // list box where a click toggles an item
    kStyleNotify = 1u << 11,            // list box reports clicks and selection changes
    kStyleNoPrefix = 1u << 12,          // label whose "&" is shown, not a mnemonic
    kStyleGroup = 1u << 13,             // first control of a new group of radio buttons
    kStyleDropDown = 1u << 14,          // combo box with an edit field and a drop-down list
};

// Standard command ids of dialog buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// Controls that no handler refers to.
inline constexpr int IDC_STATIC = -1;

struct DialogRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct ControlTemplate {
    ControlKind kind = ControlKind::Label;
    int id = IDC_STATIC;
    std::string text;
    DialogRect rect;
    unsigned style = 0;
    int iconResource = 0; // for ControlKind::Icon
};

struct DialogTemplate {
    int id = 0;
    std::string title;
    int cx = 0; // dialog units
    int cy = 0;
    std::string fontName;
    int pointSize = 8;
    std::vector<ControlTemplate> controls;
};

} // namespace tarvik::dialog

// Messages of the wizard's pages: a message box with an OK button and the program's title.
#pragma once

#include "resources/string_table.h"
#include "ui/dialog.h"

#include <string>

namespace tarvik {

inline void ShowPageMessage(dialog::CDialog& page, const std::string& text) {
    page.MessageBox(text, kAppTitle);
}

} // namespace tarvik

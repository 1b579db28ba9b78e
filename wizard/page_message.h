// Messages of the wizard's pages: a message box with an OK button and the program's title.
#pragma once

#include "platform/dialog/dialog.h"
#include "resources/string_table.h"

#include <string>

namespace tarvik {

inline void ShowPageMessage(dialog::CDialog& page, const std::string& text) {
    page.MessageBox(text, kAppTitle);
}

} // namespace tarvik

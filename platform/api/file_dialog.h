// What the platform's common file dialogs are asked to show: the application asks for its
// output file with it, and the dialog toolkit (ui/) shows the open- and save-file dialogs.
#pragma once

#include <string>

namespace tarvik::dialog {

// The filter is "description|pattern|...||": bars separate each description from its
// patterns ("*.tlb;*.olb"), and two bars end the list.
struct FileDialogRequest {
    std::string title;
    std::string filter;
    std::string defaultExtension; // without the dot; added to a name typed without one
    std::string fileName;         // proposed name; may be empty
    bool fileMustExist = false;
    bool overwritePrompt = false;
    bool hideReadOnly = false;
};

} // namespace tarvik::dialog

// Where the program's messages go. A command-line run never needs a display: messages go to
// standard error, the help text and the banner to standard output.
#pragma once

#include "platform/api/file_dialog.h"

#include <cstdio>
#include <optional>
#include <string>

namespace tarvik {

class CTarvikApp;

// What a run tells besides its errors: -q hides warnings and notes, -v adds what was written.
enum class Verbosity { Quiet, Normal, Verbose };

class CUserInterface {
public:
    virtual ~CUserInterface() = default;
    // A message that would be shown with an OK button: an error or a notice.
    virtual void ShowMessage(const std::string& text) = 0;
    // The banner, shown with the information icon.
    virtual void ShowInformation(const std::string& text) = 0;
    // The command-line help; lines are separated by "\r\n".
    virtual void ShowHelp(const std::string& text) = 0;

    // The wizard, where this interface can show one: runs it and gives true; gives false
    // when it cannot.
    virtual bool RunWizard(CTarvikApp&) { return false; }
    // The save-file dialog: a full path, or nothing when cancelled or not available.
    virtual std::optional<std::string> ChooseSaveFile(const dialog::FileDialogRequest&) {
        return std::nullopt;
    }
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

class CTerminalInterface : public CUserInterface {
public:
    CTerminalInterface(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}
    void ShowMessage(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void ShowHelp(const std::string& text) override;
    // Whether some text could not be written (standard output on a full disk, a closed pipe).
    bool WriteFailed() const { return m_writeFailed; }

private:
    void Write(std::FILE* stream, const std::string& text);

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_writeFailed = false;
};

} // namespace tarvik

// Where the program's messages go. A command-line run never needs a display: messages go to
// standard error, the help text and the banner to standard output.
#pragma once

#include <cstdio>
#include <string>

class CUserInterface {
public:
    virtual ~CUserInterface() = default;
    // A message that would be shown with an OK button: an error or a notice.
    virtual void ShowMessage(const std::string& text) = 0;
    // The banner, shown with the information icon.
    virtual void ShowInformation(const std::string& text) = 0;
    // The command-line help; lines are separated by "\r\n".
    virtual void ShowHelp(const std::string& text) = 0;
};

class CTerminalInterface : public CUserInterface {
public:
    CTerminalInterface(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}
    void ShowMessage(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void ShowHelp(const std::string& text) override;

private:
    std::FILE* m_out;
    std::FILE* m_err;
};

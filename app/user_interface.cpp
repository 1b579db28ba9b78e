#include "app/user_interface.h"

namespace {

void WriteLine(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void CTerminalInterface::ShowMessage(const std::string& text) {
    WriteLine(m_err, text);
}

void CTerminalInterface::ShowInformation(const std::string& text) {
    WriteLine(m_out, text);
}

// A terminal wants plain line feeds.
void CTerminalInterface::ShowHelp(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    std::fwrite(lines.data(), 1, lines.size(), m_out);
    std::fflush(m_out);
}

/*
 * Each text is written and flushed at once, so that a failure shows here and not at exit;
 * m_writeFailed then stays set whatever later writes do.
 */
#include "app/user_interface.h"

namespace tarvik {

void CTerminalInterface::Write(std::FILE* stream, const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (!written || std::fflush(stream) != 0)
        m_writeFailed = true;
}

void CTerminalInterface::ShowMessage(const std::string& text) {
    Write(m_err, text + "\n");
}

void CTerminalInterface::ShowInformation(const std::string& text) {
    Write(m_out, text + "\n");
}

// A terminal wants plain line feeds.
void CTerminalInterface::ShowHelp(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped; a lone one is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    Write(m_out, lines);
}

} // namespace tarvik

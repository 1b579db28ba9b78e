#include "generator/printer.h"

namespace tarvik {

void CPrinter::Line(std::string_view text) {
    m_indent.assign(static_cast<std::size_t>(m_level) * m_indentWidth, ' ');
    m_out.clear();
    for (const std::string& line : ContinueAfterCommas(m_indent, text))
        m_out.append(line).push_back('\n');
    Write(m_out);
}

void CPrinter::Comment(std::string_view text) {
    m_piece.assign(static_cast<std::size_t>(m_level) * m_indentWidth, ' ');
    m_piece.append("! ").append(text);
    m_out.clear();
    for (const std::string& line : WrapCommentLine(m_piece))
        m_out.append(line).push_back('\n');
    Write(m_out);
}

void CPrinter::Text(std::string_view text) {
    // Its comment lines are wrapped at the limit like every other.
    m_out.clear();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::vector<std::string> lines =
            line.size() > kFreeFormLineLimit ? ContinueFreeFormLine(line).lines
                                             : std::vector<std::string>{std::string(line)};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            m_out.append(lines[i]);
            if (i + 1 < lines.size() || end != std::string_view::npos)
                m_out.push_back('\n');
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    Write(m_out);
}

void CPrinter::Write(std::string_view text) {
    if (!m_sink)
        throw GenerationError(kTemplateNoSink);
    if (text.empty())
        return;
    // The sink takes NUL-terminated pieces.
    m_piece.assign(text);
    if (m_sink(nullptr, m_piece.c_str(), m_context) == 0)
        throw GenerationError(kTemplateSinkFailed);
}

CContinuedOutput::CContinuedOutput(CTemplateWriter& writer)
    : m_writer(writer), m_installed{writer.GetSink(), writer.GetSinkContext()} {
    if (!m_installed.sink) {
        m_finished = true;
        return;
    }
    m_lines = std::make_unique<CFreeFormLineWriter>(&CContinuedOutput::WriteLine, &m_installed);
    writer.SetOutput(&CContinuedOutput::Sink, m_lines.get());
}

CContinuedOutput::~CContinuedOutput() {
    if (!m_finished)
        m_writer.SetOutput(m_installed.sink, m_installed.context);
}

bool CContinuedOutput::Finish() {
    if (m_finished)
        return true;
    const bool written = m_lines->Finish();
    m_writer.SetOutput(m_installed.sink, m_installed.context);
    m_finished = true;
    return written;
}

const std::vector<std::string>& CContinuedOutput::LongDirectives() const {
    static const std::vector<std::string> kNone;
    return m_lines ? m_lines->LongDirectives() : kNone;
}

// The file sink is given the length the line writer already knows.
bool CContinuedOutput::WriteLine(void* self, std::string_view text) {
    const auto* installed = static_cast<const Installed*>(self);
    if (installed->sink == &FileSink && installed->context != nullptr)
        return FileSinkWriteLine(static_cast<std::FILE*>(installed->context), text);
    return installed->sink(nullptr, text.data(), installed->context) != 0;
}

int CContinuedOutput::Sink(CTemplate* tmpl, const char* piece, void* context) {
    auto* lines = static_cast<CFreeFormLineWriter*>(context);
    // A piece of the template writer's comes with its length and is one line.
    if (tmpl != nullptr && tmpl->Piece().data() == piece)
        return lines->AppendOneLine(tmpl->Piece()) ? 1 : 0;
    return lines->Append(piece) ? 1 : 0;
}

} // namespace tarvik

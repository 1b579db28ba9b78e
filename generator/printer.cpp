/*
 * Writes Fortran source to a sink, keeping long lines within the free-form limit. Line, Comment
 * and Text build their output in m_out and hand it to Write; while a Capture is alive they store
 * the unwrapped text as entries instead, which Replay feeds back through the same methods.
 * Wrapping thus waits for the final level and name. CContinuedOutput does a similar job for a
 * template writer: it puts a line writer in front of the installed sink and later restores that
 * sink.
 */
#include "generator/printer.h"

namespace tarvik {

namespace {

// A captured entry: its kind, its level as one character, its text and a NUL (which no
// text holds: the sink takes NUL-terminated pieces).
constexpr char kLineEntry = 'L';
constexpr char kCommentEntry = 'C';
constexpr char kTextEntry = 'T';

} // namespace

void CPrinter::Line(std::string_view text) {
    if (m_captured)
        return Record(kLineEntry, text);
    // With level 2 and width 4 the indent is 8. The limit counts indent and text but not the
    // newline, so a line exactly at the limit stays whole.
    const std::size_t indent = static_cast<std::size_t>(m_level) * m_indentWidth;
    // A line within the limit is written as it is.
    if (indent + text.size() <= kFreeFormLineLimit) {
        m_out.assign(indent, ' ');
        m_out.append(text).push_back('\n');
        Write(m_out);
        return;
    }
    m_indent.assign(indent, ' ');
    m_out.clear();
    for (const std::string& line : ContinueAfterCommas(m_indent, text))
        m_out.append(line).push_back('\n');
    Write(m_out);
}

void CPrinter::Comment(std::string_view text) {
    if (m_captured)
        return Record(kCommentEntry, text);
    m_piece.assign(static_cast<std::size_t>(m_level) * m_indentWidth, ' ');
    m_piece.append("! ").append(text);
    // The wrapped lines are gathered here because Write reuses m_piece as its own buffer.
    m_out.clear();
    for (const std::string& line : WrapCommentLine(m_piece))
        m_out.append(line).push_back('\n');
    Write(m_out);
}

// The text brings its own indentation and line ends, so m_level is not applied.
void CPrinter::Text(std::string_view text) {
    if (m_captured)
        return Record(kTextEntry, text);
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
            // Parts of a continued line are always separated, but the last part gets a newline
            // only if the input had one there: "a\nb" ends without one.
            if (i + 1 < lines.size() || end != std::string_view::npos)
                m_out.push_back('\n');
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    Write(m_out);
}

void CPrinter::Record(char kind, std::string_view text) {
    // The level is stored relative to the start of the capture: captured at base 3, a line at
    // level 5 is stored as '2', and a replay at level 1 puts it at level 3. The difference must
    // fit in one character.
    const char head[2] = {kind, static_cast<char>('0' + (m_level - m_captureBase))};
    m_captured->append(head, 2).append(text).push_back('\0');
}

// The previous target and base are kept so that captures can nest; they must end in reverse order.
// The string is emptied first and must outlive the capture.
CPrinter::Capture::Capture(CPrinter& printer, std::string& into)
    : m_printer(printer), m_outer(printer.m_captured), m_outerBase(printer.m_captureBase) {
    into.clear();
    m_printer.m_captured = &into;
    m_printer.m_captureBase = m_printer.m_level;
}

CPrinter::Capture::~Capture() {
    m_printer.m_captured = m_outer;
    m_printer.m_captureBase = m_outerBase;
}

bool CPrinter::CapturedStartsWith(std::string_view captured, std::string_view prefix) {
    // Looks at the first entry alone, past its kind and level characters. The size test keeps
    // substr from throwing on an empty capture.
    return captured.size() >= 2 && captured.substr(2).starts_with(prefix);
}

// May run inside another Capture, where the entries are recorded again at their new levels. The
// captured view must not be of the string being filled, since appending could move its storage.
void CPrinter::Replay(std::string_view captured, char placeholder, std::string_view name) {
    const int base = m_level;
    std::string text;
    std::size_t at = 0;
    while (at + 2 <= captured.size()) {
        const char kind = captured[at];
        const int level = captured[at + 1] - '0';
        const std::size_t end = captured.find('\0', at + 2);
        if (end == std::string_view::npos)
            break;
        std::string_view piece = captured.substr(at + 2, end - at - 2);
        at = end + 1;
        if (piece.find(placeholder) != std::string_view::npos) {
            text.assign(piece);
            // The search resumes after the inserted name, so a name that itself contains the
            // placeholder is not expanded again.
            for (std::size_t p = text.find(placeholder); p != std::string::npos;
                 p = text.find(placeholder, p + name.size()))
                text.replace(p, 1, name);
            piece = text;
        }
        m_level = base + level;
        if (kind == kLineEntry)
            Line(piece);
        else if (kind == kCommentEntry)
            Comment(piece);
        else
            Text(piece);
    }
    m_level = base;
}

void CPrinter::Write(std::string_view text) {
    // Tested before the empty text, so a missing sink is reported even when there is nothing to
    // write.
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
        // With no sink nothing is installed, and this flag makes both Finish and the destructor do
        // nothing.
        m_finished = true;
        return;
    }
    // The line writer keeps the address of m_installed, so this object must stay where it is while
    // the writer is in use.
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
    // The old sink is restored whether or not this succeeds. A second call returns true
    // regardless, so the first result is the one to check.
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
    // This sink gets no length, so the text must be followed by a NUL.
    return installed->sink(nullptr, text.data(), installed->context) != 0;
}

// The pointer comparison tells the template's current piece, whose length is known, from any other
// string, which is taken up to its NUL.
int CContinuedOutput::Sink(CTemplate* tmpl, const char* piece, void* context) {
    auto* lines = static_cast<CFreeFormLineWriter*>(context);
    // A piece of the template writer's comes with its length and is one line.
    if (tmpl != nullptr && tmpl->Piece().data() == piece)
        return lines->AppendOneLine(tmpl->Piece()) ? 1 : 0;
    return lines->Append(piece) ? 1 : 0;
}

} // namespace tarvik

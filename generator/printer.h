// The one printer of generated text: it owns the indentation (a block opened with Indent()
// indents the lines written while it lives) and the continuation of lines at 132 columns.
// The standard dialect writes every line through Line(); the Fortran 90 text keeps its tabs
// in its templates and routes a template writer's output through CContinuedOutput, which
// continues its lines and nothing else.
#pragma once

#include "generator/line_continuation.h"
#include "templates/template_expand.h"
#include "templates/template_writer.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class CPrinter {
public:
    // Writes to sink(context), which takes NUL-terminated pieces; a failed write throws
    // GenerationError.
    CPrinter(TemplateSink sink, void* context, std::size_t indentWidth = 4)
        : m_sink(sink), m_context(context), m_indentWidth(indentWidth) {}
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;

    // One statement or comment at the current indentation, continued when it is too long.
    void Line(std::string_view text);
    // A comment line ("! " and text) at the current indentation, wrapped at the limit.
    void Comment(std::string_view text);
    // An empty line.
    void Blank() { Write("\n"); }
    // Text with its own line ends and layout, as it stands.
    void Text(std::string_view text);

    // The indentation of the lines written while the block lives is one step deeper.
    class [[nodiscard]] Block {
    public:
        explicit Block(CPrinter& printer) : m_printer(&printer) { ++m_printer->m_level; }
        Block(Block&& other) noexcept : m_printer(other.m_printer) { other.m_printer = nullptr; }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        Block& operator=(Block&&) = delete;
        ~Block() {
            if (m_printer)
                --m_printer->m_level;
        }

    private:
        CPrinter* m_printer;
    };
    Block Indent() { return Block(*this); }
    int Level() const { return m_level; }

    // While a capture lives, what is written is recorded in its text instead of reaching the
    // sink, uncontinued and at levels relative to the capture's start, so that a generator can
    // compare what it would write before it writes it (Replay).
    class [[nodiscard]] Capture {
    public:
        Capture(CPrinter& printer, std::string& into);
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        ~Capture();

    private:
        CPrinter& m_printer;
        std::string* m_outer;
        int m_outerBase;
    };
    // Writes a captured text at the current level, with each placeholder character in it
    // replaced by name, continuing its lines as Line does.
    void Replay(std::string_view captured, char placeholder, std::string_view name);
    // Whether the first line or comment of a captured text begins with prefix.
    static bool CapturedStartsWith(std::string_view captured, std::string_view prefix);

private:
    void Write(std::string_view text);
    void Record(char kind, std::string_view text);

    TemplateSink m_sink;
    void* m_context;
    std::size_t m_indentWidth;
    int m_level = 0;
    std::string m_indent;
    std::string m_out;
    std::string m_piece;
    std::string* m_captured = nullptr;
    int m_captureBase = 0;
};

// While it lives, everything the writer emits goes through the line writer, which continues
// lines over the limit and hands them to the sink that was installed before; Finish (or the
// end of its life) puts that sink back.
class CContinuedOutput {
public:
    explicit CContinuedOutput(CTemplateWriter& writer);
    CContinuedOutput(const CContinuedOutput&) = delete;
    CContinuedOutput& operator=(const CContinuedOutput&) = delete;
    ~CContinuedOutput();

    // Hands on a last unfinished line; false when a write failed.
    bool Finish();
    // Directive lines that no split brought within the line limit.
    const std::vector<std::string>& LongDirectives() const;

private:
    struct Installed {
        TemplateSink sink;
        void* context;
    };
    static bool WriteLine(void* self, std::string_view text);
    static int Sink(CTemplate* tmpl, const char* piece, void* context);

    CTemplateWriter& m_writer;
    Installed m_installed;
    std::unique_ptr<CFreeFormLineWriter> m_lines;
    bool m_finished = false;
};

} // namespace tarvik

// Failures: template operations give the result codes 0 to 9 (template_expand.h); the
// emission helpers turn a non-zero code into a thrown GenerationError.
// Template objects, the writer that expands them and hands the text line by line to a sink,
// and the emission protocol that every writer of generated text follows.
//
// Templates are program constants, one per named constant with its tabs and line feeds in
// view, for example:
//
//     constexpr const char kEnumHeader[] = "\t\t! @enumname [(@docstring)]\n";
//
// and a writer of generated text emits them through the protocol helpers:
//
//     void CModuleGenerator::WriteEnumHeader(const CSymbolTableEnum& e) {
//         WriteTemplate(kEnumHeader, {{"enumname", e.Name()}, {"docstring", e.Doc()}});
//     }
//
// WriteTemplate throws tarvik::GenerationError on any failure; the generation pass catches it
// once and ends the file with its note. A value left empty counts as not set, so optional
// parts need no extra branch.
#pragma once

#include "templates/template_expand.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik {

// The one failure of generated-text writing: a template operation gave a code other than 0
// (kTemplate*), or a writer met something it cannot write.
class GenerationError : public std::runtime_error {
public:
    explicit GenerationError(int code = 0)
        : std::runtime_error("generated text could not be written"), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

} // namespace tarvik

// One (name, value) pair for WriteTemplate. A null value counts as empty.
struct TemplateVariable {
    TemplateVariable(std::string_view n, std::string_view v) : name(n), value(v) {}
    TemplateVariable(std::string_view n, const char* v) : name(n), value(v ? v : "") {}

    std::string_view name;
    std::string_view value;
};

// One template in use: the constant text (not owned), its variables and the last expansion.
// The writer keeps its templates in a pool and hands a deleted one out again, so a template's
// strings keep their capacity from one use to the next.
class CTemplate {
public:
    CTemplate() = default;
    CTemplate(const CTemplate&) = delete;
    CTemplate& operator=(const CTemplate&) = delete;

    const char* Text() const { return m_text; }
    // The value of the variable name, up to a NUL; empty when it is not set.
    std::string_view Value(std::string_view name) const;
    const std::string& Result() const { return m_result; }
    // During a sink call, the piece being handed on (one line: a line feed, if it has one, is
    // its last byte), so that the sink need not measure it; empty otherwise.
    std::string_view Piece() const { return m_piece; }

private:
    friend class CTemplateWriter;

    // A variable set by SetVariable: its name and value in m_storage.
    struct StoredVariable {
        std::size_t nameAt;
        std::size_t nameLength;
        std::size_t valueAt;
        std::size_t valueLength;
    };

    void Start(const char* text);
    void Store(std::string_view name, std::string_view value);
    std::string_view StoredName(const StoredVariable& variable) const {
        return std::string_view(m_storage).substr(variable.nameAt, variable.nameLength);
    }

    const char* m_text = nullptr;
    bool m_live = false;
    std::vector<StoredVariable> m_stored;
    std::string m_storage;
    // The caller's list, looked up where it is for the one Emit of WriteTemplate.
    std::span<const TemplateVariable> m_borrowed;
    std::string m_result;
    std::string_view m_piece;
};

// The output function: (template being written, one NUL-terminated piece, context) gives
// non-zero on success and 0 on failure.
using TemplateSink = int (*)(CTemplate* tmpl, const char* piece, void* context);

// Writes the piece to the FILE* in context, each line feed as carriage return + line feed.
// Gives 0 when the stream does not take every byte (a full disk, a closed stream).
int FileSink(CTemplate* tmpl, const char* piece, void* context);
// What FileSink does once it has the piece's length; false when the stream fails.
bool FileSinkWrite(std::FILE* stream, std::string_view piece);
// The same for a piece that is one line: a line feed, if it has one, is its last byte.
bool FileSinkWriteLine(std::FILE* stream, std::string_view line);

// A large buffer for a stream that FileSink writes to, so that a module goes out in a few
// large writes. Attach it before anything is written to the stream and keep it until the
// stream is closed (declare it before the stream's owner).
class FileSinkBuffer {
public:
    static constexpr std::size_t kSize = std::size_t{1} << 20;

    // Gives the stream this buffer; false when the stream keeps its own.
    bool Attach(std::FILE* stream);

private:
    std::unique_ptr<char[]> m_buffer;
};

class CTemplateWriter {
public:
    CTemplateWriter() = default;
    CTemplateWriter(const CTemplateWriter&) = delete;
    CTemplateWriter& operator=(const CTemplateWriter&) = delete;
    // Destroys the templates still live, in the order they were created; writes nothing.
    virtual ~CTemplateWriter();

    // Installs the sink and its context, replacing earlier ones.
    void SetOutput(TemplateSink sink, void* context);
    TemplateSink GetSink() const { return m_sink; }
    void* GetSinkContext() const { return m_sinkContext; }

    // A new live template on text, which must outlive it. The writer owns it.
    CTemplate* CreateTemplate(const char* text);
    // 3 when tmpl is not live, else 0 after setting name to a copy of value (up to a NUL).
    int SetVariable(CTemplate* tmpl, std::string_view name, std::string_view value);
    // 1 without a sink, 3 when tmpl is not live; else expands and writes line by line, also
    // after a failed expansion, and gives the expansion's code or else 0 or 2.
    virtual int Emit(CTemplate* tmpl);
    // 3 when tmpl is not live, else 0 after destroying it.
    int DeleteTemplate(CTemplate* tmpl);

    // The emission protocol in one call: creates a template on text, sets every pair, emits
    // and deletes it (on every path). Throws tarvik::GenerationError on any non-zero code.
    void WriteTemplate(const char* text, std::initializer_list<TemplateVariable> variables = {});
    void WriteTemplate(const char* text, std::span<const TemplateVariable> variables);
    // The same without throwing: gives the first non-zero code of SetVariable or Emit, else 0.
    int TryWriteTemplate(const char* text, std::initializer_list<TemplateVariable> variables = {});
    int TryWriteTemplate(const char* text, std::span<const TemplateVariable> variables);

private:
    bool IsLive(const CTemplate* tmpl) const;
    bool IsPooled(const CTemplate* tmpl) const;
    // Puts a template of this writer's back in the pool unless it is no longer live.
    void ReleaseTemplate(CTemplate* tmpl);
    int WriteResult(CTemplate* tmpl);
    const CParsedTemplate& ParsedText(const char* text);

    // Every template this writer made, in blocks of 8, 16, 32, ...; a pointer belongs here when
    // it lies in one of them (a few blocks, however long the generation), and is live when
    // its flag says so. The free ones are handed out again last in, first out.
    std::vector<std::unique_ptr<CTemplate[]>> m_blocks;
    std::vector<CTemplate*> m_free;
    TemplateSink m_sink = nullptr;
    void* m_sinkContext = nullptr;
    // Each text this writer expanded, read once and found again by its address; the text at an
    // address is compared with the parse's copy before the parse is used.
    std::unordered_map<const char*, std::unique_ptr<CParsedTemplate>> m_parsed;
    // The parse last used for each of a few address classes, looked at before the map.
    struct RecentParse {
        const char* text = nullptr;
        const CParsedTemplate* parsed = nullptr;
    };
    std::array<RecentParse, 64> m_recent{};
};

// A template created on construction and deleted on destruction, for writers that set
// variables one by one. Set and Emit throw tarvik::GenerationError on any non-zero code.
class CScopedTemplate {
public:
    CScopedTemplate(CTemplateWriter& writer, const char* text)
        : m_writer(writer), m_tmpl(writer.CreateTemplate(text)) {}
    CScopedTemplate(const CScopedTemplate&) = delete;
    CScopedTemplate& operator=(const CScopedTemplate&) = delete;
    ~CScopedTemplate() { m_writer.DeleteTemplate(m_tmpl); }

    CScopedTemplate& Set(std::string_view name, std::string_view value);
    void Emit();
    CTemplate* Get() const { return m_tmpl; }

private:
    CTemplateWriter& m_writer;
    CTemplate* m_tmpl;
};

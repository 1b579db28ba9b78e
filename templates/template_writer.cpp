#include "templates/template_writer.h"

#include <algorithm>
#include <cstdio>

void ThrowModgenExcept() {
    throw MODGEN_EXCEPT;
}

CTemplateWriter::~CTemplateWriter() {
    for (auto& tmpl : m_liveTemplates)
        tmpl.reset();
}

void CTemplateWriter::SetOutput(TemplateSink sink, void* context) {
    m_sink = sink;
    m_sinkContext = context;
}

CTemplate* CTemplateWriter::CreateTemplate(const char* text) {
    m_liveTemplates.push_back(std::make_unique<CTemplate>(text));
    return m_liveTemplates.back().get();
}

bool CTemplateWriter::IsLive(const CTemplate* tmpl) const {
    return std::ranges::any_of(m_liveTemplates,
                               [tmpl](const auto& live) { return live.get() == tmpl; });
}

int CTemplateWriter::SetVariable(CTemplate* tmpl, std::string_view name, std::string_view value) {
    if (!IsLive(tmpl))
        return kTemplateNotLive;
    // Values travel as C strings to the sink, so nothing after a NUL could be written.
    tmpl->m_variables.insert_or_assign(std::string(name),
                                       std::string(value.substr(0, value.find('\0'))));
    return kTemplateOk;
}

int CTemplateWriter::Emit(CTemplate* tmpl) {
    if (m_sink == nullptr)
        return kTemplateNoSink;
    if (!IsLive(tmpl))
        return kTemplateNotLive;
    int expanded = Expand(tmpl->m_text, tmpl->m_variables, tmpl->m_result);
    int written = WriteResult(tmpl);
    return expanded != kTemplateOk ? expanded : written;
}

// Hands the result to the sink one line (with its line feed) at a time; a last line without a
// line feed goes out as it is.
int CTemplateWriter::WriteResult(CTemplate* tmpl) {
    std::string scratch = tmpl->m_result;
    size_t pos = 0;
    while (pos < scratch.size()) {
        size_t lineFeed = scratch.find('\n', pos);
        size_t end = lineFeed == std::string::npos ? scratch.size() : lineFeed + 1;
        char saved = scratch[end];
        scratch[end] = '\0';
        int ok = m_sink(tmpl, scratch.data() + pos, m_sinkContext);
        scratch[end] = saved;
        if (ok == 0)
            return kTemplateSinkFailed;
        pos = end;
    }
    return kTemplateOk;
}

int CTemplateWriter::DeleteTemplate(CTemplate* tmpl) {
    auto it = std::ranges::find_if(m_liveTemplates,
                                   [tmpl](const auto& live) { return live.get() == tmpl; });
    if (it == m_liveTemplates.end())
        return kTemplateNotLive;
    m_liveTemplates.erase(it);
    return kTemplateOk;
}

void CTemplateWriter::WriteTemplate(const char* text,
                                    std::initializer_list<TemplateVariable> variables) {
    WriteTemplate(text, std::span<const TemplateVariable>(variables.begin(), variables.size()));
}

void CTemplateWriter::WriteTemplate(const char* text, std::span<const TemplateVariable> variables) {
    if (TryWriteTemplate(text, variables) != kTemplateOk)
        ThrowModgenExcept();
}

int CTemplateWriter::TryWriteTemplate(const char* text,
                                      std::initializer_list<TemplateVariable> variables) {
    return TryWriteTemplate(text,
                            std::span<const TemplateVariable>(variables.begin(), variables.size()));
}

int CTemplateWriter::TryWriteTemplate(const char* text,
                                      std::span<const TemplateVariable> variables) {
    CScopedTemplate tmpl(*this, text);
    for (const TemplateVariable& variable : variables) {
        int code = SetVariable(tmpl.Get(), variable.name, variable.value);
        if (code != kTemplateOk)
            return code;
    }
    return Emit(tmpl.Get());
}

CScopedTemplate& CScopedTemplate::Set(std::string_view name, std::string_view value) {
    if (m_writer.SetVariable(m_tmpl, name, value) != kTemplateOk)
        ThrowModgenExcept();
    return *this;
}

void CScopedTemplate::Emit() {
    if (m_writer.Emit(m_tmpl) != kTemplateOk)
        ThrowModgenExcept();
}

namespace {

bool WriteAll(std::FILE* stream, const char* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, stream) == count;
}

} // namespace

int FileSink(CTemplate*, const char* piece, void* context) {
    auto* stream = static_cast<std::FILE*>(context);
    if (stream == nullptr || piece == nullptr)
        return 0;
    std::string_view rest(piece);
    while (!rest.empty()) {
        size_t lineFeed = rest.find('\n');
        std::string_view line = rest.substr(0, lineFeed);
        if (!WriteAll(stream, line.data(), line.size()))
            return 0;
        if (lineFeed == std::string_view::npos)
            break;
        if (!WriteAll(stream, "\r\n", 2))
            return 0;
        rest.remove_prefix(lineFeed + 1);
    }
    return std::ferror(stream) ? 0 : 1;
}

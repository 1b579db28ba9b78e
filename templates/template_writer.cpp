#include "templates/template_writer.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Values travel as C strings to the sink, so nothing after a NUL could be written.
std::string_view UpToNul(std::string_view value) {
    // Without a NUL, find gives npos and substr keeps the whole value.
    return value.substr(0, value.find('\0'));
}

std::string_view LookUpInTemplate(const void* tmpl, std::string_view name) {
    return static_cast<const CTemplate*>(tmpl)->Value(name);
}

constexpr std::size_t kFirstBlockSize = 8;
constexpr std::size_t kMostParsedTexts = 1024;

} // namespace

void CTemplate::Start(const char* text) {
    // Only the pointer is kept, so the text must stay valid until the last Emit of this template.
    m_text = text;
    m_live = true;
    m_stored.clear();
    m_storage.clear();
    m_borrowed = {};
    m_result.clear();
}

void CTemplate::Store(std::string_view name, std::string_view value) {
    value = UpToNul(value);
    // Positions are offsets, since appending may move the storage. In empty storage, "type" =
    // "int" gives name 0 with length 4 and value 4 with length 3.
    StoredVariable stored{m_storage.size(), name.size(), m_storage.size() + name.size(),
                          value.size()};
    m_storage.append(name).append(value);
    for (StoredVariable& earlier : m_stored) {
        if (StoredName(earlier) == name) {
            // Points the entry at the new bytes; the old name and value stay in the storage until
            // the next Start.
            earlier = stored;
            return;
        }
    }
    m_stored.push_back(stored);
}

std::string_view CTemplate::Value(std::string_view name) const {
    // Stored variables win over borrowed ones, even when the stored value is empty. The view
    // returned points into the storage or the caller's list, so neither may change while an
    // expansion runs.
    for (const StoredVariable& stored : m_stored)
        if (StoredName(stored) == name)
            return std::string_view(m_storage).substr(stored.valueAt, stored.valueLength);
    // A name given twice in the list keeps its later value, as SetVariable would.
    for (auto it = m_borrowed.rbegin(); it != m_borrowed.rend(); ++it)
        if (it->name == name)
            return UpToNul(it->value);
    return {};
}

// The templates go with their blocks; nothing is written.
CTemplateWriter::~CTemplateWriter() = default;

void CTemplateWriter::SetOutput(TemplateSink sink, void* context) {
    m_sink = sink;
    m_sinkContext = context;
}

CTemplate* CTemplateWriter::CreateTemplate(const char* text) {
    if (m_free.empty()) {
        // Blocks hold 8, 16, 32 and so on templates. IsPooled works out the same sizes from the
        // block index, so the two must change together.
        const std::size_t size = kFirstBlockSize << m_blocks.size();
        m_blocks.push_back(std::make_unique<CTemplate[]>(size));
        m_free.reserve(m_free.size() + size);
        // Pushed in reverse so that the block's first template is handed out first. Each block is
        // a separate array, and templates keep their address when m_blocks grows.
        for (std::size_t i = size; i-- > 0;)
            m_free.push_back(&m_blocks.back()[i]);
    }
    CTemplate* tmpl = m_free.back();
    m_free.pop_back();
    tmpl->Start(text);
    return tmpl;
}

bool CTemplateWriter::IsPooled(const CTemplate* tmpl) const {
    // std::less orders pointers into unrelated arrays, which the built-in < does not guarantee.
    const std::less<const CTemplate*> before;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const CTemplate* first = m_blocks[i].get();
        if (!before(tmpl, first) && before(tmpl, first + (kFirstBlockSize << i)))
            return true;
    }
    return false;
}

bool CTemplateWriter::IsLive(const CTemplate* tmpl) const {
    // The order matters: m_live may be read only after the address is known to lie in one of the
    // blocks.
    return tmpl != nullptr && IsPooled(tmpl) && tmpl->m_live;
}

int CTemplateWriter::SetVariable(CTemplate* tmpl, std::string_view name, std::string_view value) {
    if (!IsLive(tmpl))
        return kTemplateNotLive;
    tmpl->Store(name, value);
    return kTemplateOk;
}

int CTemplateWriter::Emit(CTemplate* tmpl) {
    if (m_sink == nullptr)
        return kTemplateNoSink;
    if (!IsLive(tmpl))
        return kTemplateNotLive;
    int expanded = Expand(ParsedText(tmpl->m_text), &LookUpInTemplate, tmpl, tmpl->m_result);
    int written = WriteResult(tmpl);
    return expanded != kTemplateOk ? expanded : written;
}

const CParsedTemplate& CTemplateWriter::ParsedText(const char* text) {
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(text);
    RecentParse& recent = m_recent[(address >> 3) * 0x9E3779B97F4A7C15u >> 58];
    static_assert(std::tuple_size_v<decltype(m_recent)> == 64);
    if (recent.text == text && recent.parsed->IsParseOf(text))
        return *recent.parsed;
    // Texts are program constants; a writer handed ever new ones keeps only the latest.
    if (m_parsed.size() > kMostParsedTexts - 1 && !m_parsed.contains(text)) {
        m_parsed.clear();
        m_recent.fill({});
    }
    std::unique_ptr<CParsedTemplate>& parsed = m_parsed[text];
    if (!parsed || !parsed->IsParseOf(text))
        parsed = std::make_unique<CParsedTemplate>(text);
    recent = {text, parsed.get()};
    return *parsed;
}

// Hands the result to the sink one line (with its line feed) at a time; a last line without a
// line feed goes out as it is. Each line is cut where it lies, by a NUL put after it for the
// sink's call and taken away again, so the result is not copied.
int CTemplateWriter::WriteResult(CTemplate* tmpl) {
    char* const text = tmpl->m_result.data();
    const std::size_t size = tmpl->m_result.size();
    std::size_t pos = 0;
    while (pos < size) {
        const void* lineFeed = std::memchr(text + pos, '\n', size - pos);
        const std::size_t end =
            lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text) + 1
                     : size;
        const char saved = text[end];
        text[end] = '\0';
        tmpl->m_piece = std::string_view(text + pos, end - pos);
        const int ok = m_sink(tmpl, text + pos, m_sinkContext);
        tmpl->m_piece = {};
        text[end] = saved;
        if (ok == 0)
            return kTemplateSinkFailed;
        pos = end;
    }
    return kTemplateOk;
}

int CTemplateWriter::DeleteTemplate(CTemplate* tmpl) {
    if (!IsLive(tmpl))
        return kTemplateNotLive;
    ReleaseTemplate(tmpl);
    return kTemplateOk;
}

// A sink or an Emit of a derived writer may have deleted it already.
void CTemplateWriter::ReleaseTemplate(CTemplate* tmpl) {
    if (!tmpl->m_live)
        return;
    tmpl->m_live = false;
    tmpl->m_borrowed = {};
    m_free.push_back(tmpl);
}

void CTemplateWriter::WriteTemplate(const char* text,
                                    std::initializer_list<TemplateVariable> variables) {
    // The array behind the initializer list lasts until the caller's full expression ends, so
    // viewing it through a span is enough.
    WriteTemplate(text, std::span<const TemplateVariable>(variables.begin(), variables.size()));
}

void CTemplateWriter::WriteTemplate(const char* text, std::span<const TemplateVariable> variables) {
    if (const int code = TryWriteTemplate(text, variables); code != kTemplateOk)
        throw tarvik::GenerationError(code);
}

int CTemplateWriter::TryWriteTemplate(const char* text,
                                      std::initializer_list<TemplateVariable> variables) {
    return TryWriteTemplate(text,
                            std::span<const TemplateVariable>(variables.begin(), variables.size()));
}

int CTemplateWriter::TryWriteTemplate(const char* text,
                                      std::span<const TemplateVariable> variables) {
    // The values are looked up in the caller's list, which outlives the template's one Emit,
    // instead of being copied into it one by one. The template is known to be this writer's,
    // so giving it back needs no search of the blocks.
    struct Release {
        CTemplateWriter& writer;
        CTemplate* tmpl;
        ~Release() { writer.ReleaseTemplate(tmpl); }
    } release{*this, CreateTemplate(text)};
    release.tmpl->m_borrowed = variables;
    return Emit(release.tmpl);
}

CScopedTemplate& CScopedTemplate::Set(std::string_view name, std::string_view value) {
    if (const int code = m_writer.SetVariable(m_tmpl, name, value); code != kTemplateOk)
        throw tarvik::GenerationError(code);
    // Returned so that calls can be chained.
    return *this;
}

void CScopedTemplate::Emit() {
    if (const int code = m_writer.Emit(m_tmpl); code != kTemplateOk)
        throw tarvik::GenerationError(code);
}

namespace {

// The stream is used by this thread alone while a module is written, so its lock is left out.
// Bytes that fit in the room left in a fully buffered stream's buffer are put there directly
// (as putc_unlocked does); anything else goes through fwrite.
bool WriteAll(std::FILE* stream, const char* bytes, std::size_t count) {
#ifdef __GLIBC__
    if (static_cast<std::size_t>(stream->_IO_write_end - stream->_IO_write_ptr) >= count) {
        std::memcpy(stream->_IO_write_ptr, bytes, count);
        stream->_IO_write_ptr += count;
        return true;
    }
    return fwrite_unlocked(bytes, 1, count, stream) == count;
#else
    return std::fwrite(bytes, 1, count, stream) == count;
#endif
}

bool StreamFailed(std::FILE* stream) {
#ifdef __GLIBC__
    return ferror_unlocked(stream) != 0;
#else
    return std::ferror(stream) != 0;
#endif
}

} // namespace

int FileSink(CTemplate*, const char* piece, void* context) {
    auto* stream = static_cast<std::FILE*>(context);
    if (stream == nullptr || piece == nullptr)
        return 0;
    return FileSinkWrite(stream, piece) ? 1 : 0;
}

bool FileSinkWrite(std::FILE* stream, std::string_view piece) {
    const char* rest = piece.data();
    const char* const end = rest + piece.size();
    while (rest != end) {
        const auto* lineFeed = static_cast<const char*>(std::memchr(rest, '\n', end - rest));
        if (lineFeed == nullptr)
            return WriteAll(stream, rest, end - rest) && !StreamFailed(stream);
        if (!WriteAll(stream, rest, lineFeed - rest) || !WriteAll(stream, "\r\n", 2))
            return false;
        rest = lineFeed + 1;
    }
    return !StreamFailed(stream);
}

bool FileSinkWriteLine(std::FILE* stream, std::string_view line) {
    if (line.empty() || line.back() != '\n')
        return WriteAll(stream, line.data(), line.size()) && !StreamFailed(stream);
    return WriteAll(stream, line.data(), line.size() - 1) && WriteAll(stream, "\r\n", 2) &&
           !StreamFailed(stream);
}

bool FileSinkBuffer::Attach(std::FILE* stream) {
    if (stream == nullptr)
        return false;
    auto buffer = std::make_unique_for_overwrite<char[]>(kSize);
    // setvbuf must come before any other operation on the stream. If it fails, the new buffer is
    // released and a previously attached one stays.
    if (std::setvbuf(stream, buffer.get(), _IOFBF, kSize) != 0)
        return false;
    // The stream uses this memory until it is closed, so the buffer has to outlive it. Attaching
    // again frees the earlier buffer, whose stream must be closed by then.
    m_buffer = std::move(buffer);
    return true;
}

// Wine registry files indexed by their section headers, and the keys of the tree filled from
// them as they are used (see registry_store.h).
#include "platform/linux/registry/registry_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::registry {

namespace {

constexpr std::size_t kMaxKeyDepth = 512; // as the whole-file parser allows
constexpr std::string_view kWineFirstLine = "WINE REGISTRY Version 2";

char FoldByte(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldByte(a[i]) != FoldByte(b[i]))
            return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view line) {
    while (!line.empty() && IsBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

// Where the line that holds pos ends: at its line feed, or at the end of bytes.
std::size_t LineEnd(std::string_view bytes, std::size_t pos) {
    const void* lineFeed = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
    return lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes.data())
                    : bytes.size();
}

// Text the whole-file parser reads as it is: no NUL (UTF-16) and only 7-bit bytes.
bool IsPlainText(std::string_view bytes) {
    unsigned char seen = 0;
    for (char c : bytes)
        seen |= static_cast<unsigned char>(c) | (c == 0 ? 0x80 : 0);
    return (seen & 0x80) == 0;
}

// The key name of a header line ("[name] ..."): the text up to the first ']' that no
// backslash escapes; false when there is none.
bool HeaderKey(std::string_view line, std::string_view& key) {
    std::size_t from = 1;
    for (;;) {
        const std::size_t close = line.find(']', from);
        if (close == std::string_view::npos)
            return false;
        // An even run of backslashes escapes only itself: [a\\] ends at its bracket, while in
        // [a\]b] the single one hides the first bracket and the search goes on to the second,
        // giving a\]b. The count stops at index 1, so the opening bracket is not examined.
        std::size_t backslashes = 0;
        while (close - backslashes > 1 && line[close - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0) {
            key = line.substr(1, close - 1);
            return true;
        }
        from = close + 1;
    }
}

// The components of a key name: how many, and the first few.
struct KeyParts {
    static constexpr std::size_t kKept = 2 + kIndexedLevels; // Software\Classes and below
    std::size_t count = 0;
    std::string_view first[kKept];

    void Add(std::string_view part) {
        if (count < kKept)
            first[count] = part;
        ++count;
    }
};

// A key name whose only escapes are escaped backslashes, the separators.
bool SplitPlainKey(std::string_view key, KeyParts& parts) {
    parts = KeyParts{};
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = key.find('\\', start);
        if (at == std::string_view::npos)
            break;
        if (at + 1 >= key.size() || key[at + 1] != '\\')
            return false;
        if (at > start)
            parts.Add(key.substr(start, at - start));
        start = at + 2;
    }
    if (key.size() > start)
        parts.Add(key.substr(start));
    return true;
}

// A key name with other escapes, read by the whole-file parser: its components below the
// classes root, or error set; false for a key elsewhere.
bool DecodeKey(std::string_view line, std::vector<std::string>& path, std::string& error) {
    std::string text(kWineFirstLine);
    text += '\n';
    text += line;
    text += '\n';
    ParsedFile parsed = ParseWineRegistry(text);
    if (!parsed.error.empty()) {
        error = parsed.error;
        return false;
    }
    if (parsed.sections.empty())
        return false;
    path = std::move(parsed.sections.front().path);
    return true;
}

// Where a header line's key is: below the classes root (with its depth and first components),
// elsewhere, or not readable (error set).
enum class KeyPlace { Classes, Elsewhere, Malformed };

struct HeaderPath {
    std::size_t depth = 0;
    std::string_view path[kIndexedLevels];
    bool decoded = false; // the key held escapes other than its separators
};

KeyPlace ReadHeaderPath(IndexedFile& file, std::string_view line, HeaderPath& out,
                        std::string& error) {
    std::string_view key;
    if (!HeaderKey(line, key)) {
        error = "unterminated key name";
        return KeyPlace::Malformed;
    }
    out = HeaderPath{};
    if (KeyParts parts; SplitPlainKey(key, parts)) {
        if (parts.count > kMaxKeyDepth) {
            error = "key nested too deeply";
            return KeyPlace::Malformed;
        }
        if (parts.count < 2 || !SameFolded(parts.first[0], "Software") ||
            !SameFolded(parts.first[1], "Classes"))
            return KeyPlace::Elsewhere;
        out.depth = parts.count - 2;
        for (std::size_t k = 0; k < kIndexedLevels && 2 + k < parts.count; ++k)
            out.path[k] = parts.first[2 + k];
        return KeyPlace::Classes;
    }
    std::vector<std::string> path;
    if (!DecodeKey(line, path, error))
        return error.empty() ? KeyPlace::Elsewhere : KeyPlace::Malformed;
    out.depth = path.size();
    out.decoded = true;
    for (std::size_t k = 0; k < kIndexedLevels && k < path.size(); ++k)
        out.path[k] = file.decoded.emplace_back(std::move(path[k]));
    return KeyPlace::Classes;
}

// A header line: the line's start and the line itself, trimmed.
struct HeaderLine {
    std::size_t start = 0;
    std::string_view line;
};

// The next line at or after pos whose first character that is not blank is '['; pos moves
// past it. Only the '[' characters of the text are looked at, not every line.
bool NextHeader(std::string_view bytes, std::size_t end, std::size_t& pos, HeaderLine& header) {
    while (pos < end) {
        const void* bracket = std::memchr(bytes.data() + pos, '[', end - pos);
        if (!bracket) {
            pos = end;
            return false;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(bracket) - bytes.data());
        std::size_t start = at;
        while (start > 0 && IsBlank(bytes[start - 1]))
            --start;
        if (start > 0 && bytes[start - 1] != '\n') {
            pos = at + 1;
            continue;
        }
        const std::size_t lineEnd = LineEnd(bytes, at);
        header = {start, Trim(bytes.substr(at, lineEnd - at))};
        pos = lineEnd + 1;
        return true;
    }
    return false;
}

// The 1-based number of the line that begins at offset.
int LineNumberAt(std::string_view bytes, std::size_t offset) {
    return static_cast<int>(std::count(bytes.begin(), bytes.begin() + offset, '\n')) + 1;
}

void SetPath(LazySection& section, const HeaderPath& header, std::size_t levels) {
    section.depth = header.depth;
    for (std::size_t k = 0; k < levels && k < header.depth; ++k) {
        section.path[k] = header.path[k];
        section.hash[k] = ComponentHash(header.path[k]);
    }
}

// Pages are given back in steps of this many bytes as a scan passes them.
constexpr std::size_t kDropStep = 256 * 1024;

// Splits a run into its sections, appended to sections in file order.
void SplitRun(const LazySection& run, std::vector<const LazySection*>& sections) {
    IndexedFile& file = *run.file;
    const std::string_view bytes = file.bytes;
    const auto begin = static_cast<std::size_t>(run.text.data() - bytes.data());
    const std::size_t end = begin + run.text.size();
    std::vector<LazySection> split;
    std::vector<std::size_t> starts;
    std::string error;
    HeaderLine header;
    HeaderPath path;
    std::size_t pos = begin;
    while (NextHeader(bytes, end, pos, header)) {
        starts.push_back(header.start);
        // The run's headers were read whole when the file was indexed.
        if (ReadHeaderPath(file, header.line, path, error) != KeyPlace::Classes || path.depth == 0)
            continue;
        LazySection& section = split.emplace_back();
        section.file = &file;
        section.text = bytes.substr(header.start, 0);
        SetPath(section, path, kIndexedLevels);
    }
    starts.push_back(end);
    // Each section's text runs to the next header.
    std::size_t next = 0;
    for (LazySection& section : split) {
        const auto start = static_cast<std::size_t>(section.text.data() - bytes.data());
        while (starts[next] <= start)
            ++next;
        section.text = bytes.substr(start, starts[next] - start);
    }
    file.mapped.DropPages(begin, end);
    split.shrink_to_fit(); // kept for the rest of the run
    for (const LazySection& section : file.split.emplace_back(std::move(split)))
        sections.push_back(&section);
}

// Replaces the runs among node's pending sections by the sections they hold.
void SplitRuns(Node& node) {
    const auto isRun = [](const LazySection* section) { return section->run; };
    if (std::none_of(node.pending.begin(), node.pending.end(), isRun))
        return;
    std::vector<const LazySection*> sections;
    sections.reserve(node.pending.size());
    for (const LazySection* section : node.pending) {
        if (section->run)
            SplitRun(*section, sections);
        else
            sections.push_back(section);
    }
    node.pending = std::move(sections);
}

void Warn(const IndexedFile& file, const std::string& key, const std::string& what) {
    std::fprintf(stderr, "tarvik: warning: registry file %s: key %s ignored: %s\n",
                 file.path.c_str(), key.c_str(), what.c_str());
}

Node& ChildNode(Node& parent, std::string_view name) {
    std::unique_ptr<Node>& slot = parent.children[FoldName(name)];
    if (!slot) {
        slot = std::make_unique<Node>();
        slot->name = std::string(name);
        slot->depth = parent.depth + 1;
    }
    return *slot;
}

// Applies parsed sections of keys at or below node (at its depth) onto node's subtree.
void ApplyBelow(Node& node, const ParsedFile& parsed) {
    for (const Section& section : parsed.sections) {
        if (section.path.size() < node.depth || section.removeKey)
            continue;
        Node* target = &node;
        // Section paths start at the classes root, so the first node.depth components, which lead
        // to node itself, are skipped: at depth 2, a path of four makes two levels of children.
        // They are not compared with node's own path, since LazyChild has already matched them.
        for (std::size_t k = node.depth; k < section.path.size(); ++k)
            target = &ChildNode(*target, section.path[k]);
        for (const auto& [name, value] : section.values) {
            if (value)
                target->values[FoldName(name)] = *value;
            else
                target->values.erase(FoldName(name));
        }
    }
}

// Parses sections (in the order they apply) and applies them onto node; a run of sections of
// one file that does not parse adds nothing.
void ParseOnto(Node& node, const std::vector<const LazySection*>& sections) {
    std::size_t run = 0;
    while (run < sections.size()) {
        const IndexedFile* file = sections[run]->file;
        std::string text(kWineFirstLine);
        text += '\n';
        std::size_t end = run;
        // Only neighbours of the same file are joined, so the order of application holds and a
        // parse error costs one run and can be reported under that file's name.
        for (; end < sections.size() && sections[end]->file == file; ++end) {
            text += sections[end]->text;
            if (text.back() != '\n')
                text += '\n';
        }
        const ParsedFile parsed = ParseWineRegistry(text);
        if (parsed.error.empty())
            ApplyBelow(node, parsed);
        else
            Warn(*file, node.name, parsed.error);
        run = end;
    }
}

void FillOrdered(Node& node) {
    node.ordered.clear();
    node.ordered.reserve(node.children.size());
    for (auto& [folded, child] : node.children)
        node.ordered.push_back(child.get());
}

// Moves pos past the first line that is not empty, which names the format; gives what is
// wrong, or null.
const char* SkipFormatLine(std::string_view bytes, std::size_t& pos, int& line) {
    for (;;) {
        if (pos >= bytes.size())
            return "empty file";
        const std::size_t lineEnd = LineEnd(bytes, pos);
        const std::string_view text = Trim(bytes.substr(pos, lineEnd - pos));
        pos = lineEnd + 1;
        ++line;
        if (text.empty())
            continue;
        return text == kWineFirstLine ? nullptr : "not a registry file (unknown first line)";
    }
}

// Indexes a file a window of kDropStep bytes at a time: the window is checked to be plain
// text, its headers are indexed and its pages are given back, so that the file never stays
// in memory whole.
class Indexer {
public:
    explicit Indexer(IndexedFile& file) : m_file(file), m_bytes(file.bytes) {}

    IndexResult Run() {
        m_file.sections.clear();
        m_file.split.clear();
        std::size_t pos = 0;
        int line = 0;
        if (const char* fault = SkipFormatLine(m_bytes, pos, line))
            return Fail(fault, line);
        for (std::size_t window = 0; window < m_bytes.size(); window += kDropStep) {
            const std::size_t end = std::min(m_bytes.size(), window + kDropStep);
            if (!CheckPlainText(end))
                return IndexResult::NotIndexable;
            HeaderLine header;
            while (NextHeader(m_bytes, end, pos, header))
                if (!IndexHeader(header))
                    return Fail(m_error, LineNumberAt(m_bytes, header.start));
            m_file.mapped.DropPages(window, end);
        }
        CloseOpen(m_bytes.size());
        return IndexResult::Indexed;
    }

private:
    IndexedFile& m_file;
    std::string_view m_bytes;
    std::size_t m_checked = 0;   // the bytes before this are known to be plain text
    LazySection* m_open = nullptr; // the entry whose text runs to the next header not its own
    std::string m_runName;       // path[0] of the open run as written, when it may go on
    HeaderPath m_path;
    std::string m_error;

    bool CheckPlainText(std::size_t end) {
        if (end > m_checked && !IsPlainText(m_bytes.substr(m_checked, end - m_checked)))
            return false;
        m_checked = std::max(m_checked, end);
        return true;
    }

    // A text that is not plain is parsed whole, whatever else is wrong with it.
    IndexResult Fail(const std::string& what, int line) {
        if (!CheckPlainText(m_bytes.size()))
            return IndexResult::NotIndexable;
        m_file.error = what;
        m_file.errorLine = line;
        m_file.sections.clear();
        return IndexResult::Malformed;
    }

    // false with m_error set when the header is malformed.
    bool IndexHeader(const HeaderLine& header) {
        const KeyPlace place = ReadHeaderPath(m_file, header.line, m_path, m_error);
        if (place == KeyPlace::Malformed)
            return false;
        if (place == KeyPlace::Classes && ContinuesRun())
            return true;
        CloseOpen(header.start);
        if (place == KeyPlace::Classes)
            Open(header.start);
        return true;
    }

    bool ContinuesRun() const {
        return m_open && m_open->run && !m_path.decoded && m_path.depth > 0 &&
               m_path.path[0] == m_runName;
    }

    void CloseOpen(std::size_t at) {
        if (!m_open)
            return;
        const auto begin = static_cast<std::size_t>(m_open->text.data() - m_bytes.data());
        m_open->text = m_bytes.substr(begin, at - begin);
        m_open = nullptr;
    }

    // A key of the classes root starts an entry of its own; a key below one starts a run.
    void Open(std::size_t at) {
        m_open = &m_file.sections.emplace_back();
        m_open->file = &m_file;
        m_open->text = m_bytes.substr(at, 0);
        m_open->run = m_path.depth > 0;
        SetPath(*m_open, m_path, m_open->run ? 1 : 0);
        if (m_open->run) {
            m_open->depth = 1;
            m_runName.assign(m_path.decoded ? std::string_view() : m_path.path[0]);
        }
    }
};

} // namespace

MappedBytes::~MappedBytes() {
    if (m_data)
        munmap(m_data, m_size);
}

bool MappedBytes::Map(const std::string& path, std::size_t maxSize, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot be opened";
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok || !S_ISREG(st.st_mode))
        error = ok ? "not a regular file" : "cannot be opened";
    else if (static_cast<std::uintmax_t>(st.st_size) > maxSize)
        error = "too large";
    else if (st.st_size > 0) {
        // An empty file is not mapped, since mmap refuses a length of zero; it still counts as
        // success, with no data held.
        void* data = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE,
                          fd, 0);
        if (data == MAP_FAILED)
            error = "read error";
        else {
            m_data = data;
            m_size = static_cast<std::size_t>(st.st_size);
        }
    }
    close(fd);
    // Success is judged by error alone, so the caller must pass it in empty.
    return error.empty();
}

// Bytes are folded before they are mixed in, so LazyChild can hash an already folded name and
// match what Index computed from the file's own spelling.
std::uint64_t ComponentHash(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(FoldByte(c))) * 0x100000001b3u;
    return hash;
}

void MappedBytes::DropPages(std::size_t from, std::size_t to) const {
    if (!m_data)
        return;
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    from = (from + page - 1) / page * page;
    to = std::min(to, m_size) / page * page;
    if (from < to)
        madvise(static_cast<char*>(m_data) + from, to - from, MADV_DONTNEED);
}

IndexResult IndexWineRegistry(IndexedFile& file) {
    return Indexer(file).Run();
}

Node* LazyChild(Node& node, std::string_view name) {
    if (node.depth >= kIndexedLevels)
        CompleteValues(node);
    else if (node.depth > 0)
        SplitRuns(node);
    const std::string folded = FoldName(name);
    if (auto it = node.children.find(folded); it != node.children.end())
        return it->second.get();
    if (node.pending.empty())
        return nullptr;
    const std::uint64_t hash = ComponentHash(folded);
    const std::size_t level = node.depth;
    const auto below = [&](const LazySection* section) {
        return section->depth > level && section->hash[level] == hash &&
               SameFolded(section->path[level], folded);
    };
    if (std::none_of(node.pending.begin(), node.pending.end(), below))
        return nullptr;
    std::vector<const LazySection*> taken;
    std::vector<const LazySection*> kept;
    kept.reserve(node.pending.size());
    for (const LazySection* section : node.pending)
        (below(section) ? taken : kept).push_back(section);
    node.pending = std::move(kept);
    Node& child = ChildNode(node, taken.front()->path[level]);
    child.pending = std::move(taken);
    return &child;
}

void CompleteValues(Node& node) {
    if (node.pending.empty())
        return;
    if (node.depth > 0)
        SplitRuns(node);
    std::vector<const LazySection*> parse;
    if (node.depth >= kIndexedLevels) {
        parse = std::move(node.pending);
        node.pending.clear();
    } else {
        std::vector<const LazySection*> kept;
        for (const LazySection* section : node.pending)
            (section->depth == node.depth ? parse : kept).push_back(section);
        node.pending = std::move(kept);
    }
    if (!parse.empty())
        ParseOnto(node, parse);
    if (node.depth >= kIndexedLevels)
        FinishTree(node);
}

void CompleteChildren(Node& node) {
    CompleteValues(node);
    // What is left after CompleteValues lies deeper than node, so path[node.depth] is set. Each
    // round takes at least the front section, which ends the loop; this relies on no section being
    // pending for a child that already exists.
    while (!node.pending.empty())
        LazyChild(node, node.pending.front()->path[node.depth]);
    // LazyChild adds children without touching ordered, and nothing here removes any, so differing
    // sizes show that the list is stale.
    if (node.ordered.size() != node.children.size())
        FillOrdered(node);
}

} // namespace tarvik::registry

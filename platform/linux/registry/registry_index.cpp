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

// Scans a Wine registry file's bytes once, noting where the section of each key below
// Software\Classes starts and ends, and leaves the values unparsed. The sections then wait in the
// pending lists of nodes: LazyChild hands those that match a name down to a child, and
// CompleteValues puts the text of those it needs through the whole-file parser. Pending lists hold
// bare pointers to sections, whose texts are views into the file's bytes, so both must stay in
// place while the nodes are in use.
constexpr std::size_t kMaxKeyDepth = 512; // as the whole-file parser allows
constexpr std::string_view kWineFirstLine = "WINE REGISTRY Version 2";
constexpr std::string_view kSeparator = "\\\\"; // a backslash in a key name, escaped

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

// A key name whose only escapes are escaped backslashes, the separators.
bool SplitPlainKey(std::string_view key, std::vector<std::string_view>& parts) {
    parts.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = key.find('\\', start);
        if (at == std::string_view::npos)
            break;
        if (at + 1 >= key.size() || key[at + 1] != '\\')
            return false;
        // Empty components are dropped, as SplitKeyPath does in the parser, so both readers give a
        // key the same depth.
        if (at > start)
            parts.push_back(key.substr(start, at - start));
        start = at + 2;
    }
    if (key.size() > start)
        parts.push_back(key.substr(start));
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

// The depth counts the whole path, while components past kIndexedLevels are left out. For
// Software\\Classes\\A\\B, split into four parts, first is 2 and depth is 2.
template <class Parts>
void Index(LazySection& section, const Parts& parts, std::size_t first, std::size_t depth) {
    section.depth = depth;
    for (std::size_t k = 0; k < kIndexedLevels && first + k < parts.size(); ++k) {
        section.path[k] = parts[first + k];
        section.hash[k] = ComponentHash(section.path[k]);
    }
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

// Checks only the first line and the headers; a malformed value goes unnoticed until
// CompleteValues parses its section. Text that is not plain 7-bit is refused as NotIndexable
// before anything in file changes, and a fault leaves error and errorLine set and no sections.
IndexResult IndexWineRegistry(IndexedFile& file) {
    const std::string_view bytes = file.bytes;
    if (!IsPlainText(bytes))
        return IndexResult::NotIndexable;
    file.sections.clear();
    file.sections.reserve(bytes.size() / 128);
    bool headerSeen = false;
    LazySection* open = nullptr; // the section whose text runs to the next header
    std::vector<std::string_view> parts;
    std::vector<std::string> path;
    int lineNumber = 0;
    std::size_t pos = 0;
    const auto fail = [&](const char* what) {
        file.error = what;
        file.errorLine = lineNumber;
        file.sections.clear();
        return IndexResult::Malformed;
    };
    while (pos < bytes.size()) {
        const std::size_t lineStart = pos;
        const void* lineFeed = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
        const std::size_t lineEnd =
            lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes.data())
                     : bytes.size();
        pos = lineEnd + 1;
        ++lineNumber;
        const std::string_view line = Trim(bytes.substr(lineStart, lineEnd - lineStart));
        if (!headerSeen) {
            if (line.empty())
                continue;
            if (line != kWineFirstLine)
                return fail("not a registry file (unknown first line)");
            headerSeen = true;
            continue;
        }
        if (line.empty() || line.front() != '[')
            continue;
        // The text began as an empty view at its header, so data() still tells where it starts: a
        // header at offset 40 and the next at 100 give 60 bytes.
        if (open)
            open->text = bytes.substr(open->text.data() - bytes.data(),
                                      lineStart - (open->text.data() - bytes.data()));
        // Cleared before the new header is judged: a key outside the classes root ends the
        // previous section but opens none, and no pointer is held while sections grows.
        open = nullptr;
        std::string_view key;
        if (!HeaderKey(line, key))
            return fail("unterminated key name");
        path.clear();
        if (SplitPlainKey(key, parts)) {
            if (parts.size() > kMaxKeyDepth)
                return fail("key nested too deeply");
            if (parts.size() < 2 || !SameFolded(parts[0], "Software") ||
                !SameFolded(parts[1], "Classes"))
                continue;
            file.sections.emplace_back();
            Index(file.sections.back(), parts, 2, parts.size() - 2);
        } else {
            std::string error;
            if (!DecodeKey(line, path, error)) {
                if (!error.empty())
                    return fail(error.c_str());
                continue;
            }
            std::vector<std::string_view> kept;
            // Section paths are views, so the decoded names move into file.decoded, which must
            // keep its strings in place while the sections are used.
            for (std::size_t k = 0; k < kIndexedLevels && k < path.size(); ++k)
                kept.push_back(file.decoded.emplace_back(std::move(path[k])));
            file.sections.emplace_back();
            Index(file.sections.back(), kept, 0, path.size());
        }
        open = &file.sections.back();
        open->file = &file;
        open->text = bytes.substr(lineStart, 0);
    }
    if (!headerSeen)
        return fail("empty file");
    if (open)
        open->text = bytes.substr(open->text.data() - bytes.data());
    return IndexResult::Indexed;
}

// Finds or creates a child without parsing sections that belong elsewhere. A child that exists has
// already taken every matching section, so the map is asked first; from kIndexedLevels down the
// whole subtree is parsed before the lookup, because the index holds no further names. Null means
// no such key.
Node* LazyChild(Node& node, std::string_view name) {
    if (node.depth >= kIndexedLevels)
        CompleteValues(node);
    const std::string folded = FoldName(name);
    if (auto it = node.children.find(folded); it != node.children.end())
        return it->second.get();
    if (node.pending.empty())
        return nullptr;
    const std::uint64_t hash = ComponentHash(folded);
    const std::size_t level = node.depth;
    // The depth test comes first because hash and path are filled only for levels above the
    // section's depth. The name comparison settles hash collisions.
    const auto below = [&](const LazySection* section) {
        return section->depth > level && section->hash[level] == hash &&
               SameFolded(section->path[level], folded);
    };
    if (std::none_of(node.pending.begin(), node.pending.end(), below))
        return nullptr;
    std::vector<const LazySection*> taken;
    std::vector<const LazySection*> kept;
    kept.reserve(node.pending.size());
    // Both lists keep the order of pending, which decides which of two equal value names wins.
    for (const LazySection* section : node.pending)
        (below(section) ? taken : kept).push_back(section);
    node.pending = std::move(kept);
    Node& child = ChildNode(node, taken.front()->path[level]);
    child.pending = std::move(taken);
    return &child;
}

// Parses the sections of node's own key, or from kIndexedLevels down all that lie below it too.
// Sections leave pending before they are parsed, so a second call does nothing and a faulty one is
// reported once.
void CompleteValues(Node& node) {
    if (node.pending.empty())
        return;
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

// The in-memory registry behind platform/registry.h and the readers of its two file
// formats. Internal to the registry room and its tests.
#pragma once

#include "platform/api/oleauto.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::registry {

struct Value {
    DWORD type = 1; // REG_SZ
    // Text values: the text in the narrow encoding, no terminator. Others: the raw bytes.
    std::string data;
};

struct LazySection;

struct Node {
    std::string name;                                      // as first written
    std::map<std::string, std::unique_ptr<Node>> children; // by folded name
    std::map<std::string, Value> values;                   // by folded name; "" = default
    std::vector<const Node*> ordered;                      // children in enumeration order
    // Sections of indexed files at or below this key that are not parsed yet, in the order
    // they apply; depth is the number of the key's components below the classes root.
    std::vector<const LazySection*> pending;
    std::size_t depth = 0;
};

// The upper-case form in which key and value names are compared.
std::string FoldName(std::string_view name);

// One section of a registry file: a key below the classes root and what it sets.
struct Section {
    std::vector<std::string> path; // components below HKEY_CLASSES_ROOT
    bool removeKey = false;        // "[-key]" in a .reg file
    std::vector<std::pair<std::string, std::optional<Value>>> values; // nullopt: remove
};

struct ParsedFile {
    std::vector<Section> sections;
    std::string error; // not empty: the file is malformed and adds nothing
    int errorLine = 0;
};

// Wine's own format ("WINE REGISTRY Version 2"); only Software\Classes is kept.
ParsedFile ParseWineRegistry(std::string_view bytes);
// An exported .reg file in either encoding; only sections of the classes root are kept.
ParsedFile ParseRegFile(std::string_view bytes);

// Applies the sections onto the tree, later values overwriting earlier ones.
void ApplySections(Node& root, const ParsedFile& file);
// Fills Node::ordered throughout the tree once all files are applied.
void FinishTree(Node& root);

// ---- Wine files parsed as their keys are used ----
//
// Indexing reads only the section header lines, and keeps one entry per run of consecutive
// sections below one key of the classes root; a run is split into its sections when its key
// is first looked up, and a key's sections are parsed when the key (or one below it) is first
// looked up, so a run that asks for a few keys parses a few sections. A malformed header
// makes the whole file count as malformed; a malformed value is found only when its key is
// used, and then the sections of that key add nothing.

inline constexpr std::size_t kIndexedLevels = 2; // keys split by name down to this depth

struct IndexedFile;

struct LazySection {
    IndexedFile* file = nullptr;
    std::string_view text;  // the header line up to the next header (of a run: not its own)
    std::size_t depth = 0;  // number of components below the classes root
    // A run: the consecutive sections of keys at or below path[0], depth 1 and below.
    bool run = false;
    std::uint64_t hash[kIndexedLevels] = {}; // of the folded first components
    // The first components as written, in the file's bytes or in IndexedFile::decoded.
    std::string_view path[kIndexedLevels];
};

// A file's bytes mapped read-only; nothing when it is empty or cannot be mapped.
class MappedBytes {
public:
    MappedBytes() = default;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes();

    // false with error set when the file cannot be read.
    bool Map(const std::string& path, std::size_t maxSize, std::string& error);
    std::string_view View() const { return {static_cast<const char*>(m_data), m_size}; }
    // Gives back the memory of the whole pages within bytes [from, to): they stay mapped and
    // are read from the file again when next touched.
    void DropPages(std::size_t from, std::size_t to) const;

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

struct IndexedFile {
    std::string path; // for warnings
    MappedBytes mapped;
    std::string_view bytes;
    std::vector<LazySection> sections; // runs and keys of the classes root, in file order
    std::vector<std::vector<LazySection>> split; // the sections of each run split so far
    std::deque<std::string> decoded;   // key components that held escapes, decoded
    std::string error;
    int errorLine = 0;
};

enum class IndexResult { Indexed, Malformed, NotIndexable };

// Fills file.sections from file.bytes, letting the bytes' pages go as it passes them.
// NotIndexable: the text is not plain 8-bit text (a byte order mark, UTF-16) and must be
// parsed whole; Malformed: file.error says why.
IndexResult IndexWineRegistry(IndexedFile& file);
// The hash that LazySection::hash holds for a component.
std::uint64_t ComponentHash(std::string_view name);

// The child of node named name (any case), taking its sections from node's pending ones;
// null when there is none.
Node* LazyChild(Node& node, std::string_view name);
// Parses what node still has pending for its own values, or for all below it at the depth
// where keys are no longer split.
void CompleteValues(Node& node);
// Makes every child of node and fills node.ordered.
void CompleteChildren(Node& node);

} // namespace tarvik::registry

// The in-memory registry behind platform/registry.h and the readers of its two file
// formats. Internal to the registry room and its tests.
#pragma once

#include "platform/api/oleauto.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace registry_store {

struct Value {
    DWORD type = 1; // REG_SZ
    // Text values: the text in the narrow encoding, no terminator. Others: the raw bytes.
    std::string data;
};

struct Node {
    std::string name;                                      // as first written
    std::map<std::string, std::unique_ptr<Node>> children; // by folded name
    std::map<std::string, Value> values;                   // by folded name; "" = default
    std::vector<const Node*> ordered;                      // children in enumeration order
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

} // namespace registry_store

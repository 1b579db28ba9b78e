// The registry calls over the in-memory tree of the run's platform session, and the loading of
// that tree from the run's Wine prefix and .reg files (TARVIK_REGFILES).
#include "platform/api/registry.h"
#include "platform/api/run_environment.h"
#include "platform/linux/registry/registry_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using tarvik::registry::Node;
using tarvik::registry::ParsedFile;
using tarvik::registry::Value;

// RegOpenKey allocates one of these for each key it opens and RegCloseKey deletes it. The node
// pointer is valid only while tree is held, so a key opened before ReloadRegistry goes on reading
// the old tree.
struct RegistryKeyHandle {
    std::shared_ptr<const Node> tree; // keeps the registry alive while the key is open
    const Node* node;
};

namespace {

// Registry files larger than this are refused rather than read into memory.
constexpr std::uintmax_t kMaxRegistryFileSize = 256u * 1024 * 1024;

void Warn(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "tarvik: warning: registry file %s ignored: %s\n", path.c_str(),
                 what.c_str());
}

// On false, error holds the reason. The size comes from stat and the read must deliver exactly
// that many bytes, so a file that shrinks in between is a read error. An empty file succeeds with
// no bytes.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot be opened";
        return false;
    }
    // Only a regular file has a size to rely on, and opening a pipe could block.
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxRegistryFileSize) {
        error = "too large";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad() || static_cast<std::size_t>(in.gcount()) != bytes.size()) {
        error = "read error";
        return false;
    }
    return true;
}

using ParseFunction = ParsedFile (*)(std::string_view);

// A file that fails to read or parse gives a warning and leaves root as it was, because sections
// are applied only after a parse without error. With mustExist false, a missing file is skipped
// silently.
void ApplyFile(Node& root, const std::string& path, ParseFunction parse, bool mustExist) {
    struct stat st {};
    if (!mustExist && stat(path.c_str(), &st) != 0)
        return;
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(path, bytes, error))
        return Warn(path, error);
    const ParsedFile parsed = parse(bytes);
    if (!parsed.error.empty()) {
        const std::string where =
            parsed.errorLine > 0 ? " (line " + std::to_string(parsed.errorLine) + ")" : "";
        return Warn(path, parsed.error + where);
    }
    tarvik::registry::ApplySections(root, parsed);
}

// The prefix's files, indexed, with the tree whose keys are filled from them as they are used.
struct LazyTree {
    // Held by pointer so that each IndexedFile keeps its address while the vector grows;
    // root.pending points at sections inside them.
    std::vector<std::unique_ptr<tarvik::registry::IndexedFile>> files;
    Node root;
};

// The tree over the prefix's files parsed as keys are used; null when a file must be parsed
// whole (it is not plain text).
std::shared_ptr<const Node> LoadLazyTree(const std::string& prefix) {
    auto tree = std::make_shared<LazyTree>();
    // The same order as in LoadTree, system before user, so the sections of user.reg are queued
    // last.
    for (const char* name : {"/system.reg", "/user.reg"}) {
        auto file = std::make_unique<tarvik::registry::IndexedFile>();
        file->path = prefix + name;
        struct stat st {};
        if (stat(file->path.c_str(), &st) != 0)
            continue;
        std::string error;
        if (!file->mapped.Map(file->path, kMaxRegistryFileSize, error)) {
            Warn(file->path, error);
            continue;
        }
        file->bytes = file->mapped.View();
        switch (tarvik::registry::IndexWineRegistry(*file)) {
        // Gives up the lazy tree as a whole, including a file already indexed; LoadTree then
        // parses both files in full.
        case tarvik::registry::IndexResult::NotIndexable:
            return nullptr;
        case tarvik::registry::IndexResult::Malformed:
            Warn(file->path, file->error + (file->errorLine > 0
                                                ? " (line " + std::to_string(file->errorLine) + ")"
                                                : ""));
            continue;
        case tarvik::registry::IndexResult::Indexed:
            break;
        }
        // These pointers stay valid when the file is moved into tree->files, since only the
        // unique_ptr moves. The sections must not be added to or removed afterwards.
        for (const tarvik::registry::LazySection& section : file->sections)
            tree->root.pending.push_back(&section);
        tree->files.push_back(std::move(file));
    }
    // This shared_ptr points at root but owns the whole LazyTree, so the mapped files live as long
    // as any open key holds the tree.
    return std::shared_ptr<const Node>(tree, &tree->root);
}

// Lowest precedence first, so that each later file overrides what came before. Without .reg
// files the prefix's files are read as their keys are used. Without a prefix only the .reg
// files count.
std::shared_ptr<const Node> LoadTree(const RunEnvironment& environment) {
    const std::vector<std::string>& regFiles = environment.regFiles;
    const std::string& prefix = environment.winePrefix;
    if (regFiles.empty() && !prefix.empty())
        if (std::shared_ptr<const Node> lazy = LoadLazyTree(prefix))
            return lazy;
    auto root = std::make_shared<Node>();
    if (!prefix.empty()) {
        ApplyFile(*root, prefix + "/system.reg", tarvik::registry::ParseWineRegistry, false);
        ApplyFile(*root, prefix + "/user.reg", tarvik::registry::ParseWineRegistry, false);
    }
    for (auto it = regFiles.rbegin(); it != regFiles.rend(); ++it)
        ApplyFile(*root, *it, tarvik::registry::ParseRegFile, true);
    tarvik::registry::FinishTree(*root);
    return root;
}

// The tree of the newest platform session, loaded on first use; outside every session one of
// an empty environment, made anew each time (nothing is kept outside a run).
std::shared_ptr<const Node> Tree() {
    CPlatformSession* session = CPlatformSession::Current();
    if (!session)
        return LoadTree(RunEnvironment{});
    std::shared_ptr<const void>& tree = session->RegistryTree();
    if (!tree)
        tree = LoadTree(session->Environment());
    return std::static_pointer_cast<const Node>(tree);
}

// The root is a predefined handle, not an allocated RegistryKeyHandle, so it has to be recognised
// before a key is dereferenced or deleted.
bool IsRoot(HKEY key) {
    return key == HKEY_CLASSES_ROOT;
}

// The tree and node an open key stands for; false for an invalid handle.
bool Resolve(HKEY key, std::shared_ptr<const Node>& tree, const Node*& node) {
    if (!key)
        return false;
    if (IsRoot(key)) {
        tree = Tree();
        node = tree.get();
        return true;
    }
    tree = key->tree;
    node = key->node;
    return node != nullptr;
}

// The tree is filled in as keys are used, behind its const face; one thread uses it.
Node& Mutable(const Node* node) {
    return const_cast<Node&>(*node);
}

// A null or empty path gives the node itself. Empty parts are skipped, so "\CLSID\\X\" finds the
// same key as "CLSID\X". The walk ends with null at the first part that has no child.
const Node* FindSubkey(const Node* node, const char* path) {
    if (!path)
        return node;
    std::string_view rest(path);
    while (node && !rest.empty()) {
        const std::size_t sep = rest.find('\\');
        const std::string_view part = rest.substr(0, sep);
        if (!part.empty())
            node = tarvik::registry::LazyChild(Mutable(node), part);
        if (sep == std::string_view::npos)
            break;
        rest.remove_prefix(sep + 1);
    }
    return node;
}

// A null name means the default value, stored under the empty name. Values still pending must be
// completed before the lookup, or they would seem absent. The result points into the node, so the
// caller must hold the tree.
const Value* FindValue(const Node* node, const char* name) {
    tarvik::registry::CompleteValues(Mutable(node));
    auto it = node->values.find(tarvik::registry::FoldName(name ? name : ""));
    return it == node->values.end() ? nullptr : &it->second;
}

// For these types the queries return a terminating zero after the stored data and count it in the
// size.
bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

} // namespace

LONG RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::shared_ptr<const Node> tree;
    const Node* node = nullptr;
    if (!Resolve(hKey, tree, node))
        return ERROR_INVALID_HANDLE;
    // An empty subkey opens the same key again under a new handle, which needs its own
    // RegCloseKey.
    const Node* found = FindSubkey(node, lpSubKey);
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    *phkResult = new RegistryKeyHandle{std::move(tree), found};
    return ERROR_SUCCESS;
}

// The options and the access rights are ignored.
LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    return RegOpenKey(hKey, lpSubKey, phkResult);
}

LONG RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    std::shared_ptr<const Node> tree;
    const Node* node = nullptr;
    if (!Resolve(hKey, tree, node))
        return ERROR_INVALID_HANDLE;
    // Must come before the index is checked, because ordered may not yet list every child.
    tarvik::registry::CompleteChildren(Mutable(node));
    if (dwIndex >= node->ordered.size())
        return ERROR_NO_MORE_ITEMS;
    const std::string& name = node->ordered[dwIndex]->name;
    // cchName counts the terminator: "CLSID" needs 6. The needed length is not reported.
    if (!lpName || name.size() + 1 > cchName)
        return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    return ERROR_SUCCESS;
}

LONG RegQueryValue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
    std::shared_ptr<const Node> tree;
    const Node* node = nullptr;
    if (!Resolve(hKey, tree, node))
        return ERROR_INVALID_HANDLE;
    node = FindSubkey(node, lpSubKey);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    // A key without a default value reads as an empty string of size 1, not as an error, so
    // callers such as ProgIDFromCLSID test for empty text themselves.
    const Value* value = FindValue(node, nullptr);
    if (value && !IsText(value->type))
        return ERROR_INVALID_DATA;
    const std::string empty;
    const std::string& text = value ? value->data : empty;
    const auto needed = static_cast<LONG>(text.size() + 1);
    if (!lpcbData)
        return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // Without a buffer the call only reports the size, terminator included: 4 for "abc".
    // ReadDefaultValue allocates from this and calls again.
    if (!lpData) {
        *lpcbData = needed;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < needed) {
        *lpcbData = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, text.c_str(), text.size() + 1);
    *lpcbData = needed;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData) {
    std::shared_ptr<const Node> tree;
    const Node* node = nullptr;
    if (!Resolve(hKey, tree, node))
        return ERROR_INVALID_HANDLE;
    const Value* value = FindValue(node, lpValueName);
    // Unlike in RegQueryValue, a missing default value is an error here.
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    // Set before the buffer checks, so the type is known even when only the size is asked for or
    // the buffer is too small.
    if (lpType)
        *lpType = value->type;
    // Three stored bytes count as 4 for text and as 3 for binary data.
    const std::size_t size = value->data.size() + (IsText(value->type) ? 1 : 0);
    if (!lpcbData)
        return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (!lpData) {
        *lpcbData = static_cast<DWORD>(size);
        return ERROR_SUCCESS;
    }
    if (*lpcbData < size) {
        *lpcbData = static_cast<DWORD>(size);
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, value->data.data(), value->data.size());
    if (IsText(value->type))
        lpData[value->data.size()] = 0;
    *lpcbData = static_cast<DWORD>(size);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    if (!hKey)
        return ERROR_INVALID_HANDLE;
    // Deleting the handle also drops its share of the tree, which frees a replaced tree once its
    // last key is closed.
    if (!IsRoot(hKey))
        delete hKey;
    return ERROR_SUCCESS;
}

// Shared helpers of the reader tests: fixture paths, catalogues filled from a fixture, and
// typed lookups in a symbol table.
#pragma once

#include "platform/api/typelib_loader.h"
#include "testing/files.h"
#include "testing/stdole.h"
#include "typeinfo/type_info_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarvik {

inline OleString FixturePath(const std::string& arch, const std::string& name) {
    return FromAnsi(test::FixtureLibraryPath(arch, name));
}

// The registry form of the fixture GUIDs 5A1B0000-0000-4000-8000-0000000000NN.
inline std::string ShapesKey(const char* lastTwo) {
    return std::string("{5A1B0000-0000-4000-8000-0000000000") + lastTwo + "}";
}

struct Catalogues {
    ComponentCatalogue components;
    ComponentCatalogue coclasses;
    ~Catalogues() {
        ClearComponents(components);
        ClearComponents(coclasses);
    }
};

// Lists and reads one fixture with one load kind, as a generation run does.
struct LoadedFixture {
    LoadedFixture(const std::string& name, TYPEKIND loadKind, const std::string& arch = "win64") {
        CTypeInfoReader reader(test::StdoleLoadOptions());
        const OleString path = FixturePath(arch, name);
        ComPtr<ITypeLib> lib;
        listResult = reader
                         .ListComponents(path.c_str(), loadKind, lib, catalogues.components,
                                         catalogues.coclasses)
                         .error;
        readResult = reader
                         .ReadTypeLibFile(path.c_str(), table, loadKind, catalogues.components,
                                          catalogues.coclasses)
                         .error;
    }
    Catalogues catalogues;
    CSymbolTable table;
    ReaderError listResult = ReaderError::None;
    ReaderError readResult = ReaderError::None;
};

template <class Node>
const Node* Find(const CSymbolTable& table, const std::string& key) {
    const CSymbolTableNode* node = table.Lookup(key);
    return node ? node->As<Node>() : nullptr;
}

inline std::string Narrow(BSTR s) {
    return ToAnsi(s);
}

inline const TYPEDESC& Param(const CSymbolTableFunction& fn, int i) {
    return fn.m_funcDesc.lprgelemdescParam[i].tdesc;
}

} // namespace tarvik

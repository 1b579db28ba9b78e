// The symbol table of a fixture type library as the type-information reader fills it.
#pragma once

#include "platform/api/typelib_loader.h"
#include "testing/files.h"
#include "testing/stdole.h"
#include "typeinfo/type_info_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace gentest {

// Reads the components of kind of fixtures/<arch>/<name>.tlb into table.
inline void ReadFixture(const std::string& arch, const std::string& name, TYPEKIND kind,
                        tarvik::CSymbolTable& table) {
    using namespace tarvik;
    const OleString path = FromAnsi(test::FixtureLibraryPath(arch, name));
    CTypeInfoReader reader(test::StdoleLoadOptions());
    ComponentCatalogue components;
    ComponentCatalogue coclasses;
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(reader.ListComponents(path.c_str(), kind, lib, components, coclasses).error,
              ReaderError::None);
    lib.Reset();
    EXPECT_EQ(reader.ReadTypeLibFile(path.c_str(), table, kind, components, coclasses).error,
              ReaderError::None);
    ClearComponents(components);
    ClearComponents(coclasses);
}

} // namespace gentest

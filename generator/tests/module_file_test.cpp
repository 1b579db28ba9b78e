// Writing a module file: memory that runs out in the middle of the pass leaves the file that
// was there as it was and no temporary file beside it; the failure goes on to the caller.
#include "generator/f90/fortran90_dialect.h"
#include "generator/module_file.h"
#include "generator/module_generator.h"
#include "generator/tests/table_builder.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

using namespace tarvik;
using namespace gentest;

namespace {

// The Fortran 90 dialect, whose templates run out of memory once they have been asked for a
// given number of times.
class DialectRunningOutOfMemory final : public Dialect {
public:
    explicit DialectRunningOutOfMemory(long callsLeft) : m_callsLeft(callsLeft) {}
    long Calls() const { return m_calls; }

    const ModuleTemplates& Templates() const override {
        ++m_calls;
        if (m_callsLeft-- == 0)
            throw std::bad_alloc();
        return Fortran90().Templates();
    }
    const SupportModuleNames& SupportModules() const override {
        return Fortran90().SupportModules();
    }
    const char* PointerSizedInteger() const override { return Fortran90().PointerSizedInteger(); }
    std::string TypeText(const CFortranType& type) const override {
        return Fortran90().TypeText(type);
    }
    const char* StringConstantType() const override { return Fortran90().StringConstantType(); }
    std::string HeaderLines(HeaderSubject subject, std::string_view source) const override {
        return Fortran90().HeaderLines(subject, source);
    }
    void WriteComBody(CModuleGenerator& generator, CModuleEntry* entry,
                      const CSymbolTableFunction& function, const std::string& procName,
                      bool hasResult) const override {
        Fortran90().WriteComBody(generator, entry, function, procName, hasResult);
    }
    void WriteAutomationBody(CModuleGenerator& generator, CModuleEntry* entry,
                             const CSymbolTableFunction& function, const std::string& procName,
                             bool hasResult) const override {
        Fortran90().WriteAutomationBody(generator, entry, function, procName, hasResult);
    }

private:
    mutable long m_callsLeft;
    mutable long m_calls = 0;
};

ModuleFileRequest RequestFor(const std::string& path) {
    ModuleFileRequest request;
    request.outputPath = path;
    request.fileBaseName = "out";
    request.moduleName = "out";
    request.fixedDate = true;
    return request;
}

ModuleFileResult WriteWith(const std::string& path, const Dialect& dialect, CSymbolTable& table) {
    CModuleGenerator generator(dialect);
    return WriteModuleFile(RequestFor(path), table, generator);
}

std::size_t FilesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(ModuleFile, OutOfMemoryLeavesTheEarlierFileAndNoTemporary) {
    CSymbolTable table;
    AddEnum(table, "COLORS", {{"red", 1}, {"green", 2}, {"blue", 3}});
    const test::TempFolder folder;
    const std::string target = folder.Write("out.f90", "the previous module\n");

    // The whole pass, to know how often it asks for the templates.
    const test::TempFolder whole;
    DialectRunningOutOfMemory unlimited(-1);
    ASSERT_EQ(WriteWith(whole.Below("out.f90"), unlimited, table).status,
              ModuleFileStatus::Written);
    ASSERT_GT(unlimited.Calls(), 3);

    // Out of memory at the start, in the middle and at the end of the pass.
    for (const long callsLeft : {0L, unlimited.Calls() / 2, unlimited.Calls() - 1}) {
        SCOPED_TRACE(callsLeft);
        const DialectRunningOutOfMemory dialect(callsLeft);
        EXPECT_THROW(WriteWith(target, dialect, table), std::bad_alloc);
        EXPECT_EQ(test::ReadFile(target), "the previous module\n");
        EXPECT_EQ(FilesIn(folder.Path()), 1u);
    }
}

} // namespace

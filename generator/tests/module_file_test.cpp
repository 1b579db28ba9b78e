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

// The standard dialect's modules one file each: beside the output, named by their modules,
// the output's head giving the order; a set that cannot be written whole replaces nothing.
TEST(ModuleFile, SplitModulesAreWrittenBesideTheOutputTogetherOrNotAtAll) {
    CSymbolTable table;
    AddEnum(table, "COLORS", {{"red", 1}});
    Function get;
    get.procName = "IA_GetSize";
    get.member = "Size";
    get.kind = FUNC_DISPATCH;
    get.invkind = INVOKE_PROPERTYGET;
    get.result = Base(VT_I4);
    AddFunction(table, get);
    const test::TempFolder folder;
    ModuleFileRequest request = RequestFor(folder.Below("out.f90"));
    request.dialect = OutputDialect::Fortran2003;
    request.split = true;
    const ModuleFileResult result = WriteModuleFile(request, table);
    ASSERT_EQ(result.status, ModuleFileStatus::Written);
    EXPECT_EQ(result.moduleOrder, (std::vector<std::string>{"out_D", "out_G01", "out"}));
    ASSERT_EQ(result.files.size(), 3u);
    EXPECT_EQ(result.files.back(), request.outputPath);
    EXPECT_EQ(FilesIn(folder.Path()), 3u);
    const std::string top = test::ReadFile(request.outputPath);
    EXPECT_NE(top.find(": out_D.f90 out_G01.f90 out.f90\r\n"), std::string::npos) << top;
    EXPECT_EQ(top.find("MODULE out_D"), std::string::npos) << top;
    EXPECT_NE(test::ReadFile(folder.Below("out_G01.f90")).find("SUBROUTINE IA_GetSize("),
              std::string::npos);

    // A module whose file would be the output itself: nothing is replaced.
    for (const std::string& file : result.files)
        folder.Write(std::filesystem::path(file).filename().string(), "earlier\n");
    request.outputPath = folder.Below("out_G01.f90");
    request.moduleName = "out";
    const ModuleFileResult clash = WriteModuleFile(request, table);
    EXPECT_EQ(clash.status, ModuleFileStatus::NotOpened);
    EXPECT_TRUE(clash.earlierFileKept);
    for (const std::string& file : result.files)
        EXPECT_EQ(test::ReadFile(file), "earlier\n") << file;
    EXPECT_EQ(FilesIn(folder.Path()), 3u);
}

} // namespace

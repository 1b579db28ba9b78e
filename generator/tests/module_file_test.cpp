// Writing a module file: memory that runs out in the middle of the pass leaves the file that
// was there as it was and no temporary file beside it; the failure goes on to the caller. A
// pass that stops leaves the file that was there too, with its text in the partial file.
#include "generator/f90/fortran90_dialect.h"
#include "generator/module_file.h"
#include "generator/module_generator.h"
#include "generator/tests/table_builder.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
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

// A table whose pass stops: an enumeration member without a name.
CSymbolTable& TableThatStopsThePass(CSymbolTable& table) {
    AddEnum(table, "COLORS", {{"red", 1}, {"", 2}});
    return table;
}

constexpr char kFailureNote[] = "NOTE: Unexpected error occurred during module generation.\r\n"
                                "\t\t\tSubmit a problem report.";

// The module that a user had is never given for the text of a pass that stopped: that text
// goes beside it under the output file's name and ".partial" (replacing an earlier one),
// also when there was no module yet; through a link it goes beside the file linked to.
TEST(ModuleFile, StoppedPassLeavesTheEarlierFileAndItsTextBeside) {
    const struct {
        const char* name;
        bool earlierFile;
        bool earlierPartial;
        bool throughLink;
    } cases[] = {
        {"earlier module", true, false, false},
        {"no module yet", false, false, false},
        {"an earlier partial file replaced", true, true, false},
#ifndef _WIN32
        {"through a link", true, false, true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSymbolTable table;
        const test::TempFolder folder;
        const std::string target = folder.Below("out.f90");
        if (c.earlierFile)
            folder.Write("out.f90", "the previous module\n");
        if (c.earlierPartial)
            folder.Write("out.f90.partial", "an earlier run's text\n");
        std::string output = target;
        if (c.throughLink) {
            output = folder.Below("link.f90");
            std::filesystem::create_symlink("out.f90", output);
        }
        const ModuleFileResult result =
            WriteModuleFile(RequestFor(output), TableThatStopsThePass(table));
        EXPECT_EQ(result.status, ModuleFileStatus::Incomplete);
        EXPECT_EQ(result.error, 0);
        EXPECT_TRUE(result.earlierFileKept);
        EXPECT_TRUE(std::filesystem::equivalent(result.partialPath, target + ".partial"))
            << result.partialPath;
        EXPECT_EQ(std::filesystem::exists(target), c.earlierFile);
        if (c.earlierFile) {
            EXPECT_EQ(test::ReadFile(target), "the previous module\n");
        }
        const std::string text = test::ReadFile(target + ".partial");
        EXPECT_TRUE(text.starts_with("! out.f90")) << text;
        EXPECT_TRUE(text.ends_with(kFailureNote)) << text;
        EXPECT_EQ(FilesIn(folder.Path()), 1u + c.earlierFile + c.throughLink);
    }
}

// A partial file's name that the system cannot take: the earlier module stays, nothing is
// left beside it, and the reason goes to the caller.
TEST(ModuleFile, StoppedPassWhosePartialNameIsTooLongKeepsTheEarlierFile) {
    CSymbolTable table;
    const test::TempFolder folder;
    const std::string name = std::string(251, 'n') + ".f90"; // the longest name there is
    const std::string target = folder.Write(name, "the previous module\n");
    const ModuleFileResult result =
        WriteModuleFile(RequestFor(target), TableThatStopsThePass(table));
    EXPECT_EQ(result.status, ModuleFileStatus::Incomplete);
#ifdef _WIN32
    EXPECT_NE(result.error, 0); // the code that Windows gives varies
#else
    EXPECT_EQ(result.error, ENAMETOOLONG);
#endif
    EXPECT_TRUE(result.earlierFileKept);
    EXPECT_EQ(test::ReadFile(target), "the previous module\n");
    EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

#ifndef _WIN32
// Written directly (a device), the stopped pass's text is the output itself.
TEST(ModuleFile, StoppedPassWrittenDirectlyIsTheOutputItself) {
    CSymbolTable table;
    const ModuleFileResult result =
        WriteModuleFile(RequestFor("/dev/null"), TableThatStopsThePass(table));
    EXPECT_EQ(result.status, ModuleFileStatus::Incomplete);
    EXPECT_FALSE(result.earlierFileKept);
    EXPECT_TRUE(result.partialPath.empty());
}
#endif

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

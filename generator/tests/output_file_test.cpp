// The output file on the system's own files (Linux and Windows): the module replaces the
// earlier file only when committed, in binary, and never leaves its temporary file behind.
#include "generator/output_file.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace tarvik;

namespace {

namespace fs = std::filesystem;

constexpr char kEarlier[] = "the earlier module\n";
constexpr char kModule[] = "MODULE M\r\nEND MODULE\n";

class OutputFileTest : public ::testing::Test {
protected:
    // The read-only case leaves a file that could not be removed with the folder otherwise.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(Path("module.f90"), fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    std::string Path(const std::string& name) const { return m_folder.Below(name); }

    std::string Earlier(const std::string& name) {
        std::ofstream(Path(name), std::ios::binary) << kEarlier;
        return Path(name);
    }

    // The files in the folder, the test's own among them.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static bool WriteModule(COutputFile& output) {
        return std::fputs(kModule, output.Stream()) >= 0;
    }

    test::TempFolder m_folder{"tarvik-output"};
};

// A commit puts the module in place, byte for byte, or beside the target under its name
// with a suffix; without one (a failure before, or none at all) the earlier file stays. No
// run leaves its temporary file behind.
TEST_F(OutputFileTest, TheModuleReplacesTheEarlierFileOnlyWhenCommitted) {
    enum class End { Commit, CommitBeside, CommitAfterFailure, NoCommit };
    const struct {
        const char* name;
        bool earlierFile;
        End end;
        const char* expected; // nullptr: no file
        const char* beside;   // module.f90.partial's text; nullptr: no such file
    } cases[] = {
        {"new file", false, End::Commit, kModule, nullptr},
        {"earlier file replaced", true, End::Commit, kModule, nullptr},
        {"beside the earlier file", true, End::CommitBeside, kEarlier, kModule},
        {"beside a file not there", false, End::CommitBeside, nullptr, kModule},
        {"failure keeps the earlier file", true, End::CommitAfterFailure, kEarlier, nullptr},
        {"failure makes no new file", false, End::CommitAfterFailure, nullptr, nullptr},
        {"no commit keeps the earlier file", true, End::NoCommit, kEarlier, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path("module.f90"));
        fs::remove(Path("module.f90.partial"));
        if (c.earlierFile)
            Earlier("module.f90");
        {
            COutputFile output;
            ASSERT_TRUE(output.Open(Path("module.f90"))) << std::strerror(output.Error());
            EXPECT_TRUE(output.ReplacesTarget());
            ASSERT_TRUE(WriteModule(output));
            if (c.end == End::Commit) {
                EXPECT_EQ(output.Commit(0), 0);
            } else if (c.end == End::CommitBeside) {
                EXPECT_EQ(output.Commit(0, ".partial"), 0);
            } else if (c.end == End::CommitAfterFailure) {
                EXPECT_EQ(output.Commit(ENOSPC), ENOSPC);
            }
        }
        std::vector<std::string> names;
        if (c.expected) {
            EXPECT_EQ(test::ReadFile(Path("module.f90")), c.expected);
            names.push_back("module.f90");
        }
        if (c.beside) {
            EXPECT_EQ(test::ReadFile(Path("module.f90.partial")), c.beside);
            names.push_back("module.f90.partial");
        }
        EXPECT_EQ(Names(), names);
    }
}

// The longest name a file may have is replaced again and again: the temporary file's name is
// cut to fit.
TEST_F(OutputFileTest, TheLongestNameIsReplacedAgain) {
    const std::string name = std::string(251, 'n') + ".f90";
    Earlier(name);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        COutputFile output;
        ASSERT_TRUE(output.Open(Path(name))) << std::strerror(output.Error());
        ASSERT_TRUE(WriteModule(output));
        EXPECT_EQ(output.Commit(0), 0);
        EXPECT_EQ(test::ReadFile(Path(name)), kModule);
        EXPECT_EQ(Names(), std::vector<std::string>{name});
    }
}

TEST_F(OutputFileTest, OpeningFailuresGiveTheReason) {
    COutputFile inMissingFolder;
    EXPECT_FALSE(inMissingFolder.Open(Path("no-such-folder/module.f90")));
    EXPECT_EQ(inMissingFolder.Error(), ENOENT);

    Earlier("module.f90");
    fs::permissions(Path("module.f90"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#ifndef _WIN32
    // Windows refuses a read-only file by its attribute, whoever the user is.
    if (std::ofstream(Path("module.f90"), std::ios::app))
        GTEST_SKIP() << "this user writes read-only files";
#endif
    COutputFile readOnly;
    EXPECT_FALSE(readOnly.Open(Path("module.f90")));
    EXPECT_EQ(readOnly.Error(), EACCES);
    EXPECT_EQ(test::ReadFile(Path("module.f90")), kEarlier);
    EXPECT_EQ(Names(), std::vector<std::string>{"module.f90"});
}

// A set of files is replaced together or not at all: a failure anywhere (a write, a member
// that cannot be opened, two members of one target, no commit) leaves every earlier file and
// no temporary file.
TEST_F(OutputFileTest, ASetReplacesEveryEarlierFileOrNone) {
    enum class End { Commit, CommitAfterFailure, MemberNotOpened, SameTargetTwice, NoCommit };
    const struct {
        const char* name;
        End end;
        bool replaced;
    } cases[] = {
        {"all replaced", End::Commit, true},
        {"a failure keeps every earlier file", End::CommitAfterFailure, false},
        {"a member that cannot be opened", End::MemberNotOpened, false},
        {"one target twice", End::SameTargetTwice, false},
        {"no commit", End::NoCommit, false},
    };
    const std::vector<std::string> members = {"a_D.f90", "a_G01.f90", "a.f90"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : members)
            Earlier(name);
        {
            COutputFileSet output;
            for (const std::string& name : members) {
                ASSERT_TRUE(output.Open(Path(name))) << std::strerror(output.Error());
                ASSERT_GE(std::fputs(kModule, output.Stream(output.Size() - 1)), 0);
            }
            if (c.end == End::MemberNotOpened) {
                EXPECT_FALSE(output.Open(Path("no-such-folder/a_G02.f90")));
                EXPECT_EQ(output.Commit(output.Error()), ENOENT);
            } else if (c.end == End::SameTargetTwice) {
                EXPECT_FALSE(output.Open(Path("a_G01.f90")));
                EXPECT_EQ(output.Commit(output.Error()), EEXIST);
            } else if (c.end == End::Commit) {
                EXPECT_EQ(output.Commit(0), 0);
            } else if (c.end == End::CommitAfterFailure) {
                EXPECT_EQ(output.Commit(ENOSPC), ENOSPC);
            }
        }
        for (const std::string& name : members)
            EXPECT_EQ(test::ReadFile(Path(name)), c.replaced ? kModule : kEarlier) << name;
        std::vector<std::string> expected = members;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(), expected);
    }
}

} // namespace

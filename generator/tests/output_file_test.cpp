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

// A commit puts the module in place, byte for byte; without one (a failure before, or none
// at all) the earlier file stays. No run leaves its temporary file behind.
TEST_F(OutputFileTest, TheModuleReplacesTheEarlierFileOnlyWhenCommitted) {
    enum class End { Commit, CommitAfterFailure, NoCommit };
    const struct {
        const char* name;
        bool earlierFile;
        End end;
        const char* expected; // nullptr: no file
    } cases[] = {
        {"new file", false, End::Commit, kModule},
        {"earlier file replaced", true, End::Commit, kModule},
        {"failure keeps the earlier file", true, End::CommitAfterFailure, kEarlier},
        {"failure makes no new file", false, End::CommitAfterFailure, nullptr},
        {"no commit keeps the earlier file", true, End::NoCommit, kEarlier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path("module.f90"));
        if (c.earlierFile)
            Earlier("module.f90");
        {
            COutputFile output;
            ASSERT_TRUE(output.Open(Path("module.f90"))) << std::strerror(output.Error());
            EXPECT_TRUE(output.ReplacesTarget());
            ASSERT_TRUE(WriteModule(output));
            if (c.end == End::Commit) {
                EXPECT_EQ(output.Commit(0), 0);
            } else if (c.end == End::CommitAfterFailure) {
                EXPECT_EQ(output.Commit(ENOSPC), ENOSPC);
            }
        }
        if (c.expected) {
            EXPECT_EQ(test::ReadFile(Path("module.f90")), c.expected);
            EXPECT_EQ(Names(), std::vector<std::string>{"module.f90"});
        } else {
            EXPECT_TRUE(Names().empty());
        }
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

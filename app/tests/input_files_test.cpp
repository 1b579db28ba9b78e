// The output told from the run's inputs by the file it is, whatever names it goes by.
#include "app/input_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace tarvik;

namespace {

namespace fs = std::filesystem;

TEST(InputNamedByOutput, TellsTheSameFileUnderAnotherNameFromOtherFiles) {
    std::random_device seed;
    const fs::path folder = fs::temp_directory_path() / ("tarvik-inputs-" + std::to_string(seed()));
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string library = (folder / "lib.tlb").string();
    const std::string other = (folder / "other.tlb").string();
    const std::string hardLink = (folder / "linked.f90").string();
    std::ofstream(library) << "library";
    std::ofstream(other) << "library";
    fs::create_hard_link(library, hardLink);

    EXPECT_EQ(InputNamedByOutput(hardLink, {other, "", library}), library);
    EXPECT_EQ(InputNamedByOutput(library, {library}), library);
    EXPECT_EQ(InputNamedByOutput(other, {library, (folder / "missing").string()}), "");
    EXPECT_EQ(InputNamedByOutput((folder / "new.f90").string(), {library}), "");
    EXPECT_EQ(InputNamedByOutput(folder.string(), {folder.string()}), "");

    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

// The output told from the run's inputs by the file it is, whatever names it goes by.
#include "app/input_files.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarvik;

namespace {

namespace fs = std::filesystem;

// Runs InputNamedByOutput on real files in a temporary folder: a match gives back the input's name
// as it was listed, and no match gives an empty string.
TEST(InputNamedByOutput, TellsTheSameFileUnderAnotherNameFromOtherFiles) {
    const test::TempFolder folder("tarvik-inputs");
    const std::string library = folder.Write("lib.tlb", "library");
    // Same bytes as lib.tlb, so comparing contents would give a false match.
    const std::string other = folder.Write("other.tlb", "library");
    const std::string hardLink = folder.Below("linked.f90");
    fs::create_hard_link(library, hardLink);

    EXPECT_EQ(InputNamedByOutput(hardLink, {other, "", library}), library);
    EXPECT_EQ(InputNamedByOutput(library, {library}), library);
    EXPECT_EQ(InputNamedByOutput(other, {library, folder.Below("missing")}), "");
    EXPECT_EQ(InputNamedByOutput(folder.Below("new.f90"), {library}), "");
    // An existing folder is no match, even when both paths are equal.
    EXPECT_EQ(InputNamedByOutput(folder.Path(), {folder.Path()}), "");
}

} // namespace

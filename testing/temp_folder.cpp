/*
 * Creates a randomly named folder, writes test files into it and deletes the whole tree. The path
 * is set once, at construction, and is empty when no folder could be made. Remove may be called
 * early, since the destructor's second call then finds nothing to delete.
 */
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace tarvik::test {

namespace fs = std::filesystem;

namespace {

// create_directory fails on a name that exists, so two tests never share a folder.
std::string CreateUniqueFolder(std::string_view prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    const fs::path parent = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            parent / (std::string(prefix) + "-" + std::to_string(random() % 1000000000));
        std::error_code error;
        // An existing name gives false without an error; like a real failure, it leads to another
        // try with a new number, up to 100 in all.
        if (fs::create_directory(candidate, error))
            return candidate.generic_string();
    }
    ADD_FAILURE() << "no temporary folder could be created below " << parent;
    return {};
}

} // namespace

TempFolder::TempFolder(std::string_view prefix) : m_path(CreateUniqueFolder(prefix)) {}

TempFolder::~TempFolder() {
    Remove();
}

void TempFolder::Remove() {
    if (m_path.empty())
        return;
    // Taking an error_code keeps a failed deletion from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string TempFolder::Below(std::string_view relative) const {
    return m_path + "/" + std::string(relative);
}

std::string TempFolder::Write(std::string_view relative, std::string_view bytes) const {
    const std::string path = Below(relative);
    // relative may contain folders, as in libs/canvas.dll, and ofstream does not create missing
    // ones. A file already there is replaced.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string TempFolder::Write(std::string_view relative,
                              std::span<const std::uint8_t> bytes) const {
    return Write(relative,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace tarvik::test

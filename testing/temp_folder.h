// A temporary folder of a test's own, removed with all it holds at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::test {

class TempFolder {
public:
    // A new folder below the system's temporary folder, named prefix-<random>.
    explicit TempFolder(std::string_view prefix = "tarvik-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, with forward slashes.
    const std::string& Path() const { return m_path; }
    // The path of relative below the folder.
    std::string Below(std::string_view relative) const;
    // Writes a file below the folder, creating the folders on its way, and gives its path.
    std::string Write(std::string_view relative, std::string_view bytes) const;
    std::string Write(std::string_view relative, std::span<const std::uint8_t> bytes) const;
    // Removes the folder now rather than at the end.
    void Remove();

private:
    std::string m_path;
};

} // namespace tarvik::test

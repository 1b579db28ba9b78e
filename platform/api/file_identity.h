// Which file a path names, so that two names (a hard or symbolic link among them) of one
// file are told as one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik {

// The volume and the file's number on it: the device and inode on Linux, the volume serial
// number and file index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file that path names, links followed; none when path names
// nothing, or something other than a regular file, or cannot be looked at.
std::optional<FileIdentity> RegularFileIdentity(const std::string& path);

} // namespace tarvik

/*
 * Identifies a regular file by device and inode, links followed, so two paths to one file compare
 * equal; otherwise gives nothing.
 */
#include "platform/api/file_identity.h"

#include <sys/stat.h>

namespace tarvik {

std::optional<FileIdentity> RegularFileIdentity(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace tarvik

/*
 * Finds the running program's folder through Linux's /proc/self/exe link; a link that cannot be
 * read gives an empty path.
 */
#include "platform/api/executable_path.h"

std::filesystem::path ExecutableDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

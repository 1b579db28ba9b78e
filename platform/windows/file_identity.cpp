// A file's identity on Windows: the volume serial number and the file index, read through a
// handle that asks for no access and shares everything (the file may be open elsewhere).
#include "platform/api/file_identity.h"
#include "platform/windows/windows_services.h"

namespace tarvik {

std::optional<FileIdentity> RegularFileIdentity(const std::string& path) {
    const std::wstring wide = windows::WideFromAnsi(path);
    if (wide.empty())
        return std::nullopt;
    const HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileType(file) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(file, &info) &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

} // namespace tarvik

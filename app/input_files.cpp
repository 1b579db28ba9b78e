#include "app/input_files.h"

#include "app/reader_messages.h"
#include "generator/module_file.h"
#include "app/text_util.h"
#include "platform/api/file_identity.h"
#include "platform/api/run_environment.h"
#include "platform/api/typelib_loader.h"
#include "platform/api/winpath.h"
#include "resources/string_table.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik {

namespace {

// A name as given, split at a trailing "\digits": the file and the number after it, if any.
struct FileAndNumber {
    std::string file;
    std::optional<std::int32_t> number;
};

FileAndNumber SplitTrailingNumber(const std::string& pathText) {
    const std::size_t slash = pathText.rfind('\\');
    if (slash == std::string::npos || slash + 1 == pathText.size())
        return {pathText, std::nullopt};
    const std::string_view tail = std::string_view(pathText).substr(slash + 1);
    if (!std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {pathText, std::nullopt};
    return {pathText.substr(0, slash), ReadDecimal(tail)};
}

std::string Joined(const std::vector<unsigned>& numbers) {
    std::string text;
    for (const unsigned number : numbers)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

// Why a program file gave no library for the resource asked for.
std::string ProgramFileReason(const std::vector<unsigned>& resources, unsigned wanted) {
    if (resources.empty())
        return LoadStringResource(IDS_INPUT_NO_TYPELIB_RESOURCE);
    if (std::find(resources.begin(), resources.end(), wanted) != resources.end())
        return LoadStringResource(IDS_INPUT_DAMAGED);
    return FormatMessageText(LoadStringResource(IDS_INPUT_NO_SUCH_RESOURCE),
                             {std::to_string(wanted), Joined(resources)});
}

// The reason for a regular file that could be read but held no library. Only regular files
// are opened: a FIFO or a device could block.
std::string ContentReason(const std::string& file, unsigned resource) {
    if (access(file.c_str(), R_OK) != 0 && errno == EACCES)
        return LoadStringResource(IDS_INPUT_PERMISSION_DENIED);
    if (const auto resources = TypeLibResourcesOfFile(file))
        return ProgramFileReason(*resources, resource);
    char head[4] = {};
    std::ifstream in(file, std::ios::binary);
    if (in.read(head, sizeof head)) {
        const std::string_view magic(head, sizeof head);
        if (magic == "MSFT")
            return LoadStringResource(IDS_INPUT_DAMAGED);
        if (magic.starts_with("MZ"))
            return LoadStringResource(IDS_INPUT_NO_TYPELIB_RESOURCE);
    }
    return LoadStringResource(IDS_INPUT_NOT_TYPELIB);
}

} // namespace

std::vector<std::string> RegistryInputFiles(const RunEnvironment& environment) {
    std::vector<std::string> files = environment.regFiles;
    if (const std::string& prefix = environment.winePrefix; !prefix.empty())
        for (const char* name : {"/system.reg", "/user.reg", "/userdef.reg"})
            files.push_back(prefix + name);
    return files;
}

std::string InputNamedByOutput(const std::string& output, const std::vector<std::string>& inputs) {
    // A generation that stops writes beside the output, under the partial file's name.
    for (const std::string& written : {output, output + kPartialSuffix}) {
        const std::optional<FileIdentity> out = RegularFileIdentity(written);
        if (!out)
            continue;
        for (const std::string& input : inputs)
            if (RegularFileIdentity(input) == out)
                return input;
    }
    return {};
}

std::string TypeLibFileReason(const std::string& pathText,
                              const std::optional<TypeLibDamage>& damage) {
    constexpr off_t kMaxLibraryBytes = off_t{1} << 30; // as much as the reader reads
    const FileAndNumber named = SplitTrailingNumber(pathText);
    struct stat st {};
    // "\0" is no resource number, so the whole name was taken for the file.
    if (named.number == 0 && stat(ResolveWindowsPath(pathText).c_str(), &st) != 0 &&
        stat(ResolveWindowsPath(named.file).c_str(), &st) == 0)
        return LoadStringResource(IDS_INPUT_RESOURCE_ZERO);
    const std::string file = ResolveWindowsPath(named.number > 0 ? named.file : pathText);
    if (stat(file.c_str(), &st) != 0)
        return LoadStringResource(errno == EACCES ? IDS_INPUT_FOLDER_NOT_SEARCHABLE
                                                  : IDS_INPUT_NOT_FOUND);
    if (S_ISDIR(st.st_mode))
        return LoadStringResource(IDS_INPUT_IS_FOLDER);
    // A FIFO or a device is never opened here: opening one could wait for ever.
    if (!S_ISREG(st.st_mode))
        return LoadStringResource(IDS_INPUT_NOT_REGULAR);
    if (st.st_size > kMaxLibraryBytes)
        return LoadStringResource(IDS_INPUT_TOO_LARGE);
    if (damage)
        return FormatMessageText(LoadStringResource(IDS_INPUT_DAMAGED_AT), {DamageText(*damage)});
    return ContentReason(file, named.number > 0 ? static_cast<unsigned>(*named.number) : 1u);
}

} // namespace tarvik

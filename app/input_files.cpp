#include "app/input_files.h"

#include "app/reader_messages.h"
#include "generator/module_file.h"
#include "platform/api/file_identity.h"
#include "platform/api/run_environment.h"
#include "platform/api/typelib_loader.h"
#include "resources/string_table.h"

#include <fstream>
#include <string_view>
#include <sys/stat.h>

namespace tarvik {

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

std::string TypeLibFileReason(const std::string& path, const std::optional<TypeLibDamage>& damage) {
    constexpr off_t kMaxLibraryBytes = off_t{1} << 30; // as much as the reader reads
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return LoadStringResource(IDS_INPUT_NOT_FOUND);
    if (S_ISDIR(st.st_mode))
        return LoadStringResource(IDS_INPUT_IS_FOLDER);
    // A FIFO or a device is never opened here: opening one could wait for ever.
    if (!S_ISREG(st.st_mode))
        return LoadStringResource(IDS_INPUT_NOT_REGULAR);
    if (st.st_size > kMaxLibraryBytes)
        return LoadStringResource(IDS_INPUT_TOO_LARGE);
    if (damage)
        return FormatMessageText(LoadStringResource(IDS_INPUT_DAMAGED_AT), {DamageText(*damage)});
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    if (in.read(head, sizeof head)) {
        const std::string_view magic(head, sizeof head);
        if (magic == "MSFT")
            return LoadStringResource(IDS_INPUT_DAMAGED);
        if (magic.starts_with("MZ"))
            return LoadStringResource(IDS_INPUT_NO_TYPELIB_RESOURCE);
    }
    return LoadStringResource(IDS_INPUT_NOT_TYPELIB);
}

} // namespace tarvik

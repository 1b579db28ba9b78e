// LoadTypeLib: the path text (with an optional "\N" resource number), the file read once
// into memory, the TYPELIB resource of a PE image or the whole file, then the decoder.
#include "platform/api/typelib_loader.h"
#include "format/msft_layout.h"
#include "platform/api/run_environment.h"
#include "platform/linux/typelib/pe_resources.h"
#include "platform/linux/typelib/typelib_objects.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Known only so that it can be refused with TYPE_E_UNSUPFORMAT, which tells this format apart from
// a file that is no type library.
constexpr std::uint32_t kSltgMagic = 0x47544C53;
// One GiB. A file of exactly this size is still accepted, since only larger ones are refused.
constexpr std::uintmax_t kMaxFileBytes = 1u << 30;

bool ValidPointerSize(int bytes) {
    return bytes == 4 || bytes == 8;
}

} // namespace

// The order is the search order, and the first directory with a readable file wins: the run
// environment's list, then the resolved system32 if there is a resolver, then the Wine folders.
// Folders that don't exist do no harm, as opening a file in them just fails.
std::vector<std::string> DefaultTypeLibSystemDirectories(const TypeLibLoadOptions& options) {
    std::vector<std::string> directories = CurrentRunEnvironment().typeLibPath;
    if (options.pathResolver)
        directories.push_back(options.pathResolver("C:\\windows\\system32"));
    for (const char* wine : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
                             "/usr/lib/i386-linux-gnu/wine/i386-windows",
                             "/usr/lib/wine/x86_64-windows", "/usr/lib/wine/i386-windows"})
        directories.emplace_back(wine);
    return directories;
}

namespace tarvik::typelib {

namespace {

std::vector<std::string> SystemDirectories(const TypeLibLoadOptions& options) {
    // A list that is set but empty is used as it is and means no search. Only an unset one brings
    // in the defaults.
    return options.systemDirectories ? *options.systemDirectories
                                     : DefaultTypeLibSystemDirectories(options);
}

bool HasDirectory(const std::string& path) {
    return path.find_first_of("/\\") != std::string::npos;
}

// An invalid number is recorded here and not reported at once, because it matters only if the file
// proves to be a PE image.
struct PathAndResource {
    std::string path;
    unsigned resource = 1;
    bool resourceValid = true;
};

// "x.dll\2": the digits after the last backslash name the resource.
PathAndResource SplitResourceNumber(const std::string& text) {
    PathAndResource result{text};
    const auto cut = text.find_last_of('\\');
    // With no backslash, or with nothing after the last one, the whole text is the path and
    // resource 1 is used.
    if (cut == std::string::npos || cut + 1 == text.size())
        return result;
    unsigned long long number = 0;
    for (std::size_t i = cut + 1; i < text.size(); ++i) {
        const char c = text[i];
        // One character that is not a digit makes the last part a file name, as in "dir\2b.tlb",
        // and the text stays whole.
        if (c < '0' || c > '9')
            return result;
        // Adding digits stops once the number is above 0xFFFF, so a long run of them cannot
        // overflow. The largest value reached is 65535 * 10 + 9 = 655359, which the 0xFFFFF mask
        // below leaves unchanged.
        if (number <= 0xFFFF)
            number = number * 10 + static_cast<unsigned>(c - '0');
    }
    result.path = text.substr(0, cut);
    result.resource = static_cast<unsigned>(number & 0xFFFFF);
    // Resource numbers run from 1 to 65535. Thus "x.dll\0" and "x.dll\70000" are split but marked
    // invalid.
    result.resourceValid = number > 0 && number <= 0xFFFF;
    return result;
}

// A file descriptor, closed when it goes.
class OpenedFile {
public:
    OpenedFile(const char* path, int flags) : m_fd(open(path, flags)) {}
    ~OpenedFile() {
        if (m_fd >= 0)
            close(m_fd);
    }
    // Not copyable, since two owners would close the same descriptor twice.
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // Only regular files: a pipe or a device could block or never end. The file is opened
    // without waiting (a FIFO put in its place would otherwise wait for a writer) and is
    // asked what it is once open.
    const OpenedFile file(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const int fd = file.Fd();
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes)
        return false;
    // The size is taken once, so anything added to the file later is not read. Whatever an earlier
    // failed attempt left in bytes is overwritten up to the new size.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // an error, or the file became shorter while read
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// bytes begin at fileOffset in their file.
HRESULT DecodeLibrary(const ByteView& bytes, std::int64_t fileOffset, const std::string& path,
                      const SharedLoadOptions& options, ComPtr<ITypeLib>& out,
                      std::optional<TypeLibDamage>* damage) {
    // Empty when there are fewer than four bytes. Such input falls through to
    // TYPE_E_CANTLOADLIBRARY.
    const auto magic = bytes.U32(0);
    if (magic && *magic == kSltgMagic)
        return TYPE_E_UNSUPFORMAT;
    if (!magic || *magic != tarvik::typelib::msft::kMagic)
        return TYPE_E_CANTLOADLIBRARY;
    auto library = std::make_shared<TlbLibrary>();
    const HRESULT hr = ParseMsftLibrary(bytes, *library, fileOffset, damage);
    if (FAILED(hr))
        return hr;
    out = CreateTypeLibObject(std::move(library), path, options);
    return S_OK;
}

} // namespace

HRESULT LoadTypeLibFromText(const std::string& pathText, const SharedLoadOptions& options,
                            ComPtr<ITypeLib>& library, std::optional<TypeLibDamage>* damage,
                            std::string* fileRead) {
    // Cleared first and set once a file has been read, so it names that file even if decoding it
    // then fails.
    if (fileRead)
        fileRead->clear();
    const PathAndResource target = SplitResourceNumber(pathText);
    if (target.path.empty())
        return TYPE_E_CANTLOADLIBRARY;
    // The resolver maps only this first, direct attempt. The directory search below joins the name
    // as it was given.
    const std::string file = options->pathResolver ? options->pathResolver(target.path) : target.path;
    std::vector<std::uint8_t> bytes;
    std::string found = file;
    bool read = ReadWholeFile(file, bytes);
    // Only a bare name is searched for. A path with a slash or backslash of its own either opens
    // as given or fails.
    if (!read && !HasDirectory(target.path)) {
        for (const std::string& directory : SystemDirectories(*options)) {
            found = directory + "/" + target.path;
            if ((read = ReadWholeFile(found, bytes)))
                break;
        }
    }
    if (!read)
        return TYPE_E_CANTLOADLIBRARY;
    if (fileRead)
        *fileRead = found;
    const ByteView whole(bytes);
    const PeResource resource = FindTypeLibResource(whole, target.resource);
    switch (resource.result) {
    case PeResourceResult::NotAnImage:
        // A file that is not a PE image is decoded whole and the resource number is ignored, even
        // an invalid one.
        return DecodeLibrary(whole, 0, found, options, library, damage);
    case PeResourceResult::Found:
        if (!target.resourceValid)
            return TYPE_E_CANTLOADLIBRARY;
        // The resource is a view into the same buffer, so the pointer difference is its offset in
        // the file, which the decoder gets as the place where its bytes begin.
        return DecodeLibrary(resource.bytes, resource.bytes.Bytes().data() - whole.Bytes().data(),
                             found, options, library, damage);
    case PeResourceResult::Missing:
        break;
    }
    return TYPE_E_CANTLOADLIBRARY;
}

} // namespace tarvik::typelib

HRESULT LoadTypeLibWithOptions(LPCOLESTR szFile, const TypeLibLoadOptions& options,
                               ITypeLib** pptlib, std::optional<TypeLibDamage>* damage) {
    // Done before the arguments are checked, so the caller never sees damage from an earlier load,
    // even when this returns E_INVALIDARG.
    if (damage)
        damage->reset();
    if (!pptlib)
        return E_INVALIDARG;
    *pptlib = nullptr;
    if (!szFile || !ValidPointerSize(options.pointerSize))
        return E_INVALIDARG;
    ComPtr<ITypeLib> library;
    const HRESULT hr =
        tarvik::typelib::LoadTypeLibFromText(
            FileNameFromWide(szFile), std::make_shared<const TypeLibLoadOptions>(options), library,
            damage);
    if (SUCCEEDED(hr))
        *pptlib = library.Detach();
    return hr;
}

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
    return LoadTypeLibWithOptions(szFile, TypeLibLoadOptions{}, pptlib);
}

// Uses the path as given, with no resolver, directory search or resource number. No value means
// the file could not be read, which is different from an empty list.
std::optional<std::vector<unsigned>> TypeLibResourcesOfFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!tarvik::typelib::ReadWholeFile(path, bytes))
        return std::nullopt;
    return tarvik::typelib::TypeLibResourceNumbers(tarvik::typelib::ByteView(bytes));
}

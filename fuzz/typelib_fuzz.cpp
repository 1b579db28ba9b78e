// libFuzzer target: arbitrary bytes loaded as a type library and, when they load, walked
// through everything ITypeLib and ITypeInfo show, in the views of a 64-bit and of a 32-bit
// process. The walk writes its text nowhere; what counts is that nothing crashes, leaks,
// hangs or allocates without bound.
#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/typelib_loader.h"
#include "tools/typelib_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// LoadTypeLib reads files, so every input passes through one temporary file.
class InputFile {
public:
    InputFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "typelib_fuzz.XXXXXX");
        m_name = pattern;
        m_fd = mkstemp(m_name.data());
        if (m_fd < 0)
            std::abort();
        m_path.assign(m_name.begin(), m_name.end());
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() {
        close(m_fd);
        unlink(m_name.c_str());
    }

    bool Write(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(m_fd, 0) != 0)
            return false;
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    LPCOLESTR Path() const { return m_path.c_str(); }

private:
    std::string m_name;
    OleString m_path; // the temporary name is plain ASCII
    int m_fd = -1;
};

void LoadAndWalk(LPCOLESTR path, int pointerSize) {
    TypeLibLoadOptions options;
    options.pointerSize = pointerSize;
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadTypeLibWithOptions(path, options, lib.Put());
    tarvik::tlbdump::DumpOutput out(tarvik::tlbdump::DumpOutput::Mode::Discard);
    tarvik::tlbdump::DumpLoadResult(hr, lib.Get(), out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file;
    if (!file.Write(data, size))
        return 0;
    for (int pointerSize : {8, 4})
        LoadAndWalk(file.Path(), pointerSize);
    return 0;
}

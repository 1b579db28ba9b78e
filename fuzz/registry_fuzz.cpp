// libFuzzer target: arbitrary bytes as both kinds of registry file at once, the Wine prefix's
// system.reg and the .reg file that TARVIK_REGFILES names (each is read, the one whose first
// line does not fit is refused), then everything the program asks of the registry: keys
// opened by name, ProgIDs and class ids resolved, registered type libraries looked up by
// version and locale, classes created with their type information, and last every key
// enumerated and its values read.
#include "fuzz/fuzz_support.h"

#include "platform/api/comptr.h"
#include "platform/api/oleauto.h"
#include "platform/api/registry.h"
#include "platform/api/registry_typelib.h"
#include "typeinfo/typelib_registry.h"

#include <cstdlib>
#include <string>

namespace tarvik::fuzz {
namespace {

// Enough for every key of a real prefix's classes root to be seen from small inputs, and a
// bound on the time one input can take.
constexpr int kMaxKeys = 4000;
constexpr int kMaxDepth = 24;
constexpr int kMaxLookups = 64;

class Registry {
public:
    Registry() {
        MakeFixturePrefix(m_folder);
        setenv("TARVIK_REGFILES", (m_folder.Path() + "/input.reg").c_str(), 1);
        OleInitialize(nullptr);
    }
    // The registry of the last input is let go before its files change under it.
    void Load(std::string_view bytes) {
        StartPlatformSession();
        m_folder.Write("prefix/system.reg", bytes);
        m_folder.Write("input.reg", bytes);
    }

private:
    ScratchFolder m_folder;
};

// Reads the value both with a buffer that may be too small and with one that fits.
void ReadValue(HKEY key, const char* name) {
    DWORD type = 0;
    BYTE small[8];
    DWORD size = sizeof small;
    if (RegQueryValueEx(key, name, nullptr, &type, small, &size) != ERROR_MORE_DATA)
        return;
    std::string buffer(size, '\0');
    RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
}

void ReadValues(HKEY key) {
    for (const char* name : {static_cast<const char*>(nullptr), "", "ThreadingModel"})
        ReadValue(key, name);
    LONG size = 0;
    if (RegQueryValue(key, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        std::string text(static_cast<std::size_t>(size), '\0');
        RegQueryValue(key, nullptr, text.data(), &size);
    }
}

void WalkKeys(HKEY key, int depth, int& budget) {
    ReadValues(key);
    if (depth >= kMaxDepth)
        return;
    char name[256];
    for (DWORD index = 0; budget > 0; ++index) {
        const LONG status = RegEnumKey(key, index, name, sizeof name);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            continue; // a name longer than the buffer
        --budget;
        UniqueHKey sub;
        if (RegOpenKeyEx(key, name, 0, KEY_READ, sub.Put()) == ERROR_SUCCESS)
            WalkKeys(sub.Get(), depth + 1, budget);
    }
}

// The names of the subkeys of path, at most kMaxLookups of them.
std::vector<std::string> SubkeyNames(const char* path) {
    std::vector<std::string> names;
    UniqueHKey key;
    if (RegOpenKey(HKEY_CLASSES_ROOT, path, key.Put()) != ERROR_SUCCESS)
        return names;
    char name[256];
    for (DWORD index = 0; names.size() < kMaxLookups; ++index) {
        const LONG status = RegEnumKey(key.Get(), index, name, sizeof name);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS)
            names.emplace_back(name);
    }
    return names;
}

void UseClass(const CLSID& clsid) {
    UniqueTaskMem progId;
    ProgIDFromCLSID(clsid, progId.PutString());
    ComPtr<IDispatch> object;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IDispatch, reinterpret_cast<void**>(object.Put()))))
        return;
    UINT count = 0;
    object->GetTypeInfoCount(&count);
    for (LCID lcid : {0x0u, 0x409u}) {
        ComPtr<ITypeInfo> info;
        object->GetTypeInfo(0, lcid, info.Put());
    }
}

// Keys asked for by name before anything is enumerated, as a run that resolves one class
// does: the fixture's classes and library, and a class of a Wine prefix.
void LookUpByName() {
    static const char* const kProgIds[] = {"AppShapes.Shape", "Scripting.FileSystemObject"};
    for (const char* progId : kProgIds) {
        CLSID clsid{};
        if (SUCCEEDED(CLSIDFromProgID(FromAnsi(progId).c_str(), &clsid)))
            UseClass(clsid);
    }
    static const char* const kKeys[] = {
        "CLSID\\{5C1E0000-7A11-4B00-9000-00000000A008}\\LocalServer32",
        "TypeLib\\{5C1E0000-7A11-4B00-9000-00000000A001}\\2.5\\0\\win64",
        "CLSID\\{0D43FE01-F093-11CF-8940-00A0C9054228}\\InprocServer32",
    };
    for (const char* path : kKeys) {
        UniqueHKey key;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.Put()) == ERROR_SUCCESS)
            ReadValues(key.Get());
    }
    GUID library{};
    if (SUCCEEDED(CLSIDFromString(OLESTR("{5C1E0000-7A11-4B00-9000-00000000A001}"), &library))) {
        FindTypeLibFile(library, 2, 5, 0x409);
        FindRegisteredTypeLib(library, 2, 0, 0);
    }
}

void ResolveProgIds() {
    for (const std::string& name : SubkeyNames("")) {
        CLSID clsid{};
        if (SUCCEEDED(CLSIDFromProgID(FromAnsi(name).c_str(), &clsid)))
            UseClass(clsid);
    }
}

void ResolveClasses() {
    for (const std::string& name : SubkeyNames("CLSID")) {
        CLSID clsid{};
        if (SUCCEEDED(CLSIDFromString(FromAnsi(name).c_str(), &clsid)))
            UseClass(clsid);
    }
}

void FindTypeLibraries() {
    for (const std::string& name : SubkeyNames("TypeLib")) {
        GUID id{};
        if (FAILED(CLSIDFromString(FromAnsi(name).c_str(), &id)))
            continue;
        const std::string path = "TypeLib\\" + name;
        for (const std::string& version : SubkeyNames(path.c_str())) {
            const TypeLibVersionNumber number = ParseTypeLibVersionKey(version);
            FindTypeLibFile(id, number.major, number.minor, 0x409);
            FindTypeLibFileForLocales(id, number, {0x409, 0x9, 0});
            FindRegisteredTypeLib(id, number.major, number.minor, 0);
        }
        FindTypeLibFileForLocales(id, std::nullopt, {0});
        FindRegisteredTypeLib(id, 0, 0, 0x407);
    }
}

} // namespace
} // namespace tarvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik::fuzz;
    static Registry registry;
    registry.Load(AsText(data, size));
    LookUpByName();
    ResolveProgIds();
    ResolveClasses();
    FindTypeLibraries();
    int budget = kMaxKeys;
    WalkKeys(HKEY_CLASSES_ROOT, 0, budget);
    return 0;
}

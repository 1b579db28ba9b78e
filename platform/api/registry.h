// On Windows these are the system's calls (advapi32), narrow forms.
//
// A read-only registry shaped like the Windows one: keys below HKEY_CLASSES_ROOT, opened,
// enumerated and read with the narrow-character forms of the Windows calls.
//
// Where the keys come from (loaded once per platform session, platform/api/run_environment.h,
// on first use; outside every session the registry is empty):
//   - the .reg files of the run's environment (TARVIK_REGFILES, paths separated by ':';
//     exported by the Windows registry editor: "REGEDIT4" or "Windows Registry Editor
//     Version 5.00", UTF-16 with a byte-order mark or 8-bit). Their sections
//     [HKEY_CLASSES_ROOT\...], [HKEY_LOCAL_MACHINE\SOFTWARE\Classes\...] and
//     [HKEY_CURRENT_USER\Software\Classes\...] (also HKCR, HKLM, HKCU) give keys of the
//     classes root; other sections are skipped. An earlier file in the list wins over a
//     later one;
//   - below them, the run's Wine prefix ($WINEPREFIX, else ~/.wine): Software\Classes of
//     its user.reg over that of its system.reg.
// A file that cannot be read or is malformed gives a warning on standard error and adds
// nothing. Key names compare without regard to case. Values are held as text in the
// system's narrow encoding (strings) or as raw bytes (other types).
#pragma once

#include "platform/api/oleauto.h"

#include <cstdint>
#include <utility>

#ifndef _WIN32
struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using PHKEY = HKEY*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using REGSAM = DWORD;

// The predefined root. It needs no opening and closing it does nothing.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_DATA = 13;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Opens the key at the backslash-separated path below hKey (an empty or null path opens
// hKey itself again). The key is closed with RegCloseKey.
LONG RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// As RegOpenKey; options and access are accepted and not looked at (the registry is
// read-only).
LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// The dwIndex-th subkey name in the registry's order (names compared without regard to
// case), into a buffer of cchName characters. ERROR_NO_MORE_ITEMS past the last one,
// ERROR_MORE_DATA when the name and its terminator do not fit.
LONG RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
// The default value of the subkey lpSubKey (or of hKey itself when null or empty) as text.
// *lpcbData is the buffer's size in bytes on entry and the size of the text with its
// terminator on return; ERROR_MORE_DATA when it does not fit. A key without a default
// value reads as the empty text. lpData may be null to ask for the size only.
LONG RegQueryValue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
// The value lpValueName of hKey (null or empty: the default value). Text values are given
// in the narrow encoding with a terminator; ERROR_FILE_NOT_FOUND when the value is absent.
LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                     LPBYTE lpData, LPDWORD lpcbData);
LONG RegCloseKey(HKEY hKey);

#endif // _WIN32 (where advapi32 gives the real registry)

// Owns an open key and closes it when it goes out of scope.
class UniqueHKey {
public:
    UniqueHKey() = default;
    explicit UniqueHKey(HKEY key) : m_key(key) {}
    UniqueHKey(const UniqueHKey&) = delete;
    UniqueHKey& operator=(const UniqueHKey&) = delete;
    UniqueHKey(UniqueHKey&& o) noexcept : m_key(std::exchange(o.m_key, nullptr)) {}
    UniqueHKey& operator=(UniqueHKey&& o) noexcept {
        Reset(std::exchange(o.m_key, nullptr));
        return *this;
    }
    ~UniqueHKey() { Reset(); }

    HKEY Get() const { return m_key; }
    PHKEY Put() {
        Reset();
        return &m_key;
    }
    void Reset(HKEY key = nullptr) {
        if (m_key)
            RegCloseKey(m_key);
        m_key = key;
    }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key = nullptr;
};

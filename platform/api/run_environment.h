// The settings a run takes from the process's environment, read in one place
// (ReadRunEnvironment, at start-up) and handed to whoever needs them, and the platform session
// that makes the services of platform/api/ answer from them for one run.
//
// On Linux the backend's registry, Windows paths, user locale and type-library search path
// come from here. On Windows only the build date is: the system's registry, locale and folders
// answer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RunEnvironment {
    // Whether registered classes and libraries come from a Wine prefix (the Linux backend's
    // registry), so that a failed lookup may name a missing prefix; the Windows build asks the
    // system's registry.
    bool registryInPrefix = false;
    // The Wine prefix the registry and the Windows paths come from: $WINEPREFIX when set and
    // not empty, else $HOME/.wine; empty when neither is set (then there is no prefix).
    std::string winePrefix;
    // TARVIK_REGFILES: .reg files read over the prefix's, split at ':', empty items dropped.
    std::vector<std::string> regFiles;
    // TARVIK_TYPELIB_PATH: folders searched first for imported libraries, split at ':'.
    std::vector<std::string> typeLibPath;
    // TARVIK_POINTER_SIZE: 4 asks for the 32-bit process's view of libraries; 0 otherwise.
    int pointerSize = 0;
    // The user's locale name: the first of LC_ALL, LC_MESSAGES and LANG that is set and not
    // empty ("ll_CC.codeset@modifier"); empty when none is.
    std::string userLocale;
    // The locale of the narrow text's code set: the first of LC_ALL, LC_CTYPE and LANG that is
    // set and not empty; empty for the C locale.
    std::string ctypeLocale;
    // SOURCE_DATE_EPOCH as given; nothing when unset.
    std::optional<std::string> sourceDateEpoch;
};

// The items of a ':'-separated list of paths, empty items dropped.
inline std::vector<std::string> SplitPathList(std::string_view list) {
    std::vector<std::string> items;
    for (std::size_t colon; !list.empty(); list.remove_prefix(colon + 1)) {
        colon = list.find(':');
        if (!list.substr(0, colon).empty())
            items.emplace_back(list.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
    }
    return items;
}

// Reads the process's environment into a RunEnvironment: the one place in the program that
// does. On Windows only SOURCE_DATE_EPOCH is read.
RunEnvironment ReadRunEnvironment();

// The platform for one run. While a session lives, the services answer from its environment
// and from the registry tree it owns (loaded on first use). Sessions nest: the newest one
// answers, and the one before comes back when it ends. Outside every session the services
// answer as for an empty environment. One thread.
class CPlatformSession {
public:
    explicit CPlatformSession(RunEnvironment environment)
        : m_environment(std::move(environment)), m_outer(std::exchange(Newest(), this)) {}
    ~CPlatformSession() { Newest() = m_outer; }
    CPlatformSession(const CPlatformSession&) = delete;
    CPlatformSession& operator=(const CPlatformSession&) = delete;

    const RunEnvironment& Environment() const { return m_environment; }
    // The run's registry tree, as the backend keeps it; null until it is first used.
    std::shared_ptr<const void>& RegistryTree() { return m_registryTree; }

    // The newest session, or nothing outside every session.
    static CPlatformSession* Current() { return Newest(); }

private:
    static CPlatformSession*& Newest() {
        static CPlatformSession* newest = nullptr;
        return newest;
    }

    RunEnvironment m_environment;
    std::shared_ptr<const void> m_registryTree;
    CPlatformSession* m_outer;
};

// The environment of the newest session; an empty one outside every session.
inline const RunEnvironment& CurrentRunEnvironment() {
    static const RunEnvironment kNone;
    const CPlatformSession* session = CPlatformSession::Current();
    return session ? session->Environment() : kNone;
}

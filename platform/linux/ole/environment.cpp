// The one reader of the process's environment.
#include "platform/api/run_environment.h"

#include <cstdlib>
#include <initializer_list>

namespace {

// An unset variable gives nullopt, while one set to nothing gives an empty string. The text is
// copied because a later setenv or putenv may change what getenv returned.
std::optional<std::string> Variable(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

std::string VariableText(const char* name) {
    const std::optional<std::string> value = Variable(name);
    return value ? *value : std::string();
}

// The order of names is their precedence, and an empty variable counts as unset: with LC_ALL
// empty, LC_MESSAGES unset and LANG at de_DE, the result is de_DE.
std::string FirstNotEmpty(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::string value = VariableText(name); !value.empty())
            return value;
    return {};
}

std::vector<std::string> ColonList(const char* name) {
    const std::optional<std::string> value = Variable(name);
    return value ? SplitPathList(*value) : std::vector<std::string>();
}

std::string WinePrefixOf(const std::string& prefix, const std::string& home) {
    if (!prefix.empty())
        return prefix;
    return home.empty() ? std::string() : home + "/.wine";
}

} // namespace

RunEnvironment ReadRunEnvironment() {
    RunEnvironment environment;
    environment.registryInPrefix = true;
    environment.winePrefix = WinePrefixOf(VariableText("WINEPREFIX"), VariableText("HOME"));
    environment.regFiles = ColonList("TARVIK_REGFILES");
    environment.typeLibPath = ColonList("TARVIK_TYPELIB_PATH");
    // Only the exact text 4 is taken; unset, empty or 8 all give 0.
    environment.pointerSize = VariableText("TARVIK_POINTER_SIZE") == "4" ? 4 : 0;
    environment.userLocale = FirstNotEmpty({"LC_ALL", "LC_MESSAGES", "LANG"});
    environment.ctypeLocale = FirstNotEmpty({"LC_ALL", "LC_CTYPE", "LANG"});
    // Stays optional, so that unset can be told from empty.
    environment.sourceDateEpoch = Variable("SOURCE_DATE_EPOCH");
    return environment;
}

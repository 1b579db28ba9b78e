/*
 * Sets environment variables and checks what ReadRunEnvironment makes of them. A table of
 * WINEPREFIX and HOME pairs comes first, with a fresh reading for each row; a single reading then
 * serves the checks of the other settings. The variables have to be in place before that reading,
 * because the result holds copies.
 */
#include "platform/api/run_environment.h"
#include "testing/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The one reading of the environment gives one answer for each setting.
TEST(RunEnvironment, ReadsEachVariableOnce) {
    using tarvik::test::ScopedEnv;
    struct Case {
        const char* prefix;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/prefix", "/home/someone", "/opt/prefix"},
        {"", "/home/someone", "/home/someone/.wine"},
        {nullptr, "/home/someone", "/home/someone/.wine"},
        {"/opt/prefix", nullptr, "/opt/prefix"},
        {nullptr, nullptr, ""}, // no prefix at all, not "/.wine"
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const ScopedEnv prefix("WINEPREFIX", c.prefix);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(ReadRunEnvironment().winePrefix, c.expected)
            << (c.prefix ? c.prefix : "-") << " " << (c.home ? c.home : "-");
    }

    // Empty entries between or after colons are expected to vanish, leaving two paths here.
    const ScopedEnv regFiles("TARVIK_REGFILES", "/a.reg::/b.reg:");
    const ScopedEnv typeLibPath("TARVIK_TYPELIB_PATH", ":/libs");
    const ScopedEnv pointerSize("TARVIK_POINTER_SIZE", "4");
    // LC_ALL heads both locale lists, so a value from the caller's environment would hide the two
    // variables below. LANG needs no setting, being consulted last.
    const ScopedEnv all("LC_ALL", nullptr);
    const ScopedEnv ctype("LC_CTYPE", "fr_FR.ISO-8859-1");
    const ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
    const ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
    const RunEnvironment environment = ReadRunEnvironment();
    EXPECT_EQ(environment.regFiles, (std::vector<std::string>{"/a.reg", "/b.reg"}));
    EXPECT_EQ(environment.typeLibPath, (std::vector<std::string>{"/libs"}));
    EXPECT_EQ(environment.pointerSize, 4);
    EXPECT_EQ(environment.ctypeLocale, "fr_FR.ISO-8859-1");
    EXPECT_EQ(environment.userLocale, "de_DE.UTF-8");
    EXPECT_EQ(environment.sourceDateEpoch, "1700000000");
}

} // namespace

/*
 * Parses GUID text through CLSIDFromString and reports a rejected text, with the text itself, as a
 * non-fatal test failure.
 */
#include "testing/guid.h"

#include "platform/api/comptr.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::test {

GUID GuidFromText(std::string_view text) {
    GUID guid{};
    EXPECT_EQ(CLSIDFromString(FromAnsi(std::string(text)).c_str(), &guid), S_OK) << text;
    return guid;
}

} // namespace tarvik::test

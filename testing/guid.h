// GUIDs written in their registry form in the tests.
#pragma once

#include "platform/api/oleauto.h"

#include <string_view>

namespace tarvik::test {

// The GUID of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; a failure of the test when the text
// is not one.
GUID GuidFromText(std::string_view text);

} // namespace tarvik::test

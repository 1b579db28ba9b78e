// Each reason the reader gives is told with its own message, written to follow the source.
#include "app/reader_messages.h"

#include <gtest/gtest.h>

using namespace tarvik;

namespace {

// EXPECT_EQ, unlike ASSERT_EQ, lets the loop go on after a mismatch, so one run reports each row
// that differs.
TEST(ReaderMessages, EachReasonHasItsText) {
    const struct {
        ReaderError error;
        // Leading blanks and semicolons are part of the expected text, because a source name goes
        // directly in front of it.
        const char* text;
    } cases[] = {
        {ReaderError::NotATypeLibrary, " cannot be opened, or is not a Type Library"},
        {ReaderError::UnreadableMember, "; could not read information in Type Library"},
        {ReaderError::NoExpectedTypeInfo, " does not contain the expected type information"},
        {ReaderError::ObjectNotRegistered, "Name not registered as an OLE object"},
        {ReaderError::CannotCreateObject, "Could not create an instance of the object;  ensure "
                                          "that the object's server is on the system path"},
        {ReaderError::NoIDispatch, "Does not support the IDispatch interface"},
        {ReaderError::NoDispatchTypeInfo, "Object has no IDispatch type information"},
        {ReaderError::ImproperObjectType, "Improper object type for encapsulation"},
        {ReaderError::UnreachableTypeReference,
         "; could not retrieve type reference - a referenced type library may be missing"},
    };
    for (const auto& c : cases) {
        // Without this trace a failure would show two texts but not the reason they belong to.
        SCOPED_TRACE(ReaderErrorName(c.error));
        // The text member is a plain pointer, so this compares contents only while
        // ReaderMessageText returns a string type.
        EXPECT_EQ(ReaderMessageText(c.error), c.text);
    }
}

} // namespace

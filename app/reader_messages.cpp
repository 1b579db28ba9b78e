/*
 * Turns a reader failure into a message in two steps: a switch picks the string-table number, and
 * the text function loads the string of that number, so number and text agree.
 */
#include "app/reader_messages.h"

namespace tarvik {

StringId ReaderMessageId(ReaderError error) {
    switch (error) {
    // Both leave the switch for the general message below, as does a value outside the
    // enumeration. Without a default label, compilers can warn of an enumerator that has no case.
    case ReaderError::None:
    case ReaderError::NotATypeLibrary:
        break;
    case ReaderError::UnreadableMember:
        return IDS_TYPELIB_READ_FAILED;
    case ReaderError::NoExpectedTypeInfo:
        return IDS_NO_EXPECTED_TYPEINFO;
    case ReaderError::ObjectNotRegistered:
        return IDS_NOT_REGISTERED_OBJECT;
    case ReaderError::CannotCreateObject:
        return IDS_CANNOT_CREATE_OBJECT;
    case ReaderError::NoIDispatch:
        return IDS_NO_IDISPATCH;
    case ReaderError::NoDispatchTypeInfo:
        return IDS_NO_DISPATCH_TYPEINFO;
    case ReaderError::ImproperObjectType:
        return IDS_IMPROPER_OBJECT_TYPE;
    case ReaderError::UnreachableTypeReference:
        return IDS_TYPE_REFERENCE_MISSING;
    }
    return IDS_TYPELIB_CANNOT_OPEN;
}

std::string ReaderMessageText(ReaderError error) {
    return LoadStringResource(ReaderMessageId(error));
}

} // namespace tarvik

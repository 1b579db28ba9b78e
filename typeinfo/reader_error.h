// Why the type-information reader could not give what was asked. The reader only says what
// went wrong; the application decides how each reason is told to the user.
#pragma once

#include <ostream>
#include <string_view>

namespace tarvik {

enum class ReaderError {
    None,
    NotATypeLibrary,          // the file cannot be loaded as a type library
    UnreadableMember,         // a member's or a type's description cannot be read
    NoExpectedTypeInfo,       // no locale tried gives the object's type information
    ObjectNotRegistered,      // the ProgID is not registered
    CannotCreateObject,       // the object's server cannot be started
    NoIDispatch,              // the object has no IDispatch
    NoDispatchTypeInfo,       // the object offers no type information
    ImproperObjectType,       // neither an interface, a dispinterface nor a coclass
    UnreachableTypeReference, // a referenced type cannot be reached
};

// The reason's name, as tools and test messages show it.
constexpr std::string_view ReaderErrorName(ReaderError error) {
    switch (error) {
    case ReaderError::None:
        return "None";
    case ReaderError::NotATypeLibrary:
        return "NotATypeLibrary";
    case ReaderError::UnreadableMember:
        return "UnreadableMember";
    case ReaderError::NoExpectedTypeInfo:
        return "NoExpectedTypeInfo";
    case ReaderError::ObjectNotRegistered:
        return "ObjectNotRegistered";
    case ReaderError::CannotCreateObject:
        return "CannotCreateObject";
    case ReaderError::NoIDispatch:
        return "NoIDispatch";
    case ReaderError::NoDispatchTypeInfo:
        return "NoDispatchTypeInfo";
    case ReaderError::ImproperObjectType:
        return "ImproperObjectType";
    case ReaderError::UnreachableTypeReference:
        return "UnreachableTypeReference";
    }
    return "?";
}

inline std::ostream& operator<<(std::ostream& out, ReaderError error) {
    return out << ReaderErrorName(error);
}

} // namespace tarvik

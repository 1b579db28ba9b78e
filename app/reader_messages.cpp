/*
 * Turns the type library reader's results into text for the user, by two separate paths. An error
 * code is mapped to a string resource, which is then loaded. A damage record becomes an English
 * phrase built from words held here: the damaged part, the function, variable or type it belongs
 * to, its offset, and what is wrong with it. The phrase has no capital or full stop, since callers
 * set it inside a longer message.
 */
#include "app/reader_messages.h"

#include "platform/api/typelib_loader.h"

#include <cstdio>

namespace tarvik {

namespace {

// Both members point to text that the struct does not own; WordsOf fills them with string
// literals, which last as long as the process.
struct PartWords {
    const char* name;
    const char* holder; // the table or file it lies in
};

// The switch has no default, so a compiler can warn when a new part lacks its words; until then
// such a part reads as "a structure" in "the file".
PartWords WordsOf(TypeLibPart part) {
    switch (part) {
    case TypeLibPart::Header:
        return {"the file header", "the file"};
    case TypeLibPart::SegmentDirectory:
        return {"the segment directory", "the file"};
    case TypeLibPart::TypeInfoOffsets:
        return {"the type information offset", "the file"};
    case TypeLibPart::TypeInfoRecord:
        return {"the type information record", "the type information table"};
    case TypeLibPart::ImportInfo:
        return {"the import record", "the import table"};
    case TypeLibPart::ImportFile:
        return {"the imported library record", "the imported library table"};
    case TypeLibPart::Name:
        return {"the name", "the name table"};
    case TypeLibPart::String:
        return {"the string", "the string table"};
    case TypeLibPart::Guid:
        return {"the GUID", "the GUID table"};
    case TypeLibPart::TypeDesc:
        return {"the type description", "the type description table"};
    case TypeLibPart::ArrayDesc:
        return {"the array description", "the array description table"};
    case TypeLibPart::Value:
        return {"the constant value", "the constant value table"};
    case TypeLibPart::MemberBlock:
        return {"the member block", "the file"};
    case TypeLibPart::FunctionRecord:
        return {"the function record", "the member block"};
    case TypeLibPart::ParameterRecord:
        return {"the parameter record", "its function record"};
    case TypeLibPart::VariableRecord:
        return {"the variable record", "the member block"};
    case TypeLibPart::ImplementedTypeList:
        return {"the implemented interface list", "the reference table"};
    case TypeLibPart::ParameterName:
        return {"the name of a parameter", "the name table"};
    }
    return {"a structure", "the file"};
}

// Each result is a predicate whose subject is the part's name, so it has to start with a verb in
// the singular. The holder is used for OutOfBounds alone.
std::string FaultText(TypeLibFault fault, const char* holder) {
    switch (fault) {
    case TypeLibFault::OutOfBounds:
        return std::string("reaches outside ") + holder;
    case TypeLibFault::BadCount:
        return "holds a count that is negative or too large";
    case TypeLibFault::BadMarker:
        return "lacks its fixed marker";
    case TypeLibFault::BadOffset:
        return "holds an offset that is negative, unaligned or too large";
    case TypeLibFault::UnknownKind:
        return "holds an unknown type kind";
    case TypeLibFault::BadLength:
        return "holds a length that does not fit";
    case TypeLibFault::LoopsOrNests:
        return "refers back to itself or nests too deeply";
    case TypeLibFault::NothingPointedTo:
        return "names a pointer, array or user type without saying what it is";
    case TypeLibFault::ListTooShort:
        return "ends before its count";
    case TypeLibFault::Overlaps:
        return "overlaps what other types use";
    case TypeLibFault::EmptyName:
        return "is empty";
    }
    return "is damaged";
}

} // namespace

// The place is told from the inside out. A ParameterRecord of function 2 in type 5, named IShape,
// at offset 420 and OutOfBounds gives "the parameter record of function 2 of type 5 (IShape) at
// offset 0x1A4 reaches outside its function record".
std::string DamageText(const TypeLibDamage& damage) {
    const PartWords words = WordsOf(damage.part);
    std::string text = words.name;
    // The test is for presence, not for a nonzero value, so function 0 is still named.
    if (damage.functionIndex)
        text += " of function " + std::to_string(*damage.functionIndex);
    if (damage.variableIndex)
        text += " of variable " + std::to_string(*damage.variableIndex);
    if (damage.typeIndex) {
        text += " of type " + std::to_string(*damage.typeIndex);
        if (!damage.typeName.empty())
            text += " (" + damage.typeName + ")";
    }
    if (damage.offset) {
        // The fixed text takes 13 characters, a 64-bit value at most 16 hex digits and the
        // terminator one: 30 of the 32 bytes.
        char hex[32];
        std::snprintf(hex, sizeof hex, " at offset 0x%llX",
                      static_cast<unsigned long long>(*damage.offset));
        text += hex;
    }
    return text + " " + FaultText(damage.fault, words.holder);
}

StringId ReaderMessageId(ReaderError error) {
    switch (error) {
    case ReaderError::None:
    // None shares the "cannot open" message with NotATypeLibrary, so callers must check for
    // success before they ask for a text.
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

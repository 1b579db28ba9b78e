// Each reason the reader gives is told with its own message, written to follow the source.
#include "app/reader_messages.h"
#include "platform/api/typelib_loader.h"

#include <gtest/gtest.h>

using namespace tarvik;

namespace {

// Compares the reader's error and damage texts character for character, so a change of wording or
// punctuation must be made here too. The first test looks up a fixed text for each listed
// ReaderError. The second builds TypeLibDamage values from a part and a fault, sets some of the
// locating fields, and checks which phrases DamageText adds for them.
TEST(ReaderMessages, EachReasonHasItsText) {
    const struct {
        ReaderError error;
        // A leading space or semicolon belongs to the text, since the source's name goes directly
        // before it.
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
        SCOPED_TRACE(ReaderErrorName(c.error));
        EXPECT_EQ(ReaderMessageText(c.error), c.text);
    }
}

// Damage is told from the structure outwards: its member, its type, its offset, the fault.
TEST(ReaderMessages, DamageNamesTheStructureItsTypeAndItsOffset) {
    // Sets only the part and the fault. The other fields keep their defaults, and the last two
    // cases check that DamageText then prints no type, member or offset.
    const auto damage = [](TypeLibPart part, TypeLibFault fault) {
        TypeLibDamage d;
        d.part = part;
        d.fault = fault;
        return d;
    };
    TypeLibDamage typeRecord = damage(TypeLibPart::TypeInfoRecord, TypeLibFault::OutOfBounds);
    // With no typeName set, the text says "type 3" without a name in parentheses.
    typeRecord.typeIndex = 3;
    typeRecord.offset = 0x1A40;
    TypeLibDamage function = damage(TypeLibPart::FunctionRecord, TypeLibFault::BadLength);
    function.typeIndex = 9;
    function.typeName = "IShapeCalls";
    function.functionIndex = 2;
    // Needs more than 32 bits: cut to 32, it would print as 0x1A0.
    function.offset = 0x2000001A0;
    TypeLibDamage variable = damage(TypeLibPart::Name, TypeLibFault::OutOfBounds);
    // Index 0 is a real type, so it must still be printed and not taken as unset. The offset is
    // left unset here, so "at offset" drops out.
    variable.typeIndex = 0;
    variable.typeName = "Colors";
    variable.variableIndex = 4;
    const struct {
        TypeLibDamage damage;
        const char* text;
    } cases[] = {
        {typeRecord, "the type information record of type 3 at offset 0x1A40 reaches outside "
                     "the type information table"},
        {function, "the function record of function 2 of type 9 (IShapeCalls) at offset "
                   "0x2000001A0 holds a length that does not fit"},
        {variable, "the name of variable 4 of type 0 (Colors) reaches outside the name table"},
        {damage(TypeLibPart::SegmentDirectory, TypeLibFault::BadMarker),
         "the segment directory lacks its fixed marker"},
        {damage(TypeLibPart::TypeDesc, TypeLibFault::LoopsOrNests),
         "the type description refers back to itself or nests too deeply"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DamageText(c.damage), c.text);
}

} // namespace

/*
 * Holds the program's messages in a constant table and turns them into finished text in two
 * separate steps. The first finds a text by number with a binary search; the second puts the
 * caller's values in place of its numbered markers. A caller normally passes the result of the
 * first to the second, but neither calls the other, and a text without markers can be used as it
 * comes. Nothing is modified after compilation, so both steps can run on several threads at once.
 */
#include "resources/string_table.h"

#include <algorithm>

namespace tarvik {

namespace {

// One row of the table. The text points to a string literal, which lasts as long as the program,
// so a row owns nothing and the whole table can be a compile-time constant.
struct StringEntry {
    std::uint32_t id;
    const char* text;
};

// Sorted by number.
constexpr StringEntry kStrings[] = {
    {1073, " cannot be opened, or is not a Type Library"},
    {1074, "; could not read information in Type Library"},
    {1075, "You have not entered a file name for the type information; no module can be generated"},
    {1076, " does not contain the expected type information"},
    {1077, "Name not registered as an OLE object"},
    {1078, "Could not create an instance of the object;  ensure that the object's server is on the "
           "system path"},
    {1079, "Does not support the IDispatch interface"},
    {1080, "You have not entered an application name and an object name; no module can be "
           "generated"},
    {1081, "Object has no IDispatch type information"},
    {1082, "Improper object type for encapsulation"},
    {1083, "NAME HAS NOT BEEN SPECIFIED"},
    {1084, "Dynamic link libraries (*.dll) |*.dll| Type libraries (*.tlb;*.olb) |*.tlb;*.olb||"},
    {1085, "Select a dynamic link library"},
    {1086, "Type libraries (*.tlb;*.olb;*.ocx;*.exe;*.dll) |*.tlb;*.olb;*.ocx;*.exe;*.dll| All "
           "Files (*.*) |*.*||"},
    {1087, "Select a type library"},
    {1088, "&About Fortran Tarvik..."},
    {1089, "FortranFiles (*.f90) | *.f90 ||"},
    {1090, "Specify the source file name"},
    {1091, " can't be opened"},
    {1092, " is not a valid Fortran module name; see the Names topic in the Programmer's Guide"},
    {1093, "; could not retrieve type reference - a referenced type library may be missing"},
    {1094, "Enum"},
    {1095, "Module"},
    {1096, "Interface"},
    {1097, "Dispinterface"},
    {1098, "CoClass"},
    {1099, "/CLSID does not take a value (/?)"},
    {1100, "/PROGID does not take a value (/?)"},
    {1101, "/KIND value must be COM, AUTO or DLL (/?)"},
    {1102, "/COMPONENTS must have a value specified (/?)"},
    {1103, "/MODULE must have a value specified (/?)"},
    {1104, "/SOURCE must have a value specified (/?)"},
    {1105, "The typeinfo-name must be the last parameter (/?)"},
    {1106, "A typeinfo-name must be specified as the last parameter (/?)"},
    {1107, "Type TARVIK /? to display the command-line options"},
    {1108, "Invalid command line option specified - %1 (/?)"},
    {1109, "The specified PROGID is not registered - %1"},
    {1110, "Invalid CLSID specified - %1"},
    {1111, "/LCID must have a value specified (/?)"},
    {1112, "Invalid /VERSION value (/?)"},
    {1113, "/VERSION must have a value specified (/?)"},
    {1114, "The Component file can't be opened - %1"},
    {1115, "Error reading the Component file - %1"},
    {1116, "%1 cannot be opened, or is not a Type Library"},
    {1117, "The specified class is not correctly registered - %1"},
    {1118, "The Tarvik help file (%1.%2) could not be found"},
    {1119, "The type library is not correctly registered\nor a type library with the specified "
           "version or locale id was not found - %1"},
    {1120, "%1 Version %2\n%3"},
    {1121, "%1 could not be written completely: %2"},
    {1122, "%1: the module could not be generated completely; the file ends with a note on the "
           "failure"},
    {1123, "Tarvik stopped: %1"},
    {1124, "/FORTRAN value must be 90 or 2003 (/?)"},
    {1125, "%1 could not be written completely: %2; the file that was there is left as it was"},
    {1126, "The output file is also read by this run; choose another output file - %1"},
    {1127, "Invalid /LCID value (/?)"},
    {1128, "Warning: line %1 of the Component file %2 selects no component - %3"},
    {1129, "Warning: the type library %1, imported by %2, was not found; references to its "
           "types generated without their type: %3"},
    {1130, "%1 (the Wine prefix %2 was not found)"},
    {1131, " (not found)"},
    {1132, " (a folder)"},
    {1133, " (larger than the 1 GiB a library may have)"},
    {1134, " (a damaged type library)"},
    {1135, " (not a type library)"},
    {1136, " (a program file that holds no type library)"},
    {1137, " (a damaged type library: %1)"},
    {1138, "Warning: member %2 of the type %3 in %1 could not be read (the library is damaged, "
           "or a library it imports is missing); the type's members from there on are left out"},
    {1139, " (member %1 of the type %2)"},
    {1140, " (not a regular file)"},
    {1141, "%1: the module could not be generated completely; %1 is left as it was, and the "
           "text written up to the failure, which ends with a note on it, is in %2"},
    {1142, "%1: the module could not be generated completely; %1 is left as it was, and the "
           "text written up to the failure could not be put in %2: %3"},
    {1143, "Warning: %1 was written, but its owner and group could not be kept: %2"},
    {1144, " (it is %1, a library that the type library imports)"},
    {1145, "Warning: the type library %1, imported by %2, was found as %4, which is not a type "
           "library; references to its types generated without their type: %3"},
    {1146, " (a program file that holds no type library resource %1; the type library resources "
           "it holds: %2)"},
    {1147, " (resource numbers start at 1)"},
    {1148, " (permission denied)"},
    {1149, " (permission denied: a folder on its path may not be searched)"},
    {1150, " (a component file may hold at most %1 lines of up to %2 characters and %3 MiB)"},
    {1151, "Warning: line %1 of the Component file %2 is longer than %3 characters with its line "
           "end; each %3 characters of it are read as a line of their own"},
    {1152, "Warning: %1 is a type library file, which has no resources; the resource number %2 is "
           "ignored"},
    {1153, "%1 (not in the .reg files %3, and the Wine prefix %2 was not found)"},
    {1154, "Type tarvik --help to display the command-line options"},
    {1155, "-o and --output must have a value specified (/?)"},
    {1156, "Did you mean %1?"},
    {1157, "The value given was \"%1\""},
    {1158, " (an IDL source file: compile it into a type library first, as in widl -t -o %1 %2)"},
    {1159, "Note: no %2 (%3) were found in %1; the module declares no procedures"},
    {1160, "COM interfaces"},
    {1161, "Automation interfaces"},
    {1162, "DLL routines"},
    {1163, "Warning: SOURCE_DATE_EPOCH is not a number of seconds since 1970 - \"%1\"; the date "
           "line has today's date"},
    {1164, "Written: %1, module %2, procedures: %3, warnings: %4"},
    {1165, "standard output"},
    {1166, "Warning: the record %2 in %1 holds itself; its member %3 is left out of the module"},
    {1167, "Warning: the alias %2 in %1 leads back to itself; the member %3 of that type is left "
           "out of the module"},
};

} // namespace

// Returns a copy that the caller owns. An unknown number gives the same empty text as an entry
// with no characters would, so the caller can't tell a wrong number from the result alone.
std::string LoadStringResource(std::uint32_t id) {
    const auto* end = std::end(kStrings);
    // Finds the first row whose number is not below id by halving the range, which works only
    // while the rows ascend; a row added out of order could make itself or others impossible to
    // find. The search goes by number and not by position, so gaps in the numbering would do no
    // harm.
    const auto* it =
        std::lower_bound(std::begin(kStrings), end, id,
                         [](const StringEntry& e, std::uint32_t v) { return e.id < v; });
    // The search gives the nearest row at or above id, not necessarily a match, so both tests are
    // needed. For 1072 it stops at the first row, 1073, and the numbers differ; for 1168 it
    // reaches the end, which must be ruled out before the row is read.
    return it != end && it->id == id ? it->text : "";
}

// Makes a single pass over the text and appends to a separate string, which is why a "%1" inside
// an insert, such as a file name, comes out unchanged. Markers may appear in a different order
// from the inserts or more than once: in message 1145 the fourth insert comes before the third,
// and message 1141 uses the first one twice. The views need to stay valid only during the call, as
// the result holds its own characters.
std::string FormatMessageText(std::string_view text,
                              std::initializer_list<std::string_view> inserts) {
    std::string out;
    // Only a starting size: the string still grows when the inserts are longer than their markers.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "%" in the last position has no character after it, so it is copied as ordinary text;
        // this test also keeps the read of the next character below inside the text.
        if (c != '%' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        // Just one digit is looked at, so "%10" gives the first insert followed by "0". Zero is
        // not a marker number, and "%0" stays as written.
        if (next >= '1' && next <= '9') {
            // Markers count from 1 and inserts from 0: "%3" gives 2, which is the third insert.
            const std::size_t n = static_cast<std::size_t>(next - '1');
            // With two inserts, "%3" gives 2, which is not below 2, so nothing is appended.
            // Without this test the read would run past the end of the list.
            if (n < inserts.size())
                out += *(inserts.begin() + n);
            // Skips the digit whether or not an insert was found, so that a marker without one
            // disappears entirely and leaves no stray number behind.
            ++i;
        } else {
            // Only the "%" is copied, and the character after it is examined in the next round. So
            // "%%" is not an escape: "%%1" gives a "%" followed by the first insert.
            out += c;
        }
    }
    return out;
}

} // namespace tarvik

// Failures: an unknown string id gives the empty text; an unknown dialog id throws
// std::out_of_range (dialogs.h).
// The program's string table: every message and fixed text shown to the user, by number.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvik {

// The title of every message the program shows.
inline constexpr char kAppTitle[] = "Fortran Tarvik";

enum StringId : std::uint32_t {
    IDS_TYPELIB_CANNOT_OPEN = 1073,
    IDS_TYPELIB_READ_FAILED = 1074,
    IDS_NO_TYPEINFO_FILE = 1075,
    IDS_NO_EXPECTED_TYPEINFO = 1076,
    IDS_NOT_REGISTERED_OBJECT = 1077,
    IDS_CANNOT_CREATE_OBJECT = 1078,
    IDS_NO_IDISPATCH = 1079,
    IDS_NO_APPLICATION_NAME = 1080,
    IDS_NO_DISPATCH_TYPEINFO = 1081,
    IDS_IMPROPER_OBJECT_TYPE = 1082,
    IDS_NAME_NOT_SPECIFIED = 1083,
    IDS_DLL_FILTER = 1084,
    IDS_DLL_TITLE = 1085,
    IDS_TYPELIB_FILTER = 1086,
    IDS_TYPELIB_TITLE = 1087,
    IDS_ABOUT_MENU = 1088,
    IDS_FORTRAN_FILTER = 1089,
    IDS_SOURCE_TITLE = 1090,
    IDS_CANT_OPEN_OUTPUT = 1091,
    IDS_INVALID_MODULE_NAME = 1092,
    IDS_TYPE_REFERENCE_MISSING = 1093,
    IDS_KIND_ENUM = 1094,
    IDS_KIND_MODULE = 1095,
    IDS_KIND_INTERFACE = 1096,
    IDS_KIND_DISPINTERFACE = 1097,
    IDS_KIND_COCLASS = 1098,
    IDS_CLSID_TAKES_NO_VALUE = 1099,
    IDS_PROGID_TAKES_NO_VALUE = 1100,
    IDS_BAD_KIND_VALUE = 1101,
    IDS_COMPONENTS_NEEDS_VALUE = 1102,
    IDS_MODULE_NEEDS_VALUE = 1103,
    IDS_SOURCE_NEEDS_VALUE = 1104,
    IDS_TYPEINFO_NOT_LAST = 1105,
    IDS_TYPEINFO_MISSING = 1106,
    IDS_HELP_HINT = 1107,
    IDS_INVALID_OPTION = 1108,
    IDS_PROGID_NOT_REGISTERED = 1109,
    IDS_INVALID_CLSID = 1110,
    IDS_LCID_NEEDS_VALUE = 1111,
    IDS_INVALID_VERSION = 1112,
    IDS_VERSION_NEEDS_VALUE = 1113,
    IDS_COMPONENT_FILE_CANT_OPEN = 1114,
    IDS_COMPONENT_FILE_READ_ERROR = 1115,
    IDS_FILE_NOT_TYPELIB = 1116,
    IDS_CLASS_NOT_REGISTERED = 1117,
    IDS_HELP_FILE_MISSING = 1118,
    IDS_TYPELIB_NOT_REGISTERED = 1119,
    IDS_BANNER = 1120,
    IDS_OUTPUT_WRITE_FAILED = 1121,
    IDS_GENERATION_INCOMPLETE = 1122,
    IDS_INTERNAL_ERROR = 1123,
    IDS_BAD_FORTRAN_VALUE = 1124,
    IDS_OUTPUT_WRITE_FAILED_KEPT = 1125,
    IDS_OUTPUT_IS_INPUT = 1126,
    IDS_INVALID_LCID = 1127,
    IDS_COMPONENT_LINE_UNMATCHED = 1128,
    IDS_IMPORTED_LIBRARY_MISSING = 1129,
    IDS_WINE_PREFIX_MISSING = 1130,
    IDS_INPUT_NOT_FOUND = 1131,
    IDS_INPUT_IS_FOLDER = 1132,
    IDS_INPUT_TOO_LARGE = 1133,
    IDS_INPUT_DAMAGED = 1134,
    IDS_INPUT_NOT_TYPELIB = 1135,
    IDS_INPUT_NO_TYPELIB_RESOURCE = 1136,
    IDS_INPUT_DAMAGED_AT = 1137,
    IDS_TYPE_UNREADABLE = 1138,
    IDS_TYPE_UNREADABLE_NOTE = 1139,
    IDS_INPUT_NOT_REGULAR = 1140,
    IDS_RECORD_HOLDS_ITSELF = 1141,
    IDS_ALIAS_CYCLE = 1142,
};

// The text of a string-table entry; the empty string for a number the table does not hold.
std::string LoadStringResource(std::uint32_t id);

// Replaces %1 to %9 in text by the inserts, in order; a number without an insert is left
// out and any other "%" is kept. The inserts are used as they are, never re-scanned.
std::string FormatMessageText(std::string_view text,
                              std::initializer_list<std::string_view> inserts);

} // namespace tarvik

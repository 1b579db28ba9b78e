// The naming pass: names that Fortran would refuse are replaced, every other name is kept.
#include "generator/fortran_names.h"

#include "generator/f2003/names.h"
#include "generator/tests/table_builder.h"

#include <fstream>
#include <set>

#include <gtest/gtest.h>

using namespace gentest;
using namespace tarvik;

namespace {

// Every function written as the COM kind writes it: interface body, routine pointer and
// wrapper for a table method; interface body and wrapper for a DLL routine; an Automation
// wrapper for a dispatch member.
ProcedureUse WrittenWithBodies(const CSymbolTableFunction& function) {
    // The flags are positional. The second is set only for table methods, which alone have a
    // routine pointer; the third is off for a dispatch member, whose wrapper carries the plain
    // name instead of one with "$".
    switch (function.m_funcDesc.funckind) {
    case FUNC_DISPATCH:
        return ProcedureUse{true, false, false, true};
    case FUNC_STATIC:
        return ProcedureUse{true, false, true, true};
    default:
        return ProcedureUse{true, true, true, true};
    }
}

// Stands for a module with no wrappers: no names made with "$" or "_PTR" and no locals or
// intrinsic calls of a body, so fewer clashes than with WrittenWithBodies.
ProcedureUse InterfaceBodiesOnly(const CSymbolTableFunction&) {
    return ProcedureUse{true, false, false, false};
}

NamingOptions ComOptions() {
    NamingOptions options;
    options.windowsTypes = true;
    options.com = true;
    options.procedureUse = WrittenWithBodies;
    return options;
}

std::string ArgName(const CFortranNames& names, const CSymbolTableFunction& f, long k) {
    const ChosenName* n = names.Argument(f, k);
    return n ? n->name : "<none>";
}

std::string ProcName(const CFortranNames& names, const CSymbolTableFunction& f) {
    const ChosenName* n = names.Procedure(f);
    return n ? n->name : "<none>";
}

// Turning a leading "_" into "$" is plain translation and not a rename: _flags becomes $flags, yet
// Renamed() stays false and neither count goes up. Arguments are numbered from 1, fields and
// members from 0, so Field(point, 1) is y.
TEST(FortranNames, NamesThatCompileAreKept) {
    CSymbolTable table;
    auto& point = AddRecord(table, "POINT", 8, {{"x", Base(VT_I4), 0}, {"y", Base(VT_I4), 4}});
    auto& move = AddFunction(table, {"IShape_Move", FUNC_PUREVIRTUAL, Base(VT_HRESULT),
                                     {{"where", User(&point)}, {"_flags", Base(VT_I4)}}});
    auto& colors = AddEnum(table, "Colors", {{"Red", 0}, {"Blue", 1}});
    auto& shape = AddInterface(table, "IShape", "{A1B2C3D4-E5F6-A7B8-C9D0-E1F2A3B4C5D6}");

    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    EXPECT_EQ(ProcName(names, move), "IShape_Move");
    EXPECT_FALSE(names.Procedure(move)->Renamed());
    EXPECT_EQ(ArgName(names, move, 1), "where");
    EXPECT_EQ(ArgName(names, move, 2), "$flags");
    EXPECT_FALSE(names.Argument(move, 2)->Renamed());
    EXPECT_EQ(names.Type(point)->name, "POINT");
    EXPECT_EQ(names.Field(point, 1)->name, "y");
    EXPECT_EQ(names.Member(colors, 1)->name, "Blue");
    EXPECT_EQ(names.Constant(shape)->name, "IShape");
    EXPECT_EQ(names.RenameCounts().clashes, 0u);
    EXPECT_EQ(names.RenameCounts().shortened, 0u);
}

// Fortran ignores case, so an argument point and the type POINT would be one name in the same
// scope. The argument gives way with a "_", the type keeps its name, and the library's spelling
// stays available as the original.
TEST(FortranNames, ArgumentNamedLikeItsTypeIsRenamedWithTheOriginalKept) {
    CSymbolTable table;
    auto& point = AddRecord(table, "POINT", 8, {{"x", Base(VT_I4), 0}});
    auto& move = AddFunction(table, {"IShape_Move", FUNC_PUREVIRTUAL, Base(VT_HRESULT),
                                     {{"point", User(&point)}, {"size", Base(VT_I4)}}});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    const ChosenName* renamed = names.Argument(move, 1);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->name, "point_");
    EXPECT_EQ(renamed->original, "point");
    EXPECT_EQ(ArgName(names, move, 2), "size");
    EXPECT_EQ(names.Type(point)->name, "POINT");
}

// The support library's GUID is named by the declaration of a REFGUID argument.
TEST(FortranNames, ArgumentNamedLikeTheSupportGuidIsRenamed) {
    CSymbolTable table;
    auto& guid = AddRecord(table, "GUID", 16, {{"Data1", Base(VT_UI4), 0}});
    auto& set = AddFunction(table, {"ISpObjectToken_SetId", FUNC_PUREVIRTUAL, Base(VT_HRESULT),
                                    {{"Guid", Ptr(User(&guid))}, {"Id", Base(VT_I4)}}});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    EXPECT_EQ(ArgName(names, set, 1), "Guid_");
    EXPECT_EQ(ArgName(names, set, 2), "Id");
}

// Arguments against the intrinsics a body calls: only where a body that calls them is written.
TEST(FortranNames, ArgumentNamedLikeAnIntrinsicOfTheBody) {
    struct Case {
        const char* what;
        ProcedureUse (*use)(const CSymbolTableFunction&);
        Type buffer;
        const char* expectedLen;
    };
    // LEN is called for the character buffer of a wrapper. Take away either the body, as in the
    // second case, or the string, as in the third, and len is free to stay.
    const Case cases[] = {
        {"string wrapper calls LEN", WrittenWithBodies, Ptr(Base(VT_I1)), "len_"},
        {"no wrapper body", InterfaceBodiesOnly, Ptr(Base(VT_I1)), "len"},
        {"wrapper without strings", WrittenWithBodies, Ptr(Base(VT_I4)), "len"},
    };
    for (const Case& c : cases) {
        CSymbolTable table;
        auto& recv = AddFunction(table, {"recv",
                                         FUNC_STATIC,
                                         Base(VT_I4),
                                         {{"s", Base(VT_I4)},
                                          {"buf", c.buffer, PARAMFLAG_FOUT},
                                          {"len", Base(VT_I4)},
                                          {"flags", Base(VT_I4)}}});
        NamingOptions options;
        options.procedureUse = c.use;
        const CFortranNames names = CFortranNames::Assign(table, options);
        EXPECT_EQ(ArgName(names, recv, 3), c.expectedLen) << c.what;
        EXPECT_EQ(ArgName(names, recv, 2), "buf") << c.what;
        EXPECT_EQ(ArgName(names, recv, 4), "flags") << c.what;
    }
}

// Arguments are taken in order, so the first of Flags and flags keeps its name. The others meet
// names reserved for the wrapper itself, and they are compared after translation: _OBJECT becomes
// $OBJECT, finds that taken and ends as $OBJECT_.
TEST(FortranNames, ArgumentsAgainstEachOtherAndTheHiddenNames) {
    CSymbolTable table;
    auto& invoke = AddFunction(table, {"IBag_Put",
                                       FUNC_DISPATCH,
                                       Base(VT_I4),
                                       {{"Flags", Base(VT_I4)},
                                        {"flags", Base(VT_I4)},
                                        {"_OBJECT", Base(VT_I4)},
                                        {"invokeargs", Base(VT_I4)},
                                        {"_STATUS", Base(VT_I4)},
                                        {"_RETURN", Base(VT_I4)}}});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    EXPECT_EQ(ArgName(names, invoke, 1), "Flags");
    EXPECT_EQ(ArgName(names, invoke, 2), "flags_");
    EXPECT_EQ(ArgName(names, invoke, 3), "$OBJECT_");
    EXPECT_EQ(ArgName(names, invoke, 4), "invokeargs_");
    EXPECT_EQ(ArgName(names, invoke, 5), "$STATUS_");
    EXPECT_EQ(ArgName(names, invoke, 6), "$RETURN_");
    EXPECT_EQ(names.Argument(invoke, 3)->original, "_OBJECT");
}

// Every argument's name also takes the locals a body could make from it ($COPY_x, $BSTR_x_MEM,
// $VAL_x, ...), and a later argument must keep clear of them, and they of what came before.
TEST(FortranNames, ArgumentsAgainstTheLocalsMadeFromOthers) {
    // The first argument, name, reserves $COPY_name, $BSTR_name_MEM and $VAR_name among others, so
    // arguments 2 to 4 get a "_". Argument 5 is free when its turn comes and keeps $COPY_text_PTR;
    // text would then make that same local and so becomes text_. The last two only look alike:
    // $COPY_ and $BSTR_name_PTR_ match no reserved name exactly and stay.
    CSymbolTable table;
    auto& set = AddFunction(table, {"IText_Set",
                                    FUNC_PUREVIRTUAL,
                                    Base(VT_HRESULT),
                                    {{"name", Base(VT_I4)},
                                     {"_COPY_NAME", Base(VT_I4)},
                                     {"_bstr_name_mem", Base(VT_I4)},
                                     {"_VAR_Name", Base(VT_I4)},
                                     {"_COPY_text_PTR", Base(VT_I4)},
                                     {"text", Ptr(Ptr(Base(VT_I1))), PARAMFLAG_FOUT},
                                     {"_COPY_", Base(VT_I4)},
                                     {"_BSTR_name_PTR_", Base(VT_I4)}}});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    EXPECT_EQ(ArgName(names, set, 1), "name");
    EXPECT_EQ(ArgName(names, set, 2), "$COPY_NAME_");
    EXPECT_EQ(ArgName(names, set, 3), "$bstr_name_mem_");
    EXPECT_EQ(ArgName(names, set, 4), "$VAR_Name_");
    EXPECT_EQ(ArgName(names, set, 5), "$COPY_text_PTR");
    EXPECT_EQ(ArgName(names, set, 6), "text_");
    EXPECT_EQ(ArgName(names, set, 7), "$COPY_");
    EXPECT_EQ(ArgName(names, set, 8), "$BSTR_name_PTR_");
}

// _Shape's Draw is written $Shape_Draw; the wrapper of Shape's Draw would be too.
TEST(FortranNames, WrapperOfOneProcedureAgainstTheInterfaceBodyOfAnother) {
    // The first function takes $Shape_Draw for its interface body. The second would need that name
    // for its wrapper, so its whole name changes, to Shape_Draw_2, although Shape_Draw itself was
    // free.
    CSymbolTable table;
    auto& hidden = AddFunction(table, {"$Shape_Draw", FUNC_PUREVIRTUAL});
    auto& plain = AddFunction(table, {"Shape_Draw", FUNC_PUREVIRTUAL});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    EXPECT_EQ(ProcName(names, hidden), "$Shape_Draw");
    EXPECT_EQ(ProcName(names, plain), "Shape_Draw_2");
    EXPECT_EQ(names.Procedure(plain)->original, "Shape_Draw");

    // Without wrappers the two names do not meet.
    NamingOptions bodiesOnly;
    bodiesOnly.procedureUse = InterfaceBodiesOnly;
    const CFortranNames unwrapped = CFortranNames::Assign(table, bodiesOnly);
    EXPECT_EQ(ProcName(unwrapped, plain), "Shape_Draw");
}

TEST(FortranNames, ProceduresThatDifferOnlyInCase) {
    CSymbolTable table;
    auto& lower = AddFunction(table, {"IDoc_get_onclick", FUNC_PUREVIRTUAL});
    auto& upper = AddFunction(table, {"IDoc_get_onClick", FUNC_PUREVIRTUAL});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    // Byte order puts "C" before "c": the upper-case one is written first and keeps its name.
    EXPECT_EQ(ProcName(names, upper), "IDoc_get_onClick");
    EXPECT_EQ(ProcName(names, lower), "IDoc_get_onclick_2");
}

// The members of all enumerations share the module's scope, so a second None must be set apart by
// its enumeration's name, while the first keeps the plain one. NONE clashes with None because case
// does not count, and it keeps its own spelling behind the prefix.
TEST(FortranNames, EnumerationMembersOfTheSameNameAreQualified) {
    CSymbolTable table;
    auto& border = AddEnum(table, "BorderStyle", {{"None", 0}, {"Fixed", 1}});
    auto& fill = AddEnum(table, "FillStyle", {{"None", 0}, {"Solid", 1}});
    auto& third = AddEnum(table, "LineStyle", {{"NONE", 0}, {"FillStyle_None", 1}});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    EXPECT_EQ(names.Member(border, 0)->name, "None");
    EXPECT_FALSE(names.Member(border, 0)->Renamed());
    EXPECT_EQ(names.Member(fill, 0)->name, "FillStyle_None");
    EXPECT_EQ(names.Member(fill, 0)->original, "None");
    EXPECT_EQ(names.Member(third, 0)->name, "LineStyle_NONE");
    // Taken by the qualified member before it: qualified in turn.
    EXPECT_EQ(names.Member(third, 1)->name, "LineStyle_FillStyle_None");
}

// POINT meets the record Point, and VT_BSTR a name of the support modules. Both are qualified by
// their enumeration, just like a member that clashes with another member.
TEST(FortranNames, MembersAgainstTypesAndSupportNames) {
    CSymbolTable table;
    AddRecord(table, "Point", 8, {{"x", Base(VT_I4), 0}});
    auto& kinds = AddEnum(table, "Kinds", {{"POINT", 0}, {"VT_BSTR", 8}, {"Len", 3}});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    EXPECT_EQ(names.Member(kinds, 0)->name, "Kinds_POINT");
    EXPECT_EQ(names.Member(kinds, 1)->name, "Kinds_VT_BSTR");
    // No body in this module calls LEN.
    EXPECT_EQ(names.Member(kinds, 2)->name, "Len");

    NamingOptions noSupport;
    const CFortranNames dll = CFortranNames::Assign(table, noSupport);
    EXPECT_EQ(dll.Member(kinds, 1)->name, "VT_BSTR");
}

// The two names differ in their 70th character alone, which the cut removes. They stay distinct
// only if the suffix depends on the whole name, and a second run must give the same suffix, or
// modules generated at different times would not agree.
TEST(FortranNames, LongNamesAreShortenedWithAStableSuffix) {
    const std::string method(70 - 8, 'M');
    const std::string longName = "IWidget_" + method; // 70 characters
    ASSERT_EQ(longName.size(), 70u);
    CSymbolTable table;
    auto& widget = AddFunction(table, {longName, FUNC_PUREVIRTUAL});
    auto& sibling = AddFunction(table, {longName.substr(0, 69) + "N", FUNC_PUREVIRTUAL});
    const CFortranNames first = CFortranNames::Assign(table, ComOptions());
    const CFortranNames again = CFortranNames::Assign(table, ComOptions());

    const std::string name = ProcName(first, widget);
    // The routine pointer adds "_PTR": the name itself has at most 59 characters.
    EXPECT_EQ(name.size(), 59u);
    // 52 kept characters, a "_" and 6 of suffix make the 59; with "_PTR" that is 63, the longest
    // name Fortran 2003 allows.
    EXPECT_EQ(name.substr(0, 52), longName.substr(0, 52));
    EXPECT_EQ(name[52], '_');
    EXPECT_EQ(first.Procedure(widget)->original, longName);
    EXPECT_EQ(ProcName(again, widget), name);
    EXPECT_NE(ProcName(first, sibling), name);
    EXPECT_EQ(ProcName(first, sibling).size(), 59u);
    EXPECT_EQ(first.RenameCounts().shortened, 2u);
}

// Both arguments have 60 characters. The string pointer needs room for its longest local, so it is
// cut to 63 - 10 = 53; the integer makes no local that long and 60 is within the limit, so it
// stays.
TEST(FortranNames, LongArgumentsLeaveRoomForTheLocalsMadeFromThem) {
    const std::string text(60, 't');
    const std::string number(60, 'n');
    CSymbolTable table;
    auto& f = AddFunction(table, {"IText_Set",
                                  FUNC_PUREVIRTUAL,
                                  Base(VT_HRESULT),
                                  {{text, Ptr(Ptr(Base(VT_I1))), PARAMFLAG_FOUT},
                                   {number, Base(VT_I4)}}});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    // $COPY_x_PTR: ten characters more than the argument.
    EXPECT_EQ(ArgName(names, f, 1).size(), 53u);
    EXPECT_EQ(ArgName(names, f, 2), number);
}

// A name within the limit comes back unchanged. 64 characters cut to 63 keep 56, followed by "_"
// and 6 of suffix.
TEST(FortranNames, ShortenedNameKeepsShortNames) {
    EXPECT_EQ(ShortenedName("IShape_Draw", 59), "IShape_Draw");
    const std::string shortened = ShortenedName(std::string(64, 'a'), 63);
    EXPECT_EQ(shortened.size(), 63u);
    EXPECT_EQ(shortened.substr(0, 57), std::string(56, 'a') + "_");
}

// A clashing constant gets a number at the end, WIDGET_2, while a clashing field gets a "_": x and
// X are one name within the record.
TEST(FortranNames, ConstantsAndTypesOfTheSameNameWithoutCase) {
    CSymbolTable table;
    auto& a = AddCoClass(table, "Widget", "{00000000-0000-0000-0000-000000000001}");
    auto& b = AddCoClass(table, "WIDGET", "{00000000-0000-0000-0000-000000000002}");
    auto& lower = AddRecord(table, "rect", 4, {{"x", Base(VT_I4), 0}});
    auto& upper = AddRecord(table, "RECT", 4, {{"x", Base(VT_I4), 0}, {"X", Base(VT_I4), 0}});
    const CFortranNames names = CFortranNames::Assign(table, ComOptions());
    EXPECT_EQ(names.Constant(a)->name, "Widget");
    EXPECT_EQ(names.Constant(b)->name, "WIDGET_2");
    // Exactly one of the two records keeps its name; which one is left open.
    EXPECT_NE(names.Type(lower)->name == "rect", names.Type(upper)->name == "RECT");
    EXPECT_EQ(names.Field(upper, 1)->name, "X_");
}

// Names from the library with bytes that no Fortran name holds: DLL entry names, decorated
// names, UTF-8 bytes, line ends, quotes. Each becomes a name of letters, digits and "_" (the
// dialect's "$" or "U_" first) with the original kept for its comment, in both dialects.
TEST(FortranNames, LibraryNamesBecomeValidNamesWithTheOriginalKept) {
    struct Case {
        const char* library;
        const char* fortran90;
        const char* standard;
    };
    // Each unfit byte turns into one "_": the two letters in the fourth name are two UTF-8 bytes
    // each, hence four. That literal is split before "e" because the hex escape would otherwise
    // swallow it as a further digit. A first character that cannot begin a name brings in the
    // dialect's prefix: "?" is replaced by "$" or "U_", while 8Ball keeps its 8 behind "$" or "N".
    const Case cases[] = {
        {"Scale@8", "Scale_8", "Scale_8"},
        {"?Reset@@YGXH@Z", "$Reset__YGXH_Z", "U_Reset__YGXH_Z"},
        {"Version.Get", "Version_Get", "Version_Get"},
        {"Gr\xC3\xB6\xC3\x9F" "e", "Gr____e", "Gr____e"},
        {"Two\nLines", "Two_Lines", "Two_Lines"},
        {"it's \"quoted\" & !", "it_s__quoted_____", "it_s__quoted_____"},
        {"8Ball", "$8Ball", "N8Ball"},
        {"Mid$Dollar", "Mid_Dollar", "Mid_Dollar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        for (const bool standard : {false, true}) {
            NamingOptions options = ComOptions();
            if (standard)
                options.rules = f2003::StandardNameRules();
            // The table keys items by name: the routine in one table, the types in another.
            CSymbolTable routines;
            auto& routine = AddFunction(routines, {c.library, FUNC_STATIC, Base(VT_I4),
                                                   {{c.library, Base(VT_I4)}}});
            CSymbolTable types;
            auto& record = AddRecord(types, c.library, 4, {{c.library, Base(VT_I4), 0}});
            CSymbolTable enums;
            auto& colors = AddEnum(enums, "Colors", {{c.library, 0}});
            const CFortranNames routineNames = CFortranNames::Assign(routines, options);
            const CFortranNames typeNames = CFortranNames::Assign(types, options);
            const CFortranNames enumNames = CFortranNames::Assign(enums, options);
            const std::string expected = standard ? c.standard : c.fortran90;
            int item = 0;
            for (const ChosenName* chosen :
                 {routineNames.Procedure(routine), routineNames.Argument(routine, 1),
                  typeNames.Type(record), typeNames.Field(record, 0), enumNames.Member(colors, 0)}) {
                ASSERT_NE(chosen, nullptr) << "item " << item;
                // A longer name is accepted after a "_" because the same library name is used
                // twice on purpose, for instance by the routine and its argument, and one of them
                // may have to give way.
                EXPECT_TRUE(chosen->name == expected || chosen->name.starts_with(expected + "_"))
                    << "item " << item << ": " << chosen->name << (standard ? " (standard)" : "");
                // The original must be the exact bytes of the library, line end and all; making it
                // fit for a comment is left to the code that writes the comment.
                EXPECT_EQ(chosen->original, c.library) << "item " << item;
                ++item;
            }
        }
    }
}

// The names the support modules declare public, read from their sources: none of them may be
// declared again by a module of the standard dialect that USEs them.
std::set<std::string> PublicNamesOf(const std::string& source) {
    // Takes a line only if it begins with PUBLIC, in capitals, and "::" follows; "PUBLIC :: A, B"
    // gives A and B. The list must end on that line, since each line is read by itself. A source
    // that cannot be opened gives an empty set, which the caller has to check.
    std::ifstream in(source);
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 6, "PUBLIC") != 0)
            continue;
        const std::size_t colons = line.find("::", start);
        if (colons == std::string::npos)
            continue;
        const std::string list = line.substr(colons + 2);
        std::string name;
        // The added comma ends the last name, which would otherwise never be stored.
        for (const char c : list + ",") {
            if (c == ',') {
                if (!name.empty())
                    names.insert(name);
                name.clear();
            } else if (c != ' ' && c != '\t') {
                name += c;
            }
        }
    }
    return names;
}

TEST(FortranNames, StandardDialectReservesEveryPublicNameOfTheSupportModules) {
    const NameRules rules = f2003::StandardNameRules();
    const std::pair<const char*, const std::vector<std::string>*> modules[] = {
        {"kfwinty.f90", &rules.windowsTypesNames},
        {"kfcom.f90", &rules.comNames},
        {"kfauto.f90", &rules.automationNames}};
    for (const auto& [file, reserved] : modules) {
        SCOPED_TRACE(file);
        const std::set<std::string> publicNames =
            PublicNamesOf(std::string(TARVIK_SOURCE_DIR) + "/runtime/" + file);
        // Catches a wrong path or a source without PUBLIC lists, which would otherwise be compared
        // as an empty set.
        ASSERT_FALSE(publicNames.empty());
        // Equality works in both directions: a public name missing from the reserved list fails,
        // and so does a reserved name that the module does not declare public.
        EXPECT_EQ(std::set<std::string>(reserved->begin(), reserved->end()), publicNames);
    }
    // An enumeration member named like one of them is renamed.
    CSymbolTable table;
    auto& codes = AddEnum(table, "Codes", {{"cp_utf8", 1}, {"ComInitialize", 2}});
    NamingOptions options = ComOptions();
    options.rules = rules;
    const CFortranNames names = CFortranNames::Assign(table, options);
    EXPECT_NE(names.Member(codes, 0)->name, "cp_utf8");
    EXPECT_NE(names.Member(codes, 1)->name, "ComInitialize");
}

// A base of the table's own interfaces.
CSymbolTableInterface& AddDerived(CSymbolTable& table, const std::string& name,
                                  const std::string& guid, const std::string& base) {
    // base is the text of an IID and need not belong to any interface in the table; the test below
    // uses that for open ends and for a cycle.
    auto& iface = AddInterface(table, name, guid);
    iface.m_baseIids = {test::GuidFromText(base)};
    iface.m_baseCount = 1;
    return iface;
}

CSymbolTableFunction& AddMethod(CSymbolTable& table, const std::string& procName,
                                const CSymbolTableInterface& iface) {
    // The method is tied to its interface by IID alone, the same key by which a derived interface
    // names its base.
    auto& method = AddFunction(table, {procName, FUNC_PUREVIRTUAL});
    method.m_interfaceIid = iface.m_iid;
    return method;
}

// Each inherited name with the base method's own name.
std::vector<std::string> Inherited(const CFortranNames& names) {
    // Written as "new => old", in the order InheritedNames gives, so that the expected list checks
    // the order as well.
    std::vector<std::string> shown;
    for (const auto& [method, name] : names.InheritedNames())
        shown.push_back(name.name + " => " + ProcName(names, *method));
    return shown;
}

TEST(FortranNames, InheritedMethodsNamedAfterEachDerivedInterface) {
    // No interface of the table has this IID, so IStore is the end of its chain and inherits
    // nothing.
    constexpr char kUnknown[] = "{00000000-0000-0000-C000-000000000046}";
    CSymbolTable table;
    auto& store = AddDerived(table, "IStore", "{00000000-0000-0000-0000-000000000001}", kUnknown);
    auto& store2 =
        AddDerived(table, "IStore2", "{00000000-0000-0000-0000-000000000002}", GuidKey(store.m_iid));
    AddDerived(table, "IStore3", "{00000000-0000-0000-0000-000000000003}", GuidKey(store2.m_iid));
    // A cycle of bases, which a damaged library can hold, and a base the table lacks.
    auto& ping = AddDerived(table, "IPing", "{00000000-0000-0000-0000-000000000004}",
                            "{00000000-0000-0000-0000-000000000005}");
    auto& pong = AddDerived(table, "IPong", "{00000000-0000-0000-0000-000000000005}",
                            GuidKey(ping.m_iid));
    AddDerived(table, "IOrphan", "{00000000-0000-0000-0000-000000000006}",
               "{00000000-0000-0000-0000-000000000007}");
    AddMethod(table, "IStore_Open", store);
    AddMethod(table, "IStore_GetCount", store);
    AddMethod(table, "IStore2_GetCount", store2);
    AddMethod(table, "IPing_Ping", ping);
    AddMethod(table, "IPong_Pong", pong);
    NamingOptions options = ComOptions();
    EXPECT_TRUE(CFortranNames::Assign(table, options).InheritedNames().empty());
    options.inheritedNames = true;
    // IStore2 declares GetCount itself, so the one it inherits becomes IStore2_GetCount_2. IStore3
    // declares none: IStore2's comes first and gets IStore3_GetCount, IStore's gets the _2. Open
    // was added before GetCount but is listed after it. In the cycle each interface inherits the
    // other's method once and not its own. IOrphan gives no entry.
    const CFortranNames names = CFortranNames::Assign(table, options);
    // Nearest base first; a name the interface declares itself keeps it.
    const std::vector<std::string> expected = {
        "IStore2_GetCount_2 => IStore_GetCount", "IStore2_Open => IStore_Open",
        "IStore3_GetCount => IStore2_GetCount", "IStore3_GetCount_2 => IStore_GetCount",
        "IStore3_Open => IStore_Open",           "IPing_Pong => IPong_Pong",
        "IPong_Ping => IPing_Ping"};
    EXPECT_EQ(Inherited(names), expected);
}

} // namespace

namespace {

// The table a library gives when all its components are read, and when only the second
// interface and the second enumeration are: IA's B_Draw and IA_B's Draw both make IA_B_Draw
// (the reader numbers the second IA_B_Draw1), and RED of Shade clashes with Red of Colors.
void AddSelection(CSymbolTable& table, bool whole) {
    if (whole) {
        auto& first = AddFunction(table, {"IA_B_Draw", FUNC_PUREVIRTUAL, Base(VT_HRESULT),
                                          {{"x", Base(VT_I4)}}});
        first.m_names[0] = Bstr("B_Draw");
        AddEnum(table, "Colors", {{"Red", 1}});
    }
    auto& second = AddFunction(table, {whole ? "IA_B_Draw1" : "IA_B_Draw", FUNC_PUREVIRTUAL,
                                       Base(VT_HRESULT), {{"y", Base(VT_I4)}}});
    // Name 0 is the method's own name, which the procedure name alone does not reveal: IA_B_Draw
    // can be split in two ways.
    second.m_names[0] = Bstr("Draw");
    // Records that the 1 in IA_B_Draw1 comes from the reader's numbering and is no part of the
    // name; 0 stands for a key without a number.
    second.m_keyNumber = whole ? 1 : 0;
    AddEnum(table, "Shade", {{"RED", 2}});
}

} // namespace

// A module of a selection of components names each item as the whole library's module does.
TEST(FortranNames, NamesDoNotDependOnTheSelection) {
    CSymbolTable whole;
    AddSelection(whole, true);
    CSymbolTable selection;
    AddSelection(selection, false);
    NamingOptions options = ComOptions();
    options.rules = f2003::StandardNameRules();
    // wholeNames is the reference, alone names the selection with nothing else known, and kept
    // names the selection with the whole table at hand. Each result is asked only about nodes of
    // the table whose items it names.
    const CFortranNames wholeNames = CFortranNames::Assign(whole, options);
    const CFortranNames alone = CFortranNames::Assign(selection, options);
    const CFortranNames kept = CFortranNames::Assign(selection, whole, options);

    const auto function = [](const CSymbolTable& t, const char* key) {
        return t.Lookup(key)->As<CSymbolTableFunction>();
    };
    // The same method has different keys: IA_B_Draw in the selection is IA_B_Draw1 in the whole
    // library, where IA_B_Draw is another interface's method. A match by key would pick up the
    // wrong name.
    const auto* draw = function(selection, "IA_B_Draw");
    const auto* wholeDraw = function(whole, "IA_B_Draw1");
    // Alone, the selection would name its items otherwise.
    EXPECT_NE(alone.Procedure(*draw)->name, wholeNames.Procedure(*wholeDraw)->name);
    EXPECT_EQ(kept.Procedure(*draw)->name, wholeNames.Procedure(*wholeDraw)->name);
    EXPECT_EQ(kept.Argument(*draw, 1)->name, "y");

    const auto* shade = selection.Lookup("Shade")->As<CSymbolTableEnum>();
    const auto* wholeShade = whole.Lookup("Shade")->As<CSymbolTableEnum>();
    // Red of Colors is absent from the selection, so alone RED stands; kept qualifies it all the
    // same, because the whole library's module has to.
    EXPECT_EQ(alone.Member(*shade, 0)->name, "RED");
    EXPECT_EQ(kept.Member(*shade, 0)->name, wholeNames.Member(*wholeShade, 0)->name);
    EXPECT_EQ(kept.Member(*shade, 0)->name, "Shade_RED");
}

// The standard dialect's module layout: each distinct procedure written once and renamed in
// the module the user names, the procedures in group modules of whole interfaces within the
// group limit, and the rule that names the modules.
#include "generator/f2003/fortran2003_generator.h"
#include "generator/f2003/names.h"
#include "generator/tests/table_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace tarvik;
using namespace gentest;

namespace {

std::string Generated(CSymbolTable& table, CFortran2003Generator& gen) {
    std::string text;
    gen.SetFixedDate(true);
    gen.SetSysKind(SYS_WIN64);
    gen.SetOutput(&AppendSink, &text);
    EXPECT_EQ(gen.GenerateModule("LIB", "lib", "", table, 1), 1) << text;
    return text;
}

// The lines that begin (after their indentation) with lead.
std::size_t Count(const std::string& text, const std::string& lead) {
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.substr(std::min(line.find_first_not_of(' '), line.size())).starts_with(lead);
    return count;
}

// The text with each continued statement on one line.
std::string Joined(std::string text) {
    for (std::size_t at = text.find("&\n"); at != std::string::npos; at = text.find("&\n", at)) {
        const std::size_t next = text.find_first_not_of(' ', at + 2);
        text.erase(at, next - at);
        text.insert(at, " ");
    }
    return text;
}

const std::string kProcedureStart = "SUBROUTINE ";

// The key is the wrapper's whole text but its name: what a caller sees (the arguments'
// names, types and optionality) and what the call does (dispatch id, invoke kind).
// A property get of one Automation member, under an interface of the given name.
Function Member(const std::string& iface, const std::string& member, MEMBERID memid = 7) {
    Function get;
    get.procName = iface + "_Get" + member;
    get.member = member;
    get.kind = FUNC_DISPATCH;
    get.invkind = INVOKE_PROPERTYGET;
    get.memid = memid;
    get.result = Base(VT_I4);
    get.params = {{"index", Base(VT_I4)}};
    return get;
}

struct SharingCase {
    const char* what;
    Function second;
    std::size_t procedures;
};

TEST(ModuleGroups, TheSameMemberUnderTwoInterfacesIsWrittenOnceAndRenamed) {
    Function renamedArgument = Member("IB", "Size");
    renamedArgument.params[0].name = "position";
    Function retyped = Member("IB", "Size");
    retyped.params[0].type = Base(VT_R8);
    Function put = Member("IB", "Size");
    put.invkind = INVOKE_PROPERTYPUT;
    put.result = Base(VT_VOID);
    const SharingCase cases[] = {
        {"the same member", Member("IB", "Size"), 1},
        {"another dispatch id", Member("IB", "Size", 8), 2},
        {"another argument name", renamedArgument, 2},
        {"another argument type", retyped, 2},
        {"another invoke kind", put, 2},
    };
    for (const SharingCase& c : cases) {
        CSymbolTable table;
        AddFunction(table, Member("IA", "Size"));
        AddFunction(table, c.second);
        CFortran2003Generator gen;
        const std::string text = Generated(table, gen);
        EXPECT_EQ(Count(text, kProcedureStart), c.procedures) << c.what << "\n" << text;
        const bool shared = c.procedures == 1;
        EXPECT_EQ(text.find("USE LIB_G01, ONLY: IA_GetSize, IB_GetSize => IA_GetSize\n") !=
                      std::string::npos,
                  shared)
            << c.what << "\n" << text;
    }
}

// The character that stands for a procedure's name while its text is compared: a library
// name that holds it keeps it, and its procedures are written as they are.
TEST(ModuleGroups, ANameHoldingThePlaceholderIsWrittenAsItIs) {
    CSymbolTable table;
    AddFunction(table, Member("IA", std::string("Si\x01ze")));
    AddFunction(table, Member("IB", std::string("Si\x01ze")));
    CFortran2003Generator gen;
    const std::string text = Generated(table, gen);
    EXPECT_EQ(Count(text, kProcedureStart), 2u) << text;
    // The member's name keeps its byte, which a character constant spells as CHAR(1).
    EXPECT_EQ(Count(text, "CALL AUTOAddArg(ARGS_, \"Si\" // CHAR(1) // \"ze\""), 2u) << text;
}

TEST(ModuleGroups, AbstractInterfacesOfOneSignatureAreWrittenOnce) {
    CSymbolTable table;
    Function method;
    method.procName = "IA_Go";
    method.params = {{"value", Base(VT_I4)}};
    AddFunction(table, method);
    method.procName = "IB_Go"; // another slot: its own wrapper, the same interface
    method.oVft = 8;
    AddFunction(table, method);
    CFortran2003Generator gen;
    const std::string text = Generated(table, gen);
    EXPECT_EQ(Count(text, "ABSTRACT INTERFACE"), 1u) << text;
    EXPECT_EQ(Count(text, "FUNCTION IA_Go(") + Count(text, "FUNCTION IB_Go("), 2u) << text;
    // The written name stays known beside its rename.
    EXPECT_NE(text.find("USE LIB_D, ONLY: IA_Go_, IB_Go_ => IA_Go_\n"), std::string::npos) << text;
}

// The group modules' procedures, as their PUBLIC statements list them.
std::vector<std::vector<std::string>> GroupsOf(const std::string& text) {
    std::vector<std::vector<std::string>> groups;
    std::istringstream lines(Joined(text));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("MODULE LIB_G"))
            groups.emplace_back();
        const std::string lead = "    PUBLIC :: ";
        if (groups.empty() || !line.starts_with(lead))
            continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream items(line.substr(lead.size()));
        for (std::string name; items >> name;)
            groups.back().push_back(name);
    }
    return groups;
}

TEST(ModuleGroups, ProceduresFallIntoGroupsOfWholeInterfacesWithinTheLimit) {
    struct Shape {
        const char* what;
        int interfaces;
        int members;
    };
    const Shape shapes[] = {
        {"a few members", 2, 3},
        {"many interfaces", 45, 100},
        {"one interface over the limit", 1, 2500},
    };
    for (const Shape& shape : shapes) {
        CSymbolTable table;
        for (int i = 0; i < shape.interfaces; ++i) {
            for (int m = 0; m < shape.members; ++m)
                AddFunction(table, Member("I" + std::to_string(1000 + i),
                                          "M" + std::to_string(10000 + m), i * 10000 + m));
        }
        CFortran2003Generator gen;
        const std::string text = Generated(table, gen);
        const std::vector<std::vector<std::string>> groups = GroupsOf(text);
        const std::size_t total = static_cast<std::size_t>(shape.interfaces * shape.members);
        std::size_t listed = 0;
        for (const std::vector<std::string>& group : groups) {
            listed += group.size();
            EXPECT_LE(group.size(), CFortran2003Generator::kGroupLimit) << shape.what;
            // A group begins with an interface's first member unless one interface is over
            // the limit by itself.
            if (shape.members <= static_cast<int>(CFortran2003Generator::kGroupLimit)) {
                EXPECT_TRUE(group.front().ends_with("_GetM10000")) << shape.what << group.front();
            }
        }
        EXPECT_EQ(listed, total) << shape.what;
        const std::size_t least = total <= CFortran2003Generator::kGroupLeast ? 1 : 2;
        EXPECT_GE(groups.size(), least) << shape.what;
        EXPECT_LE(groups.size(), CFortran2003Generator::kGroupsAimed + 1) << shape.what;
        // The order to compile them: the declarations, the groups, the module itself.
        ASSERT_EQ(gen.ModuleOrder().size(), groups.size() + 2) << shape.what;
        EXPECT_EQ(gen.ModuleOrder().front(), "LIB_D");
        EXPECT_EQ(gen.ModuleOrder()[1], "LIB_G01");
        EXPECT_EQ(gen.ModuleOrder().back(), "LIB");
    }
}

TEST(ModuleGroups, ModuleNamesFollowOneRuleWithinTheNameLimit) {
    EXPECT_EQ(f2003::DeclarationsModuleName("LIB"), "LIB_D");
    EXPECT_EQ(f2003::GroupModuleName("LIB", 1), "LIB_G01");
    EXPECT_EQ(f2003::GroupModuleName("LIB", 12), "LIB_G12");
    EXPECT_EQ(f2003::GroupModuleName("LIB", 123), "LIB_G123");
    const std::string longName(62, 'A');
    const std::string otherLong = std::string(61, 'A') + "B";
    const std::vector<std::string> names = {
        f2003::DeclarationsModuleName(longName), f2003::GroupModuleName(longName, 1),
        f2003::GroupModuleName(longName, 2), f2003::DeclarationsModuleName(otherLong),
        f2003::GroupModuleName(otherLong, 1)};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_LE(names[i].size(), f2003::kMaxNameLength) << names[i];
        for (std::size_t j = i + 1; j < names.size(); ++j)
            EXPECT_NE(names[i], names[j]);
    }
}

TEST(ModuleGroups, NoLibraryNameTakesAModuleName) {
    CSymbolTable table;
    MEMBERID memid = 1;
    for (const char* name : {"LIB_D", "lib_g01", "LIB_G02", "LIB_TYPES"}) {
        Function named = Member("Q", "X", memid++);
        named.procName = name;
        AddFunction(table, named);
    }
    CFortran2003Generator gen;
    const std::string text = Generated(table, gen);
    for (const char* taken : {"LIB_D", "LIB_G01", "LIB_G02", "LIB_TYPES"})
        EXPECT_EQ(Count(text, std::string("SUBROUTINE ") + taken + "("), 0u) << taken << "\n"
                                                                               << text;
}

} // namespace

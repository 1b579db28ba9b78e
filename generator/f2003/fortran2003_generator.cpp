/*
 * Writes a library's Fortran 2003 bindings as a set of modules: one for the records, one for the
 * declarations, several holding the procedures, and a top module that USEs the rest.
 * GenerateModule resets the per-module state and assigns the names, then WriteModuleText runs the
 * walk, whose callbacks arrive at CSections. Interfaces are printed during the walk, while
 * procedures are only captured as text, with a placeholder for their own names, so that equal
 * texts are stored once. After the walk the stored procedures are divided into groups and written,
 * and the top module gives back each further name by a USE rename. The order matters: the lists of
 * distinct texts, entries and renames must be complete before the groups and the top module are
 * written.
 */
#include "generator/f2003/fortran2003_generator.h"

#include "generator/f2003/c_types.h"
#include "generator/f2003/names.h"
#include "generator/f2003/procedures.h"
#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "symtab/type_desc.h"
#include "typemap/fortran_type.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

constexpr char kWindowsTypes[] = "KFWINTY";
constexpr char kCom[] = "KFCOM";
constexpr char kAutomation[] = "KFAUTO";

// Whether a record declares a field with a type of the support library: VARIANT, GUID, or
// DECIMAL (directly or in a fixed-size array).
bool NeedsWindowsTypes(const std::vector<const CSymbolTableRecord*>& records) {
    // The shared check comes first; the loop below adds DECIMAL, which the dialect also takes from
    // the support library.
    if (RecordsNeedWindowsTypes(records))
        return true;
    for (const CSymbolTableRecord* record : records) {
        for (UINT i = 0; i < record->m_fieldCount; ++i) {
            const TYPEDESC* type = &record->m_fields[i].elemdescVar.tdesc;
            // Each turn peels one array level, so an array of arrays of DECIMAL is still found. An
            // array without a description ends the descent and counts as no match.
            while (BaseVt(*type) == VT_CARRAY && type->lpadesc)
                type = &type->lpadesc->tdescElem;
            if (BaseVt(*type) == VT_DECIMAL)
                return true;
        }
    }
    return false;
}

// The registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} cut into the GUID's parts.
struct GuidParts {
    std::string data1, data2, data3;
    std::string bytes[8];
};

// The registry form has 38 characters, so the buffer of 39 leaves room for the terminating null.
// For {00020400-0000-0000-C000-000000000046} data1 is "00020400", the first byte "C0" and the last
// "46".
GuidParts PartsOf(const GUID& guid) {
    OLECHAR wide[39] = {};
    StringFromGUID2(guid, wide, 39);
    const std::string form = ToAnsi(wide);
    // substr throws when its start lies beyond the end, so a position outside the text gives an
    // empty part instead.
    const auto part = [&form](std::size_t at, std::size_t length) {
        return at < form.size() ? form.substr(at, length) : std::string();
    };
    GuidParts parts{part(1, 8), part(10, 4), part(15, 4), {}};
    // Positions of the byte pairs in the braced form. The step from 22 to 25 passes over the dash
    // at 24; the other pairs follow one another directly.
    static constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
        parts.bytes[i] = part(kByteAt[i], 2);
    return parts;
}

// The declaration of a field that holds a union by value, as the union's bytes; empty for
// any other field.
std::string UnionBytes(const CSymbolTableRecord& record, UINT field) {
    // m_fieldUnions may be shorter than the field list, so the index is checked before it is used.
    // A field whose type did resolve takes the ordinary path in WriteDerivedType, which an empty
    // result selects.
    if (field >= record.m_fieldUnions.size() ||
        record.m_fields[field].elemdescVar.tdesc.vt != kUnresolvedVt)
        return {};
    return f2003::UnionStorageText(record.m_fieldUnions[field]);
}

constexpr char kCyclicNote[] =
    ": its type leads back to itself (a record that holds itself, or an alias cycle); left out";

// A hexadecimal literal has no kind of its own in Fortran, so INT gives it one: "C0" becomes
// INT(Z'C0', C_INT8_T).
std::string ByteConstant(const std::string& digits) {
    return "INT(Z'" + digits + "', C_INT8_T)";
}

// The interface part of a function's key (up to its last "_"), which its members share.
OleStringView FamilyOf(const CSymbolTableFunction& function) {
    // The result is a view into the function's own key, valid only as long as that key is.
    // "IShape_Get_Area" gives "IShape_Get"; a null key or one without "_" gives an empty view.
    const BSTR key = function.m_procName.Get();
    const OleStringView name = key ? OleStringView(key) : OleStringView();
    const std::size_t cut = name.rfind(OLECHAR('_'));
    return name.substr(0, cut == OleStringView::npos ? 0 : cut);
}

// Whether a name of the library's function holds the character that stands for a procedure's
// own name in a captured text: such a function's text is written as it is.
bool NamesHold(const CSymbolTableFunction& function, char placeholder) {
    for (const UniqueBstr& name : function.m_names) {
        if (const BSTR text = name.Get(); text && OleStringView(text).find(OLECHAR(placeholder)) !=
                                                      OleStringView::npos)
            return true;
    }
    return false;
}

// How many group modules at most a table of so many procedures gets.
std::size_t GroupsAtMost(std::size_t procedures, std::size_t aimed, std::size_t limit) {
    // An upper bound on what GroupProcedures returns, needed before the procedures are known. Each
    // group but the last holds at least the aimed share, or the limit if that is smaller. With 8
    // aimed and a limit of 100, 1000 procedures give max(9, 12) = 12.
    return std::max(aimed + 1, procedures / limit + 2);
}

// Names per statement of a long list: a statement's continuation lines are limited.
constexpr std::size_t kNamesPerStatement = 24;

} // namespace

std::string Fortran2003HeaderLines(HeaderSubject subject, std::string_view source) {
    // A line end in the source's name would end the comment.
    return HeaderLead(subject) + CommentText(std::string(source)) +
           "\n! Standard Fortran 2003 (ISO_C_BINDING) over the support modules KFWINTY, KFCOM "
           "and KFAUTO\n";
}

// The main module's sections, each through the printer at the module's indentation.
class CFortran2003Generator::CSections final : public CModuleSections {
public:
    // Holds only a reference: the object lives on the stack of WriteModuleText for the length of
    // one walk, and what it collects goes into the generator.
    explicit CSections(CFortran2003Generator& generator) : m_generator(generator) {}

    void ClsidHeading() override { Heading("CLSIDs"); }
    // Both the chosen name and the library's raw name are handed on, since WriteGuidConstant falls
    // back to the raw one when no name was chosen.
    void Clsid(CSymbolTableCoClass& coclass) override {
        m_generator.WriteGuidConstant("CLSID_", coclass.m_clsid, Constant(coclass),
                                      coclass.m_name.Get());
    }
    void IidHeading() override { Heading("IIDs"); }
    void Iid(CSymbolTableInterface& iface) override {
        m_generator.WriteGuidConstant("IID_", iface.m_iid, Constant(iface), iface.m_name.Get());
    }
    void EnumsHeading() override { Heading("Enums"); }
    void Enum(CSymbolTableEnum& enumeration) override { m_generator.WriteEnum(enumeration); }
    void InterfacesHeading() override { Heading("Interfaces"); }
    void Interface(CSymbolTableFunction& function) override {
        // Only a table method's interface can be shared between methods. If a name of the function
        // contains the placeholder character, Replay would replace it there too, so such an
        // interface is written directly.
        if (IsTableMethod(function) && !NamesHold(function, kPlaceholder))
            m_generator.WriteSharedInterface(function);
        else
            f2003::WriteInterface(m_generator, function);
    }
    // The procedures are captured here and written in their groups after the declarations.
    void ModuleProceduresHeading() override {}
    // Nothing is printed here: the text goes into m_distinct and the name into m_entries, to be
    // written by WriteGroup and WriteTopModule.
    void ModuleProcedure(CSymbolTableFunction& function) override {
        m_generator.CaptureProcedure(function);
    }
    void LeftOut(CSymbolTableFunction& function) override {
        m_generator.Out().Comment(CommentText(ToAnsi(function.m_procName.Get())) + kCyclicNote);
    }
    void NoInterfaces() override {
        m_generator.Out().Comment("No interfaces of the type requested were found");
    }

private:
    void Heading(std::string_view text) {
        m_generator.Out().Blank();
        m_generator.Out().Comment(text);
    }
    // Null when no names have been assigned; callers must accept that and use the library's name.
    const ChosenName* Constant(const CSymbolTableNode& node) const {
        return m_generator.m_names ? m_generator.m_names->Constant(node) : nullptr;
    }

    CFortran2003Generator& m_generator;
};

// Runs in a fixed order: find the support modules, reserve and assign names, clear what the
// previous module left, then write. Returns 1 when the whole text was written and 0 when a
// GenerationError stopped the writing.
int CFortran2003Generator::GenerateModule(const std::string& moduleName,
                                          const std::string& fileBaseName,
                                          const std::string& headerText, CSymbolTable& table,
                                          BOOL generateProcedures) {
    m_generateProcedures = generateProcedures != 0;
    // This decides which USE lines the declarations module gets, so the loop below must finish
    // correcting it before it is copied for the naming.
    m_supportUses = NeededSupportModules(table, m_generateProcedures);
    // A routine looked up at run time is found through KFCOM.
    for (const CSymbolTableNode* node : table.NodesOf(SymbolKind::Function))
        m_supportUses.com = m_supportUses.com ||
                            f2003::ReachedAtRunTime(*static_cast<const CSymbolTableFunction*>(node));
    // A selection of a library's components keeps the names of the whole library's module,
    // which the support modules that module USEs bound.
    SupportUses namingUses = m_supportUses;
    // Only the copy used for naming is widened. If the whole library needs KFAUTO and the
    // selection does not, the names of KFAUTO are still avoided, but no USE line for it is
    // written.
    if (m_wholeLibrary) {
        const SupportUses whole = NeededSupportModules(*m_wholeLibrary, m_generateProcedures);
        namingUses.windowsTypes = namingUses.windowsTypes || whole.windowsTypes;
        namingUses.automation = namingUses.automation || whole.automation;
        namingUses.com = namingUses.com || whole.com;
    }
    NamingOptions naming =
        ModuleNamingOptions(namingUses, m_generateProcedures, f2003::StandardNameRules());
    // The modules written beside the main one are names of every scope that USEs them.
    const std::string name = FortranModuleName(moduleName);
    naming.reservedNames.push_back(name + "_TYPES");
    naming.reservedNames.push_back(f2003::DeclarationsModuleName(name));
    // Every function, at most, is a procedure.
    const std::size_t functions = table.SortedByKey(SymbolKind::Function).size();
    // The real number of groups is known only after the walk, while names must be fixed before it.
    // So the names of as many groups as there could be are reserved, and some may stay unused.
    const std::size_t groups = GroupsAtMost(functions, kGroupsAimed, kGroupLimit);
    for (std::size_t group = 1; group <= groups; ++group)
        naming.reservedNames.push_back(f2003::GroupModuleName(name, group));
    // Asks for the names that derived interfaces give to inherited methods; WriteTopModule turns
    // them into renames.
    naming.inheritedNames = true;
    m_names = std::make_unique<CFortranNames>(
        m_wholeLibrary ? CFortranNames::Assign(table, *m_wholeLibrary, naming)
                       : CFortranNames::Assign(table, naming));
    m_distinctByText.reserve(functions);
    m_sharedInterface.reserve(functions);
    m_entries.reserve(functions);
    // A generator may be run again for another table. The maps below are keyed by function
    // addresses or hold indices into the lists cleared with them, so keeping any one of them would
    // tie a new function to an old text.
    m_placeholderFor = m_interfacePlaceholderFor = nullptr;
    m_interfaces.clear();
    m_interfaceByText.clear();
    m_sharedInterface.clear();
    m_interfaceRenames.clear();
    m_distinctByText.clear();
    m_distinct.clear();
    m_entries.clear();
    m_distinctOf.clear();
    m_lastFamily = {};
    m_moduleOrder.clear();
    m_errorNoted = false;
    m_printer = std::make_unique<CPrinter>(GetSink(), GetSinkContext());
    return WriteModuleText(moduleName, fileBaseName, headerText, table);
}

// Modules are written in the order in which they depend on one another: records, declarations,
// groups, top module. Without a startPart callback they all follow one another in a single output;
// with it the records share the declarations' part, and each group and the top module get a part
// of their own.
int CFortran2003Generator::WriteModuleText(const std::string& moduleName,
                                           const std::string& fileBaseName,
                                           const std::string& headerText,
                                           const CSymbolTable& table) {
    try {
        const std::string name = FortranModuleName(moduleName);
        const std::string declarations = f2003::DeclarationsModuleName(name);
        StartPart(declarations, false);
        // In a split output this part is named after the declarations module; in a single output
        // it is the whole file and keeps the caller's name.
        WriteFileHeader(m_parts.startPart ? declarations : fileBaseName, headerText);
        const std::string typesModuleName = name + "_TYPES";
        const bool types = !RecordsInDefinitionOrder(table).empty();
        // Kept for WriteOrderNote, which has to pass over the records' module because it has no
        // file of its own.
        m_typesWritten = types;
        if (types) {
            WriteDerivedTypes(table, typesModuleName);
            m_moduleOrder.push_back(typesModuleName);
        }

        // An empty second argument writes no USE line, so a library without records does not refer
        // to a module that was never written.
        WriteModuleStart(declarations, types ? typesModuleName : std::string());
        {
            const CPrinter::Block module = Out().Indent();
            // Fortran requires every USE to come before IMPLICIT NONE, so the support modules are
            // named here, ahead of the walk's first declaration.
            if (m_supportUses.windowsTypes)
                Out().Line(std::string("USE ") + kWindowsTypes);
            if (m_supportUses.automation)
                Out().Line(std::string("USE ") + kAutomation);
            if (m_supportUses.com)
                Out().Line(std::string("USE ") + kCom);
            Out().Line("IMPLICIT NONE");
            Out().Blank();
            CSections sections(*this);
            // Does two jobs at once: declarations are printed into this module, and procedures are
            // captured. ReachedAtRunTime is passed on to the walk, the same test that made KFCOM
            // needed in GenerateModule.
            WalkMainModule(table, m_generateProcedures, sections, &f2003::ReachedAtRunTime);
        }
        WriteEndModule();
        m_moduleOrder.push_back(declarations);
        // Must come after the walk, as it reads m_entries and m_distinct. With no procedures
        // captured the list is empty and no group module is written.
        const std::vector<std::vector<std::size_t>> groups = GroupProcedures();
        std::vector<std::string> groupNames;
        // Maps each distinct procedure to its group, for the renames in the top module. Each
        // distinct procedure has at least one entry, so GroupProcedures places it and its slot is
        // filled below.
        std::vector<std::size_t> groupOf(m_distinct.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // Groups are numbered from 1, matching the names reserved in GenerateModule.
            groupNames.push_back(f2003::GroupModuleName(name, g + 1));
            for (const std::size_t d : groups[g])
                groupOf[d] = g;
            StartPart(groupNames.back(), false);
            if (m_parts.startPart)
                WriteFileHeader(groupNames.back(), headerText);
            WriteGroup(groupNames.back(), declarations, groups[g]);
            m_moduleOrder.push_back(groupNames.back());
        }
        // Added before the order note is written, since WriteOrderNote takes the last element to
        // be the top module itself.
        m_moduleOrder.push_back(name);
        if (m_parts.startPart) {
            StartPart(name, true);
            WriteFileHeader(fileBaseName, headerText);
            WriteOrderNote(fileBaseName);
        }
        WriteTopModule(name, declarations, groupNames, groupOf);
    } catch (const GenerationError&) {
        // Where the first failure stopped the pass: the note ends the file, and the module
        // open at that moment is left without its END MODULE.
        WriteErrorNote();
        return 0;
    }
    return 1;
}

void CFortran2003Generator::WriteFileHeader(const std::string& fileBaseName,
                                            const std::string& headerText) {
    // A file name can hold line ends; in a comment they would end it.
    Out().Comment(CommentText(fileBaseName) + ".f90");
    Out().Blank();
    Out().Text(headerText);
    Out().Comment("Generated by the Fortran Tarvik on " + DateText());
}

void CFortran2003Generator::StartPart(const std::string& module, bool main) {
    if (!m_parts.startPart)
        return;
    // A refusal by the callback is raised as a GenerationError, which WriteModuleText turns into
    // the note and the result 0.
    if (!m_parts.startPart(module, main))
        throw GenerationError(kTemplateSinkFailed);
    // The sink is read after the callback, so that one it has just set is used. The old printer is
    // destroyed here, so call this only between modules, with no indentation block or capture
    // open.
    m_printer = std::make_unique<CPrinter>(GetSink(), GetSinkContext());
}

// The files in the order to compile them: the declarations, the groups (each only after the
// declarations, beside one another), this one; a script reads the line after the colon.
void CFortran2003Generator::WriteOrderNote(const std::string& fileBaseName) {
    // For records, declarations, two groups and the top module, the loop starts at 1 and stops
    // before the last element, naming the declarations and both groups. The top module is then
    // added under its file name, which can differ from its module name.
    std::string files;
    // The records' module shares the declarations' file.
    for (std::size_t i = m_typesWritten ? 1 : 0; i + 1 < m_moduleOrder.size(); ++i)
        files += CommentText(m_moduleOrder[i]) + m_parts.extension + " ";
    files += CommentText(fileBaseName) + m_parts.extension;
    Out().Comment("Compile order (the _G files after the _D file, in any order or at once): " +
                  files);
}

// Leaves IMPLICIT NONE to the caller, because more USE lines may follow. The indentation ends on
// return, so callers open their own block for the body.
void CFortran2003Generator::WriteModuleStart(const std::string& name, const std::string& use) {
    Out().Blank();
    Out().Line("MODULE " + name);
    const CPrinter::Block module = Out().Indent();
    Out().Line("USE, INTRINSIC :: ISO_C_BINDING");
    if (!use.empty())
        Out().Line("USE " + use);
}

void CFortran2003Generator::WriteEndModule() {
    Out().Line("END MODULE");
}

void CFortran2003Generator::WriteErrorNote() {
    // One note per module at most; GenerateModule clears the flag. It is set before writing, so a
    // note that fails halfway is not begun again.
    if (m_errorNoted)
        return;
    m_errorNoted = true;
    try {
        Out().Blank();
        Out().Comment("NOTE: Unexpected error occurred during module generation.");
        Out().Comment("Submit a problem report.");
    } catch (...) {
        // The note is the last trace of a failure; a failure to write it has nowhere to go.
    }
}

void CFortran2003Generator::WriteRenamedNote(const ChosenName* chosen) {
    // Accepts null, so callers can pass a lookup's result unchecked; nothing is written for a name
    // that was kept as it was.
    if (chosen && chosen->Renamed())
        Out().Comment("Original name: " + CommentText(chosen->original));
}

void CFortran2003Generator::WriteDerivedTypes(const CSymbolTable& table,
                                              const std::string& typesModuleName) {
    // Definition order matters: a record held by value must be defined before the record that
    // holds it.
    const std::vector<const CSymbolTableRecord*> records = RecordsInDefinitionOrder(table);
    WriteModuleStart(typesModuleName, NeedsWindowsTypes(records) ? kWindowsTypes : "");
    {
        const CPrinter::Block module = Out().Indent();
        Out().Line("IMPLICIT NONE");
        Out().Blank();
        for (const CSymbolTableRecord* record : records)
            WriteDerivedType(*record);
    }
    WriteEndModule();
}

// Fields are written in the library's order, on which the C layout depends. Each takes one of four
// forms: a note for a cyclic type, raw bytes for a union, an integer for an address, or the mapped
// C type.
void CFortran2003Generator::WriteDerivedType(const CSymbolTableRecord& record) {
    const std::string typeName = RecordName(record);
    WriteRenamedNote(m_names ? m_names->Type(record) : nullptr);
    Out().Blank();
    Out().Line("TYPE, BIND(C) :: " + typeName);
    {
        const CPrinter::Block fields = Out().Indent();
        const auto recordName = [this](const CSymbolTableRecord& r) { return RecordName(r); };
        for (UINT i = 0; i < record.m_fieldCount; ++i) {
            const VARDESC& field = record.m_fields[i];
            const BSTR name = record.m_fieldNames[i].Get();
            // Only instance data takes room in the record; a field without a name cannot be
            // declared.
            if (field.varkind != VAR_PERINSTANCE || !name)
                continue;
            // Tested before the type is mapped, since a type that leads back to itself has no end
            // to follow.
            if (IsCyclicType(field.elemdescVar.tdesc)) {
                Out().Comment(CommentText(ToAnsi(name)) + kCyclicNote);
                continue;
            }
            const ChosenName* chosen = m_names ? m_names->Field(record, i) : nullptr;
            WriteRenamedNote(chosen);
            const std::string fieldName =
                f2003::LibraryName(chosen ? chosen->name : FortranName(ToAnsi(name)));
            // A union must be caught before the general mapping: its type is unresolved there, and
            // only m_fieldUnions knows its size and alignment.
            if (const std::string bytes = UnionBytes(record, i); !bytes.empty()) {
                Out().Comment("A union of " + std::to_string(record.m_fieldUnions[i].size) +
                              " bytes, declared as its bytes: TRANSFER reads a member.");
                Out().Line(bytes + " :: " + fieldName);
                continue;
            }
            const CFortranType type(field.elemdescVar, FUNC_STATIC, kStorageOptions);
            // A fixed-size array at pointer level 1 lies inside the record, even where the mapping
            // passes it by reference. So LONG[3] is declared as three elements in place, while a
            // LONG* field becomes one INTEGER(C_INTPTR_T). Mixing the two up would shift every
            // field after it.
            const bool embeddedArray =
                field.elemdescVar.tdesc.vt == VT_CARRAY && type.m_pointerLevel == 1;
            // BIND(C) gives the C layout on either pointer size: an address is an integer.
            const bool pointer = type.m_passMech == "REFERENCE" && !embeddedArray;
            const std::string typeText =
                pointer ? std::string(f2003::kPointerSized)
                        : f2003::CTypeText({field.elemdescVar, FUNC_STATIC, kStorageOptions, type},
                                           recordName);
            Out().Line(typeText + " :: " + fieldName);
        }
    }
    Out().Line("END TYPE " + typeName);
}

// Writes the constant as one statement over four lines, each but the last ending in "&". The
// components follow the GUID's layout: one 32-bit integer, two 16-bit ones and an array of eight
// bytes.
void CFortran2003Generator::WriteGuidConstant(const char* prefix, const GUID& guid,
                                              const ChosenName* chosen, BSTR name) {
    WriteRenamedNote(chosen);
    const GuidParts parts = PartsOf(guid);
    const std::string& b0 = parts.bytes[0];
    Out().Line("TYPE(GUID), PARAMETER :: " + std::string(prefix) +
               (chosen ? chosen->name : ToAnsi(name)) + " = GUID(INT(Z'" + parts.data1 +
               "', C_INT32_T), &");
    // Indents the continuation lines only; the statement's first line stays level with its
    // neighbours.
    const CPrinter::Block continued = Out().Indent();
    Out().Line("INT(Z'" + parts.data2 + "', C_INT16_T), INT(Z'" + parts.data3 + "', C_INT16_T), &");
    Out().Line("(/" + ByteConstant(b0) + ", " + ByteConstant(parts.bytes[1]) + ", " +
               ByteConstant(parts.bytes[2]) + ", " + ByteConstant(parts.bytes[3]) + ", &");
    Out().Line(ByteConstant(parts.bytes[4]) + ", " + ByteConstant(parts.bytes[5]) + ", " +
               ByteConstant(parts.bytes[6]) + ", " + ByteConstant(parts.bytes[7]) + "/))");
}

// Members become separate PARAMETERs and not a Fortran ENUM, so each one can have its own type,
// text included. The enumeration's name appears only in the comment.
void CFortran2003Generator::WriteEnum(const CSymbolTableEnum& enumeration) {
    Out().Comment(ToAnsi(enumeration.m_name.Get()));
    const auto recordName = [this](const CSymbolTableRecord& r) { return RecordName(r); };
    for (UINT i = 0; i < enumeration.m_memberCount; ++i) {
        const VARDESC& member = enumeration.m_members[i];
        if (member.varkind != VAR_CONST)
            continue;
        const ChosenName* chosen = m_names ? m_names->Member(enumeration, i) : nullptr;
        const CFortranType type(member.elemdescVar, FUNC_STATIC, kStorageOptions);
        VARIANT* value = member.lpvarValue;
        // The conversion is done in place, so the table's own value is a BSTR afterwards; a second
        // run finds text and converts it to the same text. A member without a value, or with one
        // that has no text form, is passed over.
        if (!value || FAILED(VariantChangeType(value, value, 0, VT_BSTR)) || value->vt != VT_BSTR)
            continue;
        const std::string text = ToAnsi(value->bstrVal);
        const std::string name = f2003::LibraryName(
            chosen ? chosen->name : FortranName(ToAnsi(enumeration.m_memberNames[i].Get())));
        WriteRenamedNote(chosen);
        // A string constant is a character constant, whatever its raw form would be.
        if (type.m_vt == VT_BSTR) {
            Out().Line("CHARACTER(LEN=*), PARAMETER :: " + name + " = " + f2003::Quoted(text));
            continue;
        }
        // The declared type and the literal must agree in size, so both are derived from the same
        // mapping. A 4-byte unsigned 4294967295, for instance, does not fit a signed integer and
        // is written with the same bits, those of -1.
        const f2003::ConstantStorage storage = f2003::ConstantStorageOf(type, kStorageOptions);
        Out().Line(
            f2003::CTypeText({member.elemdescVar, FUNC_STATIC, kStorageOptions, type}, recordName) +
            ", PARAMETER :: " + name + " = " +
            f2003::ConstantText(text, storage));
    }
}

void CFortran2003Generator::WriteProcedureNote(const CSymbolTableFunction& function) {
    WriteRenamedNote(m_names ? m_names->Procedure(function) : nullptr);
}

std::string CFortran2003Generator::ProcedureName(const CSymbolTableFunction& function) const {
    // While a procedure is being captured, its own name comes out as the placeholder, so two
    // wrappers that differ only in name give equal texts. The comparison is by address: other
    // functions named in the same text keep their real names.
    if (&function == m_placeholderFor)
        return std::string(1, kPlaceholder);
    if (const ChosenName* name = m_names ? m_names->Procedure(function) : nullptr)
        return name->name;
    return f2003::LibraryName(ToAnsi(function.m_procName.Get()));
}

std::string CFortran2003Generator::ArgumentName(const CSymbolTableFunction& function,
                                                LONG nameIndex) const {
    if (const ChosenName* name = m_names ? m_names->Argument(function, nameIndex) : nullptr)
        return name->name;
    return f2003::LibraryName(CModuleGenerator::MakeArgName(function, nameIndex, false));
}

std::string CFortran2003Generator::RecordName(const CSymbolTableRecord& record) const {
    const ChosenName* chosen = m_names ? m_names->Type(record) : nullptr;
    // The TYPE statement, fields and constants all obtain the name here, so a definition and its
    // uses agree.
    return f2003::LibraryName(chosen ? chosen->name : FortranName(ToAnsi(record.m_name.Get())));
}

std::string CFortran2003Generator::InterfaceName(const CSymbolTableFunction& function,
                                                 const std::string& wrapper) const {
    // The order of the cases matters. During the interface's own capture the name is the
    // placeholder; once written, all methods with an equal interface get the one written name.
    // Their wrappers then mention the same interface, without which CaptureProcedure would not
    // find their texts equal. So a method's interface has to be handled before its procedure is
    // captured.
    if (&function == m_interfacePlaceholderFor)
        return std::string(1, kPlaceholder);
    if (const auto shared = m_sharedInterface.find(&function); shared != m_sharedInterface.end())
        return m_interfaces[shared->second].second;
    return f2003::HelperName(wrapper, "_");
}

void CFortran2003Generator::WriteSharedInterface(CSymbolTableFunction& function) {
    {
        // Output goes to m_capture until this scope ends. The scope must close before Replay
        // below, or the replayed text would be captured as well.
        const CPrinter::Capture capture(Out(), m_capture);
        m_interfacePlaceholderFor = &function;
        f2003::WriteInterface(*this, function);
        m_interfacePlaceholderFor = nullptr;
    }
    std::string own = f2003::HelperName(ProcedureName(function), "_");
    // An equal interface is already in the module, so nothing is printed. The method's own
    // interface name is kept as a rename, which WriteTopModule makes visible to users.
    if (const auto written = m_interfaceByText.find(m_capture); written != m_interfaceByText.end()) {
        m_sharedInterface.emplace(&function, written->second);
        m_interfaceRenames.emplace_back(std::move(own), written->second);
        return;
    }
    const std::size_t index = m_interfaces.size();
    m_interfaces.emplace_back(m_capture, std::move(own));
    // The key is taken from the stored copy and not from m_capture, which the next capture
    // overwrites.
    m_interfaceByText.emplace(m_interfaces.back().first, index);
    m_sharedInterface.emplace(&function, index);
    Out().Replay(m_capture, kPlaceholder, m_interfaces.back().second);
}

void CFortran2003Generator::CaptureProcedure(CSymbolTableFunction& function) {
    // A DLL routine's wrapper calls its own interface: it is written as it is.
    const bool shareable =
        function.m_funcDesc.funckind != FUNC_STATIC && !NamesHold(function, kPlaceholder);
    // Must be read before m_placeholderFor is set; afterwards ProcedureName would return the
    // placeholder.
    std::string name = ProcedureName(function);
    {
        const CPrinter::Capture capture(Out(), m_capture);
        m_placeholderFor = shareable ? &function : nullptr;
        f2003::WriteModuleProcedure(*this, function);
        m_placeholderFor = nullptr;
    }
    const OleStringView family = FamilyOf(function);
    // Marks the first procedure of each interface, where GroupProcedures may begin a new group.
    // The family is updated for shared procedures too, as the return below would otherwise leave
    // it out of date.
    const bool startsInterface = m_entries.empty() || family != m_lastFamily;
    m_lastFamily = family;
    // A note written in a procedure's place ("! ...: left out") is no procedure to share.
    const bool procedure = !CPrinter::CapturedStartsWith(m_capture, "!");
    if (shareable && procedure) {
        // The same text was stored before, under its first name. Only an entry is added, so the
        // procedure is compiled once and this name becomes a rename in the top module.
        if (const auto found = m_distinctByText.find(m_capture); found != m_distinctByText.end()) {
            NoteDistinct(function, found->second);
            m_entries.push_back({found->second, std::move(name), startsInterface});
            return;
        }
    }
    const std::size_t index = m_distinct.size();
    // A copy, so that the capture keeps its grown buffer for the next procedure.
    m_distinct.push_back({m_capture, name, procedure, shareable});
    if (shareable && procedure)
        m_distinctByText.emplace(m_distinct.back().text, index);
    NoteDistinct(function, index);
    m_entries.push_back({index, std::move(name), startsInterface});
}

const std::vector<CFortranNames::InheritedName>& CFortran2003Generator::InheritedNames() const {
    static const std::vector<CFortranNames::InheritedName> none;
    // Returns a reference, so the case without names needs an empty list that outlives the call.
    return m_names ? m_names->InheritedNames() : none;
}

// Which procedure is written for a method that derived interfaces give names of their own.
void CFortran2003Generator::NoteDistinct(const CSymbolTableFunction& function,
                                         std::size_t distinct) {
    if (!InheritedNames().empty())
        m_distinctOf.emplace(&function, distinct);
}

// Whole interfaces in order, each group at least the aimed share of the distinct procedures
// (but kGroupLeast) and none over kGroupLimit; each distinct procedure where it first comes.
std::vector<std::vector<std::size_t>> CFortran2003Generator::GroupProcedures() const {
    std::size_t distinct = 0;
    for (const DistinctProcedure& p : m_distinct)
        distinct += p.procedure ? 1 : 0;
    // The division rounds up: with 8 groups aimed at, 1001 procedures give a share of 126. The
    // clamp keeps small libraries from being cut into tiny modules, and requires kGroupLeast to be
    // no greater than kGroupLimit.
    const std::size_t aimed = std::clamp((distinct + kGroupsAimed - 1) / kGroupsAimed,
                                         kGroupLeast, kGroupLimit);
    std::vector<std::vector<std::size_t>> groups;
    std::vector<bool> placed(m_distinct.size(), false);
    std::size_t inGroup = 0;
    for (const ProcedureEntry& entry : m_entries) {
        // A shared procedure has several entries but is written once, in the group of its first
        // entry.
        if (placed[entry.distinct])
            continue;
        placed[entry.distinct] = true;
        // A group that has its share waits for the next interface to begin before it closes; one
        // that has reached kGroupLimit closes at once, even in the middle of an interface.
        if (groups.empty() || (inGroup >= aimed && entry.startsInterface) ||
            inGroup >= kGroupLimit) {
            groups.emplace_back();
            inGroup = 0;
        }
        groups.back().push_back(entry.distinct);
        // Notes written in a procedure's place travel with the group but do not count towards its
        // size.
        inGroup += m_distinct[entry.distinct].procedure ? 1 : 0;
    }
    return groups;
}

void CFortran2003Generator::WriteNameList(const std::string& lead,
                                          const std::vector<std::string>& names) {
    // Repeats the lead for each statement: 50 names give statements of 24, 24 and 2. An empty list
    // writes nothing, so callers need not test for it.
    for (std::size_t at = 0; at < names.size(); at += kNamesPerStatement) {
        std::string line = lead;
        const std::size_t end = std::min(names.size(), at + kNamesPerStatement);
        for (std::size_t i = at; i < end; ++i)
            line += (i == at ? "" : ", ") + names[i];
        Out().Line(line);
    }
}

void CFortran2003Generator::WriteGroup(const std::string& name, const std::string& declarations,
                                       const std::vector<std::size_t>& procedures) {
    std::vector<std::string> own;
    for (const std::size_t d : procedures) {
        // A note defines no procedure, so naming it in the PUBLIC list would not compile.
        if (m_distinct[d].procedure)
            own.push_back(m_distinct[d].name);
    }
    WriteModuleStart(name, declarations);
    {
        const CPrinter::Block module = Out().Indent();
        Out().Line("IMPLICIT NONE");
        // Without PRIVATE the group would pass on everything it gets from the declarations module;
        // this way a USE of it brings in its own procedures only.
        Out().Line("PRIVATE");
        WriteNameList("PUBLIC :: ", own);
    }
    // A group made up of notes alone has no procedures, so it gets no CONTAINS.
    if (!own.empty())
        Out().Text("CONTAINS\n");
    {
        const CPrinter::Block module = Out().Indent();
        // Each placeholder is replaced by the procedure's written name. Texts captured under their
        // real names are replayed unchanged, so that a placeholder character in a library name
        // survives.
        for (const std::size_t d : procedures)
            Out().Replay(m_distinct[d].text, m_distinct[d].named ? kPlaceholder : kNoPlaceholder,
                         m_distinct[d].name);
    }
    WriteEndModule();
}

// Every public name: the declarations', the abstract interfaces written under another name,
// and each procedure under each of its names.
void CFortran2003Generator::WriteTopModule(const std::string& name,
                                           const std::string& declarations,
                                           const std::vector<std::string>& groupNames,
                                           const std::vector<std::size_t>& groupOf) {
    Out().Blank();
    Out().Line("MODULE " + name);
    {
        const CPrinter::Block module = Out().Indent();
        // The plain USE passes on all the declarations module makes public, including what it USEs
        // itself, so the records and support types need no lines here.
        Out().Line("USE " + declarations);
        // A name renamed in a USE is no longer known by itself unless an ONLY list names it.
        std::vector<std::string> renames;
        // Elements are char because std::exchange needs a real reference, which vector<bool> does
        // not give.
        std::vector<char> named(m_interfaces.size(), 0);
        // If B_ shares the interface written as A_, the list becomes "A_, B_ => A_". The written
        // name is added once, before its first rename, however many renames follow.
        for (const auto& [shown, written] : m_interfaceRenames) {
            if (!std::exchange(named[written], char{1}))
                renames.push_back(m_interfaces[written].second);
            renames.push_back(shown + " => " + m_interfaces[written].second);
        }
        WriteNameList("USE " + declarations + ", ONLY: ", renames);
        // A group's own procedures come by its plain USE; each further name by a rename, with
        // the procedure's own name in the same list.
        std::vector<std::vector<std::string>> names(groupNames.size());
        std::vector<char> listed(m_distinct.size(), 0);
        // Adds one further name for a written procedure to its group's list. The procedure's own
        // name needs no rename, and an entry that stands for a note has nothing to rename.
        const auto rename = [&](std::size_t distinct, const std::string& shown) {
            const DistinctProcedure& written = m_distinct[distinct];
            if (!written.procedure || shown == written.name)
                return;
            std::vector<std::string>& list = names[groupOf[distinct]];
            if (!std::exchange(listed[distinct], char{1}))
                list.push_back(written.name);
            list.push_back(shown + " => " + written.name);
        };
        for (const ProcedureEntry& entry : m_entries)
            rename(entry.distinct, entry.name);
        // The names derived interfaces give their bases' methods.
        for (const auto& [method, shown] : InheritedNames()) {
            // A method has no entry here when no procedure was captured for it, and its inherited
            // names are then passed over.
            if (const auto found = m_distinctOf.find(method); found != m_distinctOf.end())
                rename(found->second, shown.name);
        }
        // Each group is USEd plainly first, then again with its renames; a group without further
        // names gets the plain line only.
        for (std::size_t g = 0; g < groupNames.size(); ++g) {
            Out().Line("USE " + groupNames[g]);
            WriteNameList("USE " + groupNames[g] + ", ONLY: ", names[g]);
        }
        Out().Line("IMPLICIT NONE");
    }
    WriteEndModule();
}

} // namespace tarvik

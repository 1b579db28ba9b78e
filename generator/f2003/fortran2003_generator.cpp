#include "generator/f2003/fortran2003_generator.h"

#include "generator/f2003/c_types.h"
#include "generator/f2003/names.h"
#include "generator/f2003/procedures.h"
#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "symtab/type_desc.h"
#include "typemap/fortran_type.h"

#include <vector>

namespace tarvik {

namespace {

constexpr char kWindowsTypes[] = "KFWINTY";
constexpr char kCom[] = "KFCOM";
constexpr char kAutomation[] = "KFAUTO";

// The registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} cut into the GUID's parts.
struct GuidParts {
    std::string data1, data2, data3;
    std::string bytes[8];
};

GuidParts PartsOf(const GUID& guid) {
    OLECHAR wide[39] = {};
    StringFromGUID2(guid, wide, 39);
    const std::string form = ToAnsi(wide);
    const auto part = [&form](std::size_t at, std::size_t length) {
        return at < form.size() ? form.substr(at, length) : std::string();
    };
    GuidParts parts{part(1, 8), part(10, 4), part(15, 4), {}};
    static constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
        parts.bytes[i] = part(kByteAt[i], 2);
    return parts;
}

constexpr char kCyclicNote[] =
    ": its type leads back to itself (a record that holds itself, or an alias cycle); left out";

std::string ByteConstant(const std::string& digits) {
    return "INT(Z'" + digits + "', C_INT8_T)";
}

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
    explicit CSections(CFortran2003Generator& generator) : m_generator(generator) {}

    void ClsidHeading() override { Heading("CLSIDs"); }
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
        f2003::WriteInterface(m_generator, function);
    }
    void ModuleProceduresHeading() override {
        Heading("Module procedures");
        // CONTAINS stands at the module's own level.
        m_generator.Out().Text("CONTAINS\n");
    }
    void ModuleProcedure(CSymbolTableFunction& function) override {
        f2003::WriteModuleProcedure(m_generator, function);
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
    const ChosenName* Constant(const CSymbolTableNode& node) const {
        return m_generator.m_names ? m_generator.m_names->Constant(node) : nullptr;
    }

    CFortran2003Generator& m_generator;
};

int CFortran2003Generator::GenerateModule(const std::string& moduleName,
                                          const std::string& fileBaseName,
                                          const std::string& headerText, CSymbolTable& table,
                                          BOOL generateProcedures) {
    m_generateProcedures = generateProcedures != 0;
    m_supportUses = NeededSupportModules(table, m_generateProcedures);
    // A routine looked up at run time is found through KFCOM.
    for (const CSymbolTableNode* node : table.NodesOf(SymbolKind::Function))
        m_supportUses.com = m_supportUses.com ||
                            f2003::ReachedAtRunTime(*static_cast<const CSymbolTableFunction*>(node));
    // A selection of a library's components keeps the names of the whole library's module,
    // which the support modules that module USEs bound.
    SupportUses namingUses = m_supportUses;
    if (m_wholeLibrary) {
        const SupportUses whole = NeededSupportModules(*m_wholeLibrary, m_generateProcedures);
        namingUses.windowsTypes = namingUses.windowsTypes || whole.windowsTypes;
        namingUses.automation = namingUses.automation || whole.automation;
        namingUses.com = namingUses.com || whole.com;
    }
    const NamingOptions naming =
        ModuleNamingOptions(namingUses, m_generateProcedures, f2003::StandardNameRules());
    m_names = std::make_unique<CFortranNames>(
        m_wholeLibrary ? CFortranNames::Assign(table, *m_wholeLibrary, naming)
                       : CFortranNames::Assign(table, naming));
    m_errorNoted = false;
    m_printer = std::make_unique<CPrinter>(GetSink(), GetSinkContext());
    return WriteModuleText(moduleName, fileBaseName, headerText, table);
}

int CFortran2003Generator::WriteModuleText(const std::string& moduleName,
                                           const std::string& fileBaseName,
                                           const std::string& headerText,
                                           const CSymbolTable& table) {
    try {
        const std::string name = FortranModuleName(moduleName);
        WriteFileHeader(fileBaseName, headerText);
        const std::string typesModuleName = name + "_TYPES";
        const bool types = !RecordsInDefinitionOrder(table).empty();
        if (types)
            WriteDerivedTypes(table, typesModuleName);

        WriteModuleStart(name, types ? typesModuleName : std::string());
        {
            const CPrinter::Block module = Out().Indent();
            if (m_supportUses.windowsTypes)
                Out().Line(std::string("USE ") + kWindowsTypes);
            if (m_supportUses.automation)
                Out().Line(std::string("USE ") + kAutomation);
            if (m_supportUses.com)
                Out().Line(std::string("USE ") + kCom);
            Out().Line("IMPLICIT NONE");
            Out().Blank();
            CSections sections(*this);
            WalkMainModule(table, m_generateProcedures, sections, &f2003::ReachedAtRunTime);
        }
        WriteEndModule();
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
    Out().Comment("Generated by the Fortran Tarvik on " +
               (m_fixedDate ? std::string("xx/xx/xx") : LocalDateText()));
}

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
    if (chosen && chosen->Renamed())
        Out().Comment("Original name: " + CommentText(chosen->original));
}

void CFortran2003Generator::WriteDerivedTypes(const CSymbolTable& table,
                                              const std::string& typesModuleName) {
    const std::vector<const CSymbolTableRecord*> records = RecordsInDefinitionOrder(table);
    WriteModuleStart(typesModuleName, RecordsNeedWindowsTypes(records) ? kWindowsTypes : "");
    {
        const CPrinter::Block module = Out().Indent();
        Out().Line("IMPLICIT NONE");
        Out().Blank();
        for (const CSymbolTableRecord* record : records)
            WriteDerivedType(*record);
    }
    WriteEndModule();
}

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
            if (field.varkind != VAR_PERINSTANCE || !name)
                continue;
            if (IsCyclicType(field.elemdescVar.tdesc)) {
                Out().Comment(CommentText(ToAnsi(name)) + kCyclicNote);
                continue;
            }
            const ChosenName* chosen = m_names ? m_names->Field(record, i) : nullptr;
            WriteRenamedNote(chosen);
            const CFortranType type(field.elemdescVar, FUNC_STATIC, kStorageOptions);
            const bool embeddedArray =
                field.elemdescVar.tdesc.vt == VT_CARRAY && type.m_pointerLevel == 1;
            // BIND(C) gives the C layout on either pointer size: an address is an integer.
            const bool pointer = type.m_passMech == "REFERENCE" && !embeddedArray;
            const std::string typeText =
                pointer ? std::string(f2003::kPointerSized)
                        : f2003::CTypeText({field.elemdescVar, FUNC_STATIC, kStorageOptions, type},
                                           recordName);
            Out().Line(typeText + " :: " +
                       f2003::LibraryName(chosen ? chosen->name : FortranName(ToAnsi(name))));
        }
    }
    Out().Line("END TYPE " + typeName);
}

void CFortran2003Generator::WriteGuidConstant(const char* prefix, const GUID& guid,
                                              const ChosenName* chosen, BSTR name) {
    WriteRenamedNote(chosen);
    const GuidParts parts = PartsOf(guid);
    const std::string& b0 = parts.bytes[0];
    Out().Line("TYPE(GUID), PARAMETER :: " + std::string(prefix) +
               (chosen ? chosen->name : ToAnsi(name)) + " = GUID(INT(Z'" + parts.data1 +
               "', C_INT32_T), &");
    const CPrinter::Block continued = Out().Indent();
    Out().Line("INT(Z'" + parts.data2 + "', C_INT16_T), INT(Z'" + parts.data3 +
               "', C_INT16_T), &");
    Out().Line("(/" + ByteConstant(b0) + ", " + ByteConstant(parts.bytes[1]) + ", " +
               ByteConstant(parts.bytes[2]) + ", " + ByteConstant(parts.bytes[3]) + ", &");
    Out().Line(ByteConstant(parts.bytes[4]) + ", " + ByteConstant(parts.bytes[5]) + ", " +
               ByteConstant(parts.bytes[6]) + ", " + ByteConstant(parts.bytes[7]) + "/))");
}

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
        const f2003::ConstantStorage storage = f2003::ConstantStorageOf(type, kStorageOptions);
        Out().Line(
            f2003::CTypeText({member.elemdescVar, FUNC_STATIC, kStorageOptions, type}, recordName) +
            ", PARAMETER :: " + name + " = " +
            FortranConstant(text, storage.integerBytes, storage.doublePrecision));
    }
}

void CFortran2003Generator::WriteProcedureNote(const CSymbolTableFunction& function) {
    WriteRenamedNote(m_names ? m_names->Procedure(function) : nullptr);
}

std::string CFortran2003Generator::ProcedureName(const CSymbolTableFunction& function) const {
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
    return f2003::LibraryName(chosen ? chosen->name : FortranName(ToAnsi(record.m_name.Get())));
}


} // namespace tarvik

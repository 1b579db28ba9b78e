// The standard dialect's procedures: abstract interfaces of function-table methods and the
// wrappers that call them through the object's table, BIND(C) interfaces of DLL routines and
// their string wrappers, and Automation wrappers over the support library's argument lists.
#include "generator/f2003/fortran2003_dialect.h"
#include "generator/f2003/spelling.h"
#include "generator/fortran_text.h"
#include "generator/module_generator.h"
#include "platform/api/comptr.h"
#include "typemap/fortran_type.h"

#include <cctype>
#include <vector>

namespace tarvik {

namespace {

using f2003::CTypeText;
using f2003::HelperName;
using f2003::kPointerSized;
using f2003::LibraryName;
using f2003::WriteLine;

constexpr int kOuter = 4;  // declarations of the module
constexpr int kInner = 8;  // inside an interface block or a procedure
constexpr int kBody = 12;  // inside an interface body

constexpr int kReaderPointerSize = 8;
constexpr char kTrue[] = "-1_C_SHORT";
constexpr char kFalse[] = "0_C_SHORT";

bool IsSubroutine(const CSymbolTableFunction& function) {
    const VARTYPE vt = function.m_funcDesc.elemdescFunc.tdesc.vt;
    return vt == VT_EMPTY || vt == VT_VOID;
}

bool IsTableMethod(const CSymbolTableFunction& function) {
    const FUNCKIND kind = function.m_funcDesc.funckind;
    return kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL;
}

// The names a wrapper refers to that a dummy argument of the same name would hide.
bool HidesWrapperName(std::string name) {
    static const char* const kNames[] = {
        "TRANSFER", "MERGE", "TRIM", "LEN", "INDEX", "PRESENT", "C_F_POINTER",
        "C_F_PROCPOINTER", "C_SIZEOF", "C_NULL_PTR", "C_NULL_CHAR", "C_PTR", "C_FUNPTR",
        "GUID", "VARIANT", "OPTIONAL_VARIANT", "ConvertStringToBSTR", "ConvertBSTRToString",
        "SysFreeString", "AUTOAddArg", "AUTOInvoke", "AUTOAllocateInvokeArgs",
        "AUTODeallocateInvokeArgs", "AUTOGetPropertyByID", "AUTOSetPropertyByID",
        "AUTOSetPropertyRefByID", "AUTOGetPropertyInvokeArgs", "AUTOSetPropertyInvokeArgs",
        "AUTOSetPropertyRefInvokeArgs", "AUTO_ARG_IN", "AUTO_ARG_OUT", "AUTO_ARG_INOUT"};
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* reserved : kNames) {
        std::string upper = reserved;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == upper || (name.starts_with("VT_") && name.size() > 3))
            return true;
    }
    return false;
}

std::string ArgName(const CModuleGenerator& generator, const CSymbolTableFunction& function,
                    LONG index) {
    std::string name = generator.ArgumentName(function, index + 1);
    if (name.starts_with("$ARG"))
        return name.substr(1) + "_";
    name = LibraryName(std::move(name));
    return HidesWrapperName(name) ? HelperName(name, "_") : name;
}

// The routine's entry name in its DLL: the table's name, in which a leading "$" stands for
// the entry's "_".
std::string EntryName(const CSymbolTableFunction& function) {
    std::string name = ToAnsi(function.m_procName.Get());
    if (!name.empty() && name[0] == '$')
        name[0] = '_';
    return name;
}

// A routine known by its ordinal alone, which the table names Routine<n>.
bool IsOrdinalOnly(const CSymbolTableFunction& function) {
    const bool named =
        function.m_nameCount >= 1 && !function.m_names.empty() && function.m_names[0];
    return !named && ToAnsi(function.m_procName.Get()).starts_with("Routine");
}

std::string Folded(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The wrapper's name of a procedure: the table's name, with a number after it when another
// procedure of the module has the same name but for case (its interface adds "_").
std::string ProcedureName(CModuleEntry* entry, const std::string& procName) {
    if (!entry)
        return LibraryName(procName);
    if (auto it = entry->m_procedureNames.find(procName); it != entry->m_procedureNames.end())
        return it->second;
    const std::string base = LibraryName(procName);
    std::string name = base;
    for (int n = 2; entry->m_foldedNames.count(Folded(name)) ||
                    entry->m_foldedNames.count(Folded(HelperName(name, "_")));
         ++n)
        name = HelperName(base, "_" + std::to_string(n));
    entry->m_foldedNames.insert(Folded(name));
    entry->m_foldedNames.insert(Folded(HelperName(name, "_")));
    entry->m_procedureNames.emplace(procName, name);
    return name;
}

// A Fortran character constant.
std::string Quoted(std::string_view text) {
    return "\"" + QuotedText(text) + "\"";
}

std::string MemberName(const CSymbolTableFunction& function) {
    return function.m_names.empty() ? std::string() : ToAnsi(function.m_names[0].Get());
}

// How a wrapper converts an argument on its way to the routine and back.
enum class Conversion { None, Bstr, Bool, CString };

// One parameter of a function-table method or DLL routine: its declaration in the interface
// and in the wrapper, and the conversions between them.
struct Parameter {
    std::string name;
    std::string interfaceType;
    bool byValue = false;
    std::string wrapperType;
    std::string intent;
    Conversion conversion = Conversion::None;
    LONG level = 0;
    bool input = false;
    bool output = false;
    bool optional = false;
    std::string absentValue; // what the routine gets for an absent optional argument

    std::string Local(std::string_view suffix) const { return HelperName(name, suffix); }
};

bool IsInterfacePointer(const CFortranType& type) {
    return !type.m_isSafeArray && (type.m_vt == VT_DISPATCH || type.m_vt == VT_UNKNOWN);
}

// typeText is the raw mapping's type text with the module's names of derived types.
void Classify(Parameter& p, const CFortranType& raw, const std::string& typeText) {
    const LONG level = raw.m_pointerLevel;
    p.level = level;
    p.interfaceType = kPointerSized;
    p.wrapperType = kPointerSized;
    if (raw.m_isSafeArray) {
        p.byValue = raw.m_passMech == "VALUE";
    } else if (IsInterfacePointer(raw)) {
        // An interface pointer is the object itself: level 1 is IFoo* (an input), or the
        // cell of an IDispatch** output.
        p.byValue = level == 0 || (level == 1 && !p.output) || level > 2;
    } else if (raw.m_isString && raw.m_vt == VT_BSTR && level <= 1) {
        p.byValue = level == 0;
        p.conversion = Conversion::Bstr;
        p.wrapperType = "CHARACTER(LEN=*)";
    } else if (raw.m_isString && raw.m_vt != VT_BSTR && level == 1) {
        p.interfaceType = "CHARACTER(KIND=C_CHAR), DIMENSION(*)";
        p.conversion = Conversion::CString;
        p.wrapperType = "CHARACTER(LEN=*)";
    } else if (raw.m_vt == VT_BOOL && level <= 1 && raw.m_fortranType == "LOGICAL(2)") {
        p.interfaceType = "INTEGER(C_SHORT)";
        p.byValue = level == 0;
        p.conversion = Conversion::Bool;
        p.wrapperType = "LOGICAL";
    } else if (level >= 2 || raw.m_isString) {
        p.byValue = false;
    } else {
        p.interfaceType = CTypeText(typeText);
        p.wrapperType = p.interfaceType;
        p.byValue = raw.m_passMech == "VALUE";
    }
}

// The value an absent optional input takes, as the interface's type.
std::string AbsentValue(const Parameter& p, VARIANT& value, const CFortranType& raw) {
    if (raw.m_vt == VT_VARIANT && p.level == 0)
        return "OPTIONAL_VARIANT";
    if (p.conversion == Conversion::Bool)
        return value.vt == VT_BOOL && value.boolVal != 0 ? kTrue : kFalse;
    if (p.conversion == Conversion::Bstr) {
        if (value.vt == VT_BSTR)
            return "ConvertStringToBSTR(" + Quoted(ToAnsi(value.bstrVal)) + ")";
        return "0_C_INTPTR_T";
    }
    if (value.vt == VT_EMPTY || FAILED(VariantChangeType(&value, &value, 0, VT_BSTR)) ||
        value.vt != VT_BSTR)
        return "0";
    return FortranConstant(ToAnsi(value.bstrVal), std::string(raw.m_fortranType.View()));
}

std::vector<Parameter> Parameters(const CModuleGenerator& generator,
                                  const CSymbolTableFunction& function) {
    const FUNCDESC& desc = function.m_funcDesc;
    std::vector<Parameter> params;
    for (LONG i = 0; i < function.m_paramCount; ++i) {
        const CFortranType raw(desc.lprgelemdescParam[i], desc.funckind,
                               FortranTypeOptions{.rawForm = true});
        Parameter p;
        p.name = ArgName(generator, function, i);
        p.intent = raw.m_intent;
        p.input = p.intent.empty() || p.intent == "IN" || p.intent == "INOUT";
        p.output = p.intent == "OUT" || p.intent == "INOUT";
        Classify(p, raw, generator.WithTypeNames(TypeText(raw)));
        UniqueVariant value;
        const bool simple = p.input && !p.output && p.conversion != Conversion::CString &&
                            (p.byValue || p.conversion == Conversion::Bstr) &&
                            raw.m_userNode == nullptr;
        if (IsTableMethod(function) && simple &&
            CModuleGenerator::GetParamDefault(function, i, value.Get(), nullptr)) {
            p.optional = true;
            p.absentValue = AbsentValue(p, *value.Get(), raw);
        }
        params.push_back(std::move(p));
    }
    return params;
}

std::string ArgumentList(const std::string& first, const std::vector<std::string>& names) {
    std::string list = first;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

struct ResultType {
    bool present = false;
    std::string interfaceType; // in the interface (a C type)
    bool isBool = false;
};

ResultType ResultOf(const CModuleGenerator& generator, const CSymbolTableFunction& function) {
    ResultType result;
    if (IsSubroutine(function))
        return result;
    const FUNCDESC& desc = function.m_funcDesc;
    const CFortranType type(desc.elemdescFunc, desc.funckind,
                            FortranTypeOptions{.byteAsInteger = true, .rawForm = true});
    result.present = true;
    if (type.m_pointerLevel >= 1 || type.m_isString || type.m_isSafeArray)
        result.interfaceType = kPointerSized;
    else
        result.interfaceType = CTypeText(generator.WithTypeNames(TypeText(type)));
    result.isBool = result.interfaceType == "INTEGER(C_SHORT)" && type.m_vt == VT_BOOL;
    return result;
}

bool GetsStdcallLine(const CModuleGenerator& generator, const CSymbolTableFunction& function) {
    return generator.GetSysKind() == SYS_WIN32 && function.m_funcDesc.callconv == CC_STDCALL;
}

// An interface body: the routine as C sees it.
void WriteInterfaceBody(CModuleGenerator& generator, const CSymbolTableFunction& function,
                        const std::string& name, const std::string& binding,
                        const std::vector<Parameter>& params) {
    const ResultType result = ResultOf(generator, function);
    std::vector<std::string> names;
    for (const Parameter& p : params)
        names.push_back(p.name);
    const bool table = IsTableMethod(function);
    const std::string kind = result.present ? "FUNCTION" : "SUBROUTINE";
    WriteLine(generator, kInner,
              kind + " " + name + "(" + ArgumentList(table ? "OBJECT_" : "", names) + ") " +
                  binding);
    WriteLine(generator, kBody, "IMPORT");
    if (GetsStdcallLine(generator, function))
        WriteLine(generator, kBody, "!GCC$ ATTRIBUTES STDCALL :: " + name);
    if (table)
        WriteLine(generator, kBody, std::string(kPointerSized) + ", VALUE :: OBJECT_");
    for (const Parameter& p : params)
        WriteLine(generator, kBody,
                  p.interfaceType + (p.byValue ? ", VALUE" : "") + " :: " + p.name);
    if (result.present)
        WriteLine(generator, kBody, result.interfaceType + " :: " + name);
    WriteLine(generator, kInner, "END " + kind + " " + name);
}

void WriteWrapperDeclarations(CModuleGenerator& generator, const std::vector<Parameter>& params,
                              bool& needsLength) {
    for (const Parameter& p : params) {
        std::string line = p.wrapperType;
        if (!p.intent.empty())
            line += ", INTENT(" + p.intent + ")";
        else if (p.byValue || p.conversion != Conversion::None)
            line += ", INTENT(IN)";
        if (p.optional)
            line += ", OPTIONAL";
        WriteLine(generator, kInner, line + " :: " + p.name);
    }
    for (const Parameter& p : params) {
        switch (p.conversion) {
        case Conversion::Bstr:
            WriteLine(generator, kInner, std::string(kPointerSized) + " :: " + p.Local("_BSTR_"));
            needsLength = needsLength || p.output;
            break;
        case Conversion::Bool:
            if (p.level >= 1)
                WriteLine(generator, kInner, "INTEGER(C_SHORT) :: " + p.Local("_VB_"));
            break;
        case Conversion::CString:
            WriteLine(generator, kInner,
                      "CHARACTER(KIND=C_CHAR, LEN=LEN(" + p.name + ") + 1) :: " + p.Local("_C_"));
            needsLength = needsLength || p.output;
            break;
        case Conversion::None:
            break;
        }
        if (p.optional && p.conversion != Conversion::Bstr)
            WriteLine(generator, kInner, p.interfaceType + " :: " + p.Local("_V_"));
    }
}

std::string BoolOf(const std::string& name) {
    return "MERGE(" + std::string(kTrue) + ", " + kFalse + ", " + name + ")";
}

// The conversions before the call; gives the actual arguments.
std::vector<std::string> WriteInputs(CModuleGenerator& generator,
                                     const std::vector<Parameter>& params) {
    std::vector<std::string> actuals;
    for (const Parameter& p : params) {
        const bool cell = p.level >= 1;
        switch (p.conversion) {
        case Conversion::Bstr: {
            const std::string bstr = p.Local("_BSTR_");
            if (p.optional) {
                WriteLine(generator, kInner, "IF (PRESENT(" + p.name + ")) THEN");
                WriteLine(generator, kBody, bstr + " = ConvertStringToBSTR(" + p.name + ")");
                WriteLine(generator, kInner, "ELSE");
                WriteLine(generator, kBody, bstr + " = " + p.absentValue);
                WriteLine(generator, kInner, "END IF");
            } else if (p.input) {
                WriteLine(generator, kInner, bstr + " = ConvertStringToBSTR(" + p.name + ")");
            } else {
                WriteLine(generator, kInner, bstr + " = 0");
            }
            actuals.push_back(bstr);
            continue;
        }
        case Conversion::Bool:
            if (cell) {
                WriteLine(generator, kInner,
                          p.Local("_VB_") + " = " + (p.input ? BoolOf(p.name) : kFalse));
                actuals.push_back(p.Local("_VB_"));
                continue;
            }
            break;
        case Conversion::CString:
            WriteLine(generator, kInner,
                      p.Local("_C_") + " = " +
                          (p.input ? "TRIM(" + p.name + ") // C_NULL_CHAR" : "C_NULL_CHAR"));
            actuals.push_back(p.Local("_C_"));
            continue;
        case Conversion::None:
            break;
        }
        const std::string present = p.conversion == Conversion::Bool ? BoolOf(p.name) : p.name;
        if (p.optional) {
            WriteLine(generator, kInner, "IF (PRESENT(" + p.name + ")) THEN");
            WriteLine(generator, kBody, p.Local("_V_") + " = " + present);
            WriteLine(generator, kInner, "ELSE");
            WriteLine(generator, kBody, p.Local("_V_") + " = " + p.absentValue);
            WriteLine(generator, kInner, "END IF");
            actuals.push_back(p.Local("_V_"));
        } else {
            actuals.push_back(present);
        }
    }
    return actuals;
}

void WriteOutputs(CModuleGenerator& generator, const std::vector<Parameter>& params) {
    for (const Parameter& p : params) {
        switch (p.conversion) {
        case Conversion::Bstr:
            if (p.output)
                WriteLine(generator, kInner,
                          "LENGTH_ = ConvertBSTRToString(" + p.Local("_BSTR_") + ", " + p.name +
                              ")");
            WriteLine(generator, kInner, "CALL SysFreeString(" + p.Local("_BSTR_") + ")");
            break;
        case Conversion::Bool:
            if (p.output)
                WriteLine(generator, kInner, p.name + " = " + p.Local("_VB_") + " /= 0");
            break;
        case Conversion::CString:
            if (p.output) {
                const std::string copy = p.Local("_C_");
                WriteLine(generator, kInner, "LENGTH_ = INDEX(" + copy + ", C_NULL_CHAR)");
                WriteLine(generator, kInner,
                          "IF (LENGTH_ == 0) LENGTH_ = LEN(" + copy + ") + 1");
                WriteLine(generator, kInner, p.name + " = " + copy + "(1:LENGTH_ - 1)");
            }
            break;
        case Conversion::None:
            break;
        }
    }
}

// A C-string result copied up to its NUL into a blank-padded text.
void WriteCStringResult(CModuleGenerator& generator, const std::string& call) {
    WriteLine(generator, kInner, "ADDRESS_ = " + call);
    WriteLine(generator, kInner, "RESULT_ = ' '");
    WriteLine(generator, kInner, "IF (ADDRESS_ /= 0) THEN");
    WriteLine(generator, kBody,
              "CALL C_F_POINTER(TRANSFER(ADDRESS_, C_NULL_PTR), CHARS_, [LEN(RESULT_)])");
    WriteLine(generator, kBody, "DO LENGTH_ = 1, LEN(RESULT_)");
    WriteLine(generator, kBody + 4, "IF (CHARS_(LENGTH_) == C_NULL_CHAR) EXIT");
    WriteLine(generator, kBody + 4, "RESULT_(LENGTH_:LENGTH_) = CHARS_(LENGTH_)");
    WriteLine(generator, kBody, "END DO");
    WriteLine(generator, kInner, "END IF");
}

bool ReturnsCString(const CSymbolTableFunction& function) {
    if (IsSubroutine(function))
        return false;
    const FUNCDESC& desc = function.m_funcDesc;
    const CFortranType type(desc.elemdescFunc, desc.funckind, kResultOptions);
    return type.m_isString && type.m_vt != VT_BSTR && type.m_pointerLevel == 1;
}

// A wrapper of a function-table method (through the object's table) or of a DLL routine
// (through its interface named target).
void WriteWrapper(CModuleGenerator& generator, const CSymbolTableFunction& function,
                  const std::string& name, const std::string& target) {
    const std::vector<Parameter> params = Parameters(generator, function);
    const ResultType result = ResultOf(generator, function);
    const bool table = IsTableMethod(function);
    const bool cStringResult = !table && ReturnsCString(function);
    std::vector<std::string> names;
    for (const Parameter& p : params)
        names.push_back(p.name);
    const std::string kind = result.present ? "FUNCTION" : "SUBROUTINE";
    WriteLine(generator, kOuter,
              kind + " " + name + "(" + ArgumentList(table ? "OBJECT_" : "", names) + ")" +
                  (result.present ? " RESULT(RESULT_)" : ""));
    if (table)
        WriteLine(generator, kInner, std::string(kPointerSized) + ", INTENT(IN) :: OBJECT_");
    bool needsLength = cStringResult;
    WriteWrapperDeclarations(generator, params, needsLength);
    if (cStringResult) {
        WriteLine(generator, kInner, "CHARACTER(LEN=2048) :: RESULT_");
        WriteLine(generator, kInner, std::string(kPointerSized) + " :: ADDRESS_");
        WriteLine(generator, kInner, "CHARACTER(KIND=C_CHAR), POINTER :: CHARS_(:)");
    } else if (result.present) {
        WriteLine(generator, kInner, (result.isBool ? "LOGICAL" : result.interfaceType) +
                                         " :: RESULT_");
    }
    if (needsLength)
        WriteLine(generator, kInner, "INTEGER :: LENGTH_");
    std::string callee = target;
    if (table) {
        // The reader gives function-table offsets in units of its own (8-byte) pointers,
        // whatever the library's platform: the slot is the same on both.
        const std::string slot = std::to_string(function.m_funcDesc.oVft / kReaderPointerSize);
        WriteLine(generator, kInner, "PROCEDURE(" + target + "), POINTER :: METHOD_");
        WriteLine(generator, kInner, "TYPE(C_PTR), POINTER :: TABLE_");
        WriteLine(generator, kInner, "TYPE(C_FUNPTR), POINTER :: ENTRIES_(:)");
        WriteLine(generator, kInner, "CALL C_F_POINTER(TRANSFER(OBJECT_, C_NULL_PTR), TABLE_)");
        WriteLine(generator, kInner, "CALL C_F_POINTER(TABLE_, ENTRIES_, [" + slot + " + 1])");
        WriteLine(generator, kInner,
                  "CALL C_F_PROCPOINTER(ENTRIES_(" + slot + " + 1), METHOD_)");
        callee = "METHOD_";
    }
    const std::vector<std::string> actuals = WriteInputs(generator, params);
    const std::string call = callee + "(" + ArgumentList(table ? "OBJECT_" : "", actuals) + ")";
    if (cStringResult)
        WriteCStringResult(generator, call);
    else if (!result.present)
        WriteLine(generator, kInner, "CALL " + call);
    else if (result.isBool)
        WriteLine(generator, kInner, "RESULT_ = " + call + " /= 0");
    else
        WriteLine(generator, kInner, "RESULT_ = " + call);
    WriteOutputs(generator, params);
    WriteLine(generator, kOuter, "END " + kind + " " + name);
}

// ---- Automation ----

std::string ArgumentUse(std::string_view intent, bool inputToo) {
    if (intent == "OUT")
        return "AUTO_ARG_OUT";
    if (intent == "INOUT")
        return "AUTO_ARG_INOUT";
    return inputToo ? "AUTO_ARG_IN" : "";
}

// The wrapper's type of an Automation item; empty when the support library cannot pass it.
std::string AutomationType(const CFortranType& type, bool asResult) {
    if (type.m_userNode && type.m_userNode->Is<CSymbolTableRecord>())
        return {};
    std::string text = TypeText(type);
    if (asResult && type.m_passMech == "REFERENCE" && !type.m_isString)
        return kPointerSized;
    const std::size_t dimension = text.find(", DIMENSION(");
    std::string base = dimension == std::string::npos ? text : text.substr(0, dimension);
    const std::string suffix = dimension == std::string::npos ? "" : text.substr(dimension);
    if (base == "LOGICAL(2)")
        base = "LOGICAL";
    else if (type.m_isString && type.m_vt == VT_BSTR)
        base = "CHARACTER(LEN=*)";
    else if (base.starts_with("CHARACTER(LEN="))
        base = "CHARACTER(LEN=*)";
    else
        base = CTypeText(base);
    if (base.find("CHARACTER(KIND=C_CHAR), DIMENSION(") != std::string::npos)
        return {};
    return base + suffix;
}

void WriteAutomationWrapper(CModuleGenerator& generator, CModuleEntry* entry,
                            const CSymbolTableFunction& function) {
    const FUNCDESC& desc = function.m_funcDesc;
    const std::string name = ProcedureName(entry, generator.ProcedureBaseName(function));
    const std::string memberName = MemberName(function);
    const bool byId = function.m_paramCount == 0 || function.m_nameIds != nullptr;
    const bool isGet = desc.invkind == INVOKE_PROPERTYGET;
    const bool isPutRef = desc.invkind == INVOKE_PROPERTYPUTREF;
    const bool isPut = desc.invkind == INVOKE_PROPERTYPUT || isPutRef;
    const LONG count = function.m_paramCount;

    struct Argument {
        std::string name;
        std::string type;
        CFortranType mapped;
        bool optional;
    };
    std::vector<Argument> args;
    for (LONG i = 0; i < count; ++i) {
        CFortranType mapped(desc.lprgelemdescParam[i], desc.funckind, FortranTypeOptions{});
        std::string type = AutomationType(mapped, false);
        if (type.empty()) {
            WriteLine(generator, kOuter,
                      "! " + name + ": an argument of a type that IDispatch cannot pass; left out");
            return;
        }
        args.push_back({ArgName(generator, function, i), type, mapped,
                        CModuleGenerator::GetParamDefault(function, i, nullptr, nullptr)});
    }
    const bool hasResult = !IsSubroutine(function);
    std::string resultType;
    CFortranType result(desc.elemdescFunc, desc.funckind, kResultOptions);
    if (hasResult) {
        resultType = AutomationType(result, true);
        if (resultType.empty()) {
            WriteLine(generator, kOuter,
                      "! " + name + ": a result of a type that IDispatch cannot pass; left out");
            return;
        }
    }

    std::vector<std::string> names;
    for (const Argument& a : args)
        names.push_back(a.name);
    if (hasResult)
        names.push_back("RESULT_");
    names.push_back("STATUS_");
    WriteLine(generator, kOuter, "SUBROUTINE " + name + "(" + ArgumentList("OBJECT_", names) + ")");
    WriteLine(generator, kInner, std::string(kPointerSized) + ", INTENT(IN) :: OBJECT_");
    for (const Argument& a : args) {
        std::string line = a.type;
        const std::string_view intent = a.mapped.m_intent;
        line += ", INTENT(";
        line += intent.empty() ? std::string_view("IN") : intent;
        line += ")";
        if (a.optional)
            line += ", OPTIONAL";
        if (intent == "OUT" || intent == "INOUT")
            line += ", TARGET";
        WriteLine(generator, kInner, line + " :: " + a.name);
    }
    if (hasResult)
        WriteLine(generator, kInner, resultType + ", INTENT(OUT), TARGET :: RESULT_");
    WriteLine(generator, kInner, "INTEGER(C_INT32_T), INTENT(OUT), OPTIONAL :: STATUS_");
    WriteLine(generator, kInner, "INTEGER(C_INT32_T) :: HR_");
    WriteLine(generator, kInner, std::string(kPointerSized) + " :: ARGS_");
    WriteLine(generator, kInner, "ARGS_ = AUTOAllocateInvokeArgs()");

    const auto addArg = [&](const std::string& present, const std::string& argName,
                            const std::string& value, const std::string& use,
                            std::string_view vt) {
        std::string call = "CALL AUTOAddArg(ARGS_, " + Quoted(argName) + ", " + value;
        if (!use.empty()) {
            call += ", " + use;
            if (!vt.empty())
                call.append(", ").append(vt);
        }
        call += ")";
        WriteLine(generator, kInner,
                  present.empty() ? call : "IF (PRESENT(" + present + ")) " + call);
    };
    if (hasResult) {
        std::string use = isGet ? "AUTO_ARG_OUT" : "";
        std::string vt;
        if (!result.m_vtName.empty()) {
            use = "AUTO_ARG_OUT";
            if (result.m_vt != VT_VARIANT)
                vt = result.m_vtName;
        }
        addArg("", isGet ? memberName : "$RETURN", "RESULT_", use, vt);
    }
    for (LONG k = 0; k < count; ++k) {
        // A property put passes the value being assigned first, under the member's name.
        const LONG p = isPut ? (k == 0 ? count - 1 : k - 1) : k;
        const Argument& a = args[static_cast<std::size_t>(p)];
        const std::string argName = isPut && p == count - 1
                                        ? memberName
                                        : CModuleGenerator::MakeArgName(function, p + 1, byId);
        const bool hasVtName = !a.mapped.m_vtName.empty();
        addArg(a.optional ? a.name : "", argName, a.name,
               ArgumentUse(a.mapped.m_intent, hasVtName),
               hasVtName && a.mapped.m_vt != VT_VARIANT ? a.mapped.m_vtName : "");
    }
    const std::string memid = std::to_string(desc.memid) + "_C_INT32_T";
    std::string call;
    if (isGet)
        call = byId ? "AUTOGetPropertyByID(OBJECT_, " + memid + ", ARGS_)"
                    : "AUTOGetPropertyInvokeArgs(OBJECT_, ARGS_)";
    else if (isPut)
        call = byId ? std::string(isPutRef ? "AUTOSetPropertyRefByID" : "AUTOSetPropertyByID") +
                          "(OBJECT_, " + memid + ", ARGS_)"
                    : std::string(isPutRef ? "AUTOSetPropertyRefInvokeArgs"
                                           : "AUTOSetPropertyInvokeArgs") +
                          "(OBJECT_, ARGS_)";
    else
        call = "AUTOInvoke(OBJECT_, " + (byId ? memid : Quoted(memberName)) + ", ARGS_)";
    WriteLine(generator, kInner, "HR_ = " + call);
    WriteLine(generator, kInner, "CALL AUTODeallocateInvokeArgs(ARGS_)");
    WriteLine(generator, kInner, "IF (PRESENT(STATUS_)) STATUS_ = HR_");
    WriteLine(generator, kOuter, "END SUBROUTINE " + name);
}

} // namespace

bool Fortran2003Dialect::WriteProcedure(CModuleGenerator& generator, CModuleEntry* entry,
                                        CInterfaceBlock* block,
                                        const CSymbolTableFunction& function) const {
    const FUNCDESC& desc = function.m_funcDesc;
    const std::string procName = generator.ProcedureBaseName(function);
    const bool table = IsTableMethod(function);
    if (desc.funckind == FUNC_DISPATCH) {
        if (block)
            WriteLine(generator, kOuter,
                      "! " + LibraryName(procName) +
                          ": a member of an outgoing interface, which the program implements");
        else
            WriteAutomationWrapper(generator, entry, function);
        return true;
    }
    const bool wrapped = table || generator.NeedsModuleProcedure(entry, function);
    const std::string name = ProcedureName(entry, procName);
    const std::string interfaceName = wrapped ? HelperName(name, "_") : name;
    if (block) {
        std::string binding = "BIND(C)";
        if (!table) {
            if (IsOrdinalOnly(function)) {
                WriteLine(generator, kOuter,
                          "! " + name + ": exported by ordinal only, no entry name to link with;"
                                        " left out");
                return true;
            }
            binding = "BIND(C, NAME=" + Quoted(EntryName(function)) + ")";
        }
        WriteLine(generator, kOuter, table ? "ABSTRACT INTERFACE" : "INTERFACE");
        WriteInterfaceBody(generator, function, interfaceName, binding,
                           Parameters(generator, function));
        WriteLine(generator, kOuter, "END INTERFACE");
    } else {
        WriteWrapper(generator, function, name, interfaceName);
    }
    return true;
}

} // namespace tarvik

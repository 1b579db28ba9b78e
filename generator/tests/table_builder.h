// Hand-made symbol tables for the generator's tests: type trees, functions, records,
// enumerations, interfaces and coclasses, built the way the reader leaves them (resolved
// types owned by their nodes), and a sink that collects the generated text.
#pragma once

#include "generator/module_generator.h"
#include "platform/api/comptr.h"
#include "symtab/symtab.h"
#include "symtab/type_desc.h"
#include "testing/guid.h"
#include "testing/type_desc_builder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gentest {

using namespace tarvik;

// A type tree, turned into an owned resolved chain when it is stored in a node.
struct Type {
    VARTYPE vt = VT_EMPTY;
    // Shared ownership lets a Type hold another Type and still be copied freely by value; copies
    // share the inner levels, which these helpers do not change after building them.
    std::shared_ptr<Type> inner;      // VT_PTR, VT_SAFEARRAY, VT_CARRAY
    std::vector<ULONG> bounds;        // VT_CARRAY element counts, one per dimension
    // Not owned: the node must stay alive as long as this type and any chain built from it are in
    // use.
    CSymbolTableNode* node = nullptr; // VT_USERDEFINED
};

inline Type Base(VARTYPE vt) {
    return Type{vt, nullptr, {}, nullptr};
}
inline Type Ptr(Type inner) {
    return Type{VT_PTR, std::make_shared<Type>(inner), {}, nullptr};
}
inline Type SafeArray(Type inner) {
    return Type{VT_SAFEARRAY, std::make_shared<Type>(inner), {}, nullptr};
}
// The counts are in C's order, outermost dimension first: long[2][3] is CArray(Base(VT_I4), {2,
// 3}).
inline Type CArray(Type inner, std::vector<ULONG> counts) {
    return Type{VT_CARRAY, std::make_shared<Type>(inner), std::move(counts), nullptr};
}
inline Type User(CSymbolTableNode* node) {
    return Type{VT_USERDEFINED, nullptr, {}, node};
}

// The resolved chain of a type tree, from the shared builders.
inline TYPEDESC ToTypeDesc(const Type& type) {
    TYPEDESC td;
    // The mask sets flag bits such as VT_BYREF aside so that the base type alone picks the
    // builder. Pointers, safe arrays and fixed arrays are followed through inner without a null
    // check, so they must have one, as the helpers above ensure.
    switch (type.vt & VT_TYPEMASK) {
    case VT_PTR:
        td = test::Ptr(ToTypeDesc(*type.inner));
        break;
    case VT_SAFEARRAY:
        td = test::SafeArray(ToTypeDesc(*type.inner));
        break;
    case VT_CARRAY:
        td = test::CArray(ToTypeDesc(*type.inner), type.bounds);
        break;
    case VT_USERDEFINED:
        td = test::User(type.node);
        break;
    default:
        td = test::Base(type.vt);
        break;
    }
    // Puts back the flag bits that the mask removed, since the builders for nested types were not
    // given them.
    td.vt = type.vt;
    return td;
}

// Overwrites out without releasing a chain it may already hold, so it is meant for an empty
// description. The new chain then belongs to the owner of out.
inline void Build(const Type& type, TYPEDESC& out) {
    out = ToTypeDesc(type);
}

// Empty text gives an empty holder rather than an allocated string of length zero, so a name or
// description that was not given stays absent in the node.
inline UniqueBstr Bstr(const std::string& text) {
    if (text.empty())
        return UniqueBstr();
    return UniqueBstr(SysAllocString(FromAnsi(text).c_str()));
}

// A default value: an integer, a double or a string.
struct Default {
    // Selects the member that AddFunction reads: text for VT_BSTR, r8 for VT_R8 and i4 for any
    // other type.
    VARTYPE vt = VT_I4;
    LONG i4 = 0;
    double r8 = 0;
    std::string text;
};
inline Default IntDefault(LONG v, VARTYPE vt = VT_I4) {
    return Default{vt, v, 0, {}};
}
inline Default RealDefault(double v) {
    return Default{VT_R8, 0, v, {}};
}
inline Default TextDefault(std::string v) {
    return Default{VT_BSTR, 0, 0, std::move(v)};
}

struct Param {
    std::string name; // empty: the slot is not filled
    Type type;
    USHORT flags = PARAMFLAG_FIN;
    // When set, AddFunction adds PARAMFLAG_FHASDEFAULT to the flags itself; a test need not give
    // it.
    std::optional<Default> def;
};

struct Function {
    std::string procName;
    FUNCKIND kind = FUNC_PUREVIRTUAL;
    Type result = Base(VT_HRESULT);
    std::vector<Param> params;
    INVOKEKIND invkind = INVOKE_FUNC;
    CALLCONV callconv = CC_STDCALL;
    // Copied as given and not counted from the parameters, so a test can describe a method whose
    // count disagrees with its arguments' flags.
    SHORT optCount = 0;
    SHORT oVft = 0;
    MEMBERID memid = 0;
    std::string member; // slot 0; the procedure name when empty
    // False leaves the node without an array of name identifiers.
    bool nameIds = true;
    UINT source = 0;
    std::string doc;
};

// Turns the plain description into a node and hands it to the table under the procedure's name.
// Nothing in the node refers back to wanted, except user-defined types, whose nodes are shared; a
// caller may therefore change the same Function and add it again. The returned reference is to the
// node in the table.
inline CSymbolTableFunction& AddFunction(CSymbolTable& table, const Function& wanted) {
    auto node = std::make_unique<CSymbolTableFunction>();
    FUNCDESC& desc = node->m_funcDesc;
    desc.memid = wanted.memid;
    desc.funckind = wanted.kind;
    desc.invkind = wanted.invkind;
    desc.callconv = wanted.callconv;
    desc.cParams = static_cast<SHORT>(wanted.params.size());
    desc.cParamsOpt = wanted.optCount;
    desc.oVft = wanted.oVft;
    // Must come before the loop, which writes into the parameter and name arrays.
    node->AllocateParams(desc.cParams);
    Build(wanted.result, desc.elemdescFunc.tdesc);
    node->m_names[0] = Bstr(wanted.member.empty() ? wanted.procName : wanted.member);
    node->m_nameCount = 1;
    for (std::size_t i = 0; i < wanted.params.size(); ++i) {
        const Param& p = wanted.params[i];
        ELEMDESC& elem = desc.lprgelemdescParam[i];
        Build(p.type, elem.tdesc);
        elem.paramdesc.wParamFlags = p.flags;
        if (p.def) {
            elem.paramdesc.wParamFlags |= PARAMFLAG_FHASDEFAULT;
            PARAMDESCEX ex{};
            VariantInit(&ex.varDefaultValue);
            ex.varDefaultValue.vt = p.def->vt;
            if (p.def->vt == VT_BSTR)
                ex.varDefaultValue.bstrVal = SysAllocString(FromAnsi(p.def->text).c_str());
            else if (p.def->vt == VT_R8)
                ex.varDefaultValue.dblVal = p.def->r8;
            else
                ex.varDefaultValue.lVal = p.def->i4;
            node->CopyDefaultValue(static_cast<int>(i), ex);
            // Releases the string allocated for a VT_BSTR default, so it must follow
            // CopyDefaultValue, which still reads it.
            VariantClear(&ex.varDefaultValue);
        }
        if (!p.name.empty()) {
            node->m_names[i + 1] = Bstr(p.name);
            // Slot 0 is the member's own name, so parameter i has slot i + 1. The count reaches to
            // the last named parameter: the names "a", "", "c" give a count of 4 with slot 2
            // unfilled, while "a", "" give 2.
            node->m_nameCount = static_cast<UINT>(i + 2);
        }
    }
    node->m_paramCount = desc.cParams;
    node->m_optParamCount = desc.cParamsOpt;
    if (wanted.nameIds) {
        // Sized by the final name count, so it has to follow the loop. The member's identifier
        // comes first, then each argument's position from zero: three names give memid, 0, 1.
        node->m_nameIds = std::make_unique<MEMBERID[]>(node->m_nameCount);
        node->m_nameIds[0] = wanted.memid;
        for (UINT k = 1; k < node->m_nameCount; ++k)
            node->m_nameIds[k] = static_cast<MEMBERID>(k - 1);
    }
    node->m_docString = Bstr(wanted.doc);
    node->m_procName = Bstr(wanted.procName);
    node->m_sourceInterface = wanted.source;
    return *table.Add(wanted.procName, std::move(node));
}

struct Field {
    std::string name;
    Type type;
    ULONG offset = 0;
    VARKIND kind = VAR_PERINSTANCE;
};

// The size and the offsets are stored as given, with no layout worked out, so a test can describe
// padding or overlapping fields and must keep the numbers consistent itself.
inline CSymbolTableRecord& AddRecord(CSymbolTable& table, const std::string& name, ULONG size,
                                     const std::vector<Field>& fields,
                                     const std::string& doc = "") {
    auto node = std::make_unique<CSymbolTableRecord>();
    node->m_name = Bstr(name);
    node->m_docString = Bstr(doc);
    node->m_instanceSize = size;
    node->AllocateFields(static_cast<UINT>(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        VARDESC& var = node->m_fields[i];
        var.varkind = fields[i].kind;
        var.oInst = fields[i].offset;
        Build(fields[i].type, var.elemdescVar.tdesc);
        node->m_fieldNames[i] = Bstr(fields[i].name);
    }
    return *table.Add(name, std::move(node));
}

struct Member {
    std::string name;
    LONG value = 0;
    std::string doc;
    VARTYPE type = VT_I4;
    std::string text; // the value of a VT_BSTR member
    // Any other kind makes AddEnum leave the slot without name or value, though it still counts as
    // a member.
    VARKIND kind = VAR_CONST;
};

inline CSymbolTableEnum& AddEnum(CSymbolTable& table, const std::string& name,
                                 const std::vector<Member>& members, const std::string& doc = "") {
    auto node = std::make_unique<CSymbolTableEnum>();
    node->m_name = Bstr(name);
    node->m_docString = Bstr(doc);
    node->AllocateMembers(static_cast<UINT>(members.size()));
    for (UINT i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        VARDESC& var = node->m_members[i];
        if (m.kind != VAR_CONST)
            continue;
        var.varkind = VAR_CONST;
        var.elemdescVar.tdesc.vt = m.type;
        VARIANT* value = node->OwnValue(i);
        if (m.type == VT_BSTR) {
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(FromAnsi(m.text).c_str());
        } else {
            // Only strings and VT_UI4 keep their own type in the value; all others are stored as
            // VT_I4, while the description above keeps the type asked for. Signed and unsigned
            // share the same bytes, so -1 as VT_UI4 reads as 4294967295.
            value->vt = m.type == VT_UI4 ? VT_UI4 : VT_I4;
            value->lVal = m.value;
        }
        node->m_memberNames[i] = Bstr(m.name);
        node->m_memberDocs[i] = Bstr(m.doc);
    }
    return *table.Add(name, std::move(node));
}

inline CSymbolTableInterface& AddInterface(CSymbolTable& table, const std::string& name,
                                           const std::string& guid) {
    auto node = std::make_unique<CSymbolTableInterface>();
    node->m_name = Bstr(name);
    node->m_iid = test::GuidFromText(guid);
    // The key is made in a statement of its own because the order in which arguments are evaluated
    // is not fixed: inside the call, node could already have been moved from when its identifier
    // is read.
    const std::string key = GuidKey(node->m_iid);
    return *table.Add(key, std::move(node));
}

// Coclasses are keyed by GUID as interfaces are, not by name as records and enumerations are.
inline CSymbolTableCoClass& AddCoClass(CSymbolTable& table, const std::string& name,
                                       const std::string& guid) {
    auto node = std::make_unique<CSymbolTableCoClass>();
    node->m_name = Bstr(name);
    node->m_clsid = test::GuidFromText(guid);
    const std::string key = GuidKey(node->m_clsid);
    return *table.Add(key, std::move(node));
}

// The context must be a std::string that outlives the generation. Pieces arrive in order and are
// appended, and 1 reports success.
inline int AppendSink(CTemplate*, const char* piece, void* context) {
    static_cast<std::string*>(context)->append(piece);
    return 1;
}

// A generator in test mode that writes into text.
class CapturingGenerator : public CModuleGenerator {
public:
    explicit CapturingGenerator(const Dialect& dialect = Fortran90()) : CModuleGenerator(dialect) {
        SetFixedDate(true);
        // The sink keeps the address of this object's own text, so a copy of the generator would
        // go on writing into the original.
        SetOutput(&AppendSink, &text);
    }
    std::string text;
};

// The text of a whole module generated from table.
inline std::string Generate(CSymbolTable& table, const std::string& module = "LIB",
                            BOOL procedures = 1, SYSKIND sysKind = SYS_WIN32) {
    // A new generator for each call keeps the text of one module from running into the next. The
    // defaults here are Fortran 90 and 32 bits.
    CapturingGenerator gen;
    gen.SetSysKind(sysKind);
    gen.GenerateModule(module, "lib", "", table, procedures);
    return gen.text;
}

} // namespace gentest

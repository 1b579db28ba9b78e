// Rewriting type descriptions into the resolved form of the symbol table, and collecting the
// records and enumerations that they refer to.
#include "typeinfo/type_info_reader.h"

#include "typeinfo/desc_guards.h"

#include <list>
#include <memory>
#include <string>

namespace tarvik {

namespace {

// A name that is missing or has no characters: no declaration can be written with it.
bool IsEmptyName(BSTR name) {
    // The first character is tested as well as the pointer, so a BSTR that starts with a
    // terminator counts as empty whatever length it carries.
    return !name || !*name;
}

// Malformed libraries can make aliases or pointers lead back to themselves, or nest arrays
// and records without end; past these bounds a type counts as unreachable.
constexpr int kMaxChainSteps = 1024;
constexpr int kMaxArrayNesting = 64;
// Each record being filled keeps a frame of CollectRecord on the stack, so this bounds recursion
// depth and not the number of records in a library.
constexpr std::size_t kMaxRecordNesting = 256;

// The whole description is cleared first, so no pointer or handle from the platform stays in its
// union beside the unresolved mark.
void MarkUnresolved(TYPEDESC& td) {
    td = TYPEDESC{};
    td.vt = kUnresolvedVt;
}

// The TYPEATTR of every alias passed on the way stays held, since the alias's description
// points into it.
struct HeldType {
    // The order of these two matters: members are destroyed in reverse, so the attributes go while
    // the type info that has to release them is still held.
    ComPtr<ITypeInfo> typeInfo;
    UniqueDesc<TYPEATTR> attr;
};

// Holds a record's key among the records being filled, for as long as it is being filled.
class PendingRecord {
public:
    // The key has been moved from once the initialisers have run, so the body must use m_key. The
    // node is borrowed, and the caller keeps it alive for longer than this object.
    PendingRecord(CSymbolTable& table, std::string key, CSymbolTableNode* node)
        : m_table(table), m_key(std::move(key)) {
        m_table.SetPending(m_key, node);
    }
    // A copy would clear the key when it was destroyed, while the record was still being filled.
    PendingRecord(const PendingRecord&) = delete;
    PendingRecord& operator=(const PendingRecord&) = delete;
    // Runs on every way out of the filling, exceptions included, so no key is left leading to a
    // record that has been destroyed.
    ~PendingRecord() { m_table.ClearPending(m_key); }

private:
    CSymbolTable& m_table;
    std::string m_key;
};

// Looks among the finished nodes first, then among the records still being filled. A null result
// with present set means that the key belongs to a node of another kind, and callers must then not
// add one under it.
template <class Node>
Node* NodeOfKind(const CSymbolTable& table, const std::string& key, bool& present) {
    CSymbolTableNode* node = table.Lookup(key);
    if (!node)
        node = table.FindPending(key);
    present = node != nullptr;
    return node ? node->As<Node>() : nullptr;
}

// Copies a VARDESC without the platform's pointers into its slot; the type of the copy is
// taken as it is when it owns nothing, and is otherwise marked unresolved.
void CopyConstantDesc(VARDESC& slot, const VARDESC& source) {
    // The assignment is shallow and the source is released soon after, so the pointers it brought
    // along are cleared one by one below.
    slot = source;
    slot.lpstrSchema = nullptr;
    slot.lpvarValue = nullptr;
    slot.elemdescVar.paramdesc.pparamdescex = nullptr;
    // These four kinds carry a pointer or a handle that means nothing without the source's type
    // info. Other kinds are complete in vt alone.
    const VARTYPE vt = BaseVt(source.elemdescVar.tdesc);
    if (vt == VT_PTR || vt == VT_SAFEARRAY || vt == VT_CARRAY || vt == VT_USERDEFINED)
        MarkUnresolved(slot.elemdescVar.tdesc);
    else
        slot.elemdescVar.tdesc.lptdesc = nullptr;
}

// The layout of the union that a type names by value, through its aliases; zero when it names
// no union. The resolved form keeps no trace of a union, so a record's field keeps this beside.
UnionLayout UnionNamedBy(ITypeInfo* typeInfo, const TYPEDESC& source) {
    ComPtr<ITypeInfo> context = ComPtr<ITypeInfo>::Retain(typeInfo);
    TYPEDESC current = source;
    // The bound ends a loop of aliases, which gives a zero layout like a type that is no union.
    for (int step = 0; step < kMaxChainSteps && context; ++step) {
        if (BaseVt(current) != VT_USERDEFINED)
            return {};
        HeldType ref;
        if (FAILED(context->GetRefTypeInfo(current.hreftype, ref.typeInfo.Put())) ||
            !GetTypeAttr(ref.typeInfo.Get(), ref.attr))
            return {};
        if (ref.attr->typekind == TKIND_UNION)
            return {ref.attr->cbSizeInstance, ref.attr->cbAlignment};
        // An alias of a pointer or an array stops the search here: a field of such a type does not
        // hold the union by value.
        if (ref.attr->typekind != TKIND_ALIAS || BaseVt(ref.attr->tdescAlias) != VT_USERDEFINED)
            return {};
        current = ref.attr->tdescAlias; // a reference by handle: nothing in it points into attr
        context = std::move(ref.typeInfo);
    }
    return {};
}

} // namespace

void CTypeInfoReader::NoteMissingImport(ITypeInfo* context, HREFTYPE href) {
    if (!m_notes)
        return;
    // An empty string means that the reference did not fail because of a missing import, so
    // nothing is noted.
    const std::string library = MissingImportOfReference(context, href);
    if (library.empty())
        return;
    std::string importedBy;
    ComPtr<ITypeLib> containing;
    UINT index = 0;
    UniqueBstr name;
    // If the containing library or its name cannot be had, importedBy stays empty and the import
    // is still noted.
    if (SUCCEEDED(context->GetContainingTypeLib(containing.Put(), &index)) && containing &&
        SUCCEEDED(containing->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr,
                                               nullptr)))
        importedBy = ToAnsi(name.Get());
    // One entry is kept for each pair of missing library and importing library. Three failed
    // references from one library to another give a single entry with m_references at 3.
    for (MissingImport& known : m_notes->missingImports) {
        if (known.m_library == library && known.m_importedBy == importedBy) {
            ++known.m_references;
            return;
        }
    }
    m_notes->missingImports.push_back(
        {library, importedBy, 1, UnloadableImportOfReference(context, href)});
}

// For an implemented type that could not be reached. Without a handle there is nothing to trace
// back to a library, so a failure here is passed over.
void CTypeInfoReader::NoteMissingImplementedType(ITypeInfo* typeInfo, UINT index) {
    HREFTYPE href = 0;
    if (SUCCEEDED(typeInfo->GetRefTypeOfImplType(index, &href)))
        NoteMissingImport(typeInfo, href);
}

// The member is left empty because it is not known at this depth. An empty m_member is what
// NameCycleMember looks for afterwards.
void CTypeInfoReader::NoteCycle(const std::string& type, bool aliasCycle) {
    if (m_notes)
        m_notes->cyclicTypes.push_back({type, std::string(), aliasCycle});
}

// The cycles noted while the member's type was resolved get the member's name.
void CTypeInfoReader::NameCycleMember(const TYPEDESC& resolved, const std::string& member) {
    if (!m_notes || !IsCyclicType(resolved))
        return;
    for (CyclicType& cycle : m_notes->cyclicTypes)
        if (cycle.m_member.empty())
            cycle.m_member = member;
}

ReaderError CTypeInfoReader::ResolveTypeDesc(ITypeInfo* typeInfo, int funcKind, TYPEDESC& td,
                                             CSymbolTable& table) {
    // td is both input and output. The copy keeps the platform's pointers for reading while td is
    // cleared and rebuilt, so the two never share a level.
    const TYPEDESC source = td;
    td = TYPEDESC{};
    return ResolveInto(typeInfo, funcKind, source, td, table, 0);
}

// Walks pointers and aliases in a loop and writes the resolved form as it goes. A pointer adds a
// level to the output, while an alias adds none and is replaced by what it stands for. An alias of
// a pointer to an alias of long thus becomes VT_PTR leading to VT_I4. Arrays recurse through
// ResolveArray, and records through CollectRecord.
ReaderError CTypeInfoReader::ResolveInto(ITypeInfo* typeInfo, int funcKind, const TYPEDESC& source,
                                         TYPEDESC& target, CSymbolTable& table, int arrayNesting) {
    // A reference handle has meaning only for the type info it came from, so context has to change
    // together with current.
    ComPtr<ITypeInfo> context = ComPtr<ITypeInfo>::Retain(typeInfo);
    // Lives until the function returns, which covers the calls to ResolveArray and
    // ResolveReference below, where current may still point into an alias's attributes.
    std::list<HeldType> aliases;
    TYPEDESC current = source;
    TYPEDESC* out = &target;

    for (int step = 0;; ++step) {
        if (step > kMaxChainSteps) {
            // Only aliases go on so long: a chain of them that comes back.
            if (!aliases.empty()) {
                UniqueBstr name;
                aliases.back().typeInfo->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr,
                                                          nullptr, nullptr);
                NoteCycle(ToAnsi(name.Get()), true);
                *out = TYPEDESC{};
                out->vt = kCyclicVt;
                return ReaderError::None;
            }
            // No alias was passed, so every step was a pointer. The levels built so far stay in
            // place and the last one carries the mark.
            MarkUnresolved(*out);
            return ReaderError::UnreachableTypeReference;
        }
        const VARTYPE vt = BaseVt(current);
        if (vt == VT_PTR) {
            if (!current.lptdesc) {
                MarkUnresolved(*out);
                return ReaderError::None;
            }
            // The new level is linked in before the walk goes on, so whatever stops it later, the
            // output is a connected chain that ends in a marked or finished description.
            auto* level = NewTypeDescLevel(TYPEDESC{});
            out->vt = current.vt;
            out->lptdesc = level;
            out = level;
            current = *current.lptdesc;
            continue;
        }
        if (vt == VT_USERDEFINED) {
            HeldType ref;
            if (!context || FAILED(context->GetRefTypeInfo(current.hreftype, ref.typeInfo.Put())) ||
                !GetTypeAttr(ref.typeInfo.Get(), ref.attr)) {
                // Asked while context is still the type info that owns the handle.
                if (context)
                    NoteMissingImport(context.Get(), current.hreftype);
                MarkUnresolved(*out);
                return ReaderError::UnreachableTypeReference;
            }
            if (ref.attr->typekind == TKIND_ALIAS) {
                // Both are taken before ref is moved into the list. The alias's own type info
                // becomes the context, since the handles in its description belong to it.
                current = ref.attr->tdescAlias;
                context = ref.typeInfo;
                // An alias met again is a cycle, found without walking it to the step limit.
                for (const HeldType& held : aliases)
                    if (held.typeInfo.Get() == ref.typeInfo.Get())
                        step = kMaxChainSteps;
                // Added after the search, so an alias does not match itself. On a match step
                // stands at 1024, the loop's increment makes it 1025, and the next round ends in
                // the cycle branch with this alias as the one named.
                aliases.push_back(std::move(ref));
                continue;
            }
            // A record held by value inside the record being filled holds itself.
            return ResolveReference(ref.typeInfo.Get(), *ref.attr, funcKind, current.vt, *out,
                                    table, out == &target);
        }
        if (vt == VT_CARRAY || vt == VT_SAFEARRAY) {
            // Each array level starts a new ResolveInto with its step count at zero, so depth
            // needs a count of its own. The 64th nested array is still resolved and the 65th is
            // marked unresolved.
            if (arrayNesting >= kMaxArrayNesting) {
                MarkUnresolved(*out);
                return ReaderError::UnreachableTypeReference;
            }
            return ResolveArray(context.Get(), funcKind, current, *out, table, arrayNesting);
        }
        // A plain type is complete in vt. The union is cleared so that nothing from the source is
        // carried over.
        out->vt = current.vt;
        out->lptdesc = nullptr;
        return ReaderError::None;
    }
}

// Gives both array kinds one shape. The platform describes a safe array by its element type alone,
// but here it gets an ARRAYDESC with no dimensions, so readers of the resolved form use lpadesc
// for either kind.
ReaderError CTypeInfoReader::ResolveArray(ITypeInfo* context, int funcKind, const TYPEDESC& source,
                                          TYPEDESC& target, CSymbolTable& table, int arrayNesting) {
    const bool fixed = BaseVt(source) == VT_CARRAY;
    const ARRAYDESC* array = fixed ? source.lpadesc : nullptr;
    const TYPEDESC* element = fixed ? (array ? &array->tdescElem : nullptr) : source.lptdesc;
    if (!element) {
        MarkUnresolved(target);
        return ReaderError::None;
    }
    const USHORT dims = fixed ? array->cDims : 0;
    ARRAYDESC* block = NewArrayDesc(dims);
    block->cDims = dims;
    for (USHORT i = 0; i < dims; ++i)
        block->rgbounds[i] = array->rgbounds[i];
    // The block is attached before its element is resolved, so it can be reached from target even
    // when the element fails.
    target.vt = source.vt;
    target.lpadesc = block;
    return ResolveInto(context, funcKind, *element, block->tdescElem, table, arrayNesting + 1);
}

// byValue tells that no pointer was passed on the way. An array's element is resolved with its own
// description as the target, so a record inside an array that it contains itself counts as held by
// value too.
ReaderError CTypeInfoReader::ResolveReference(ITypeInfo* referenced, const TYPEATTR& attr,
                                              int funcKind, VARTYPE vt, TYPEDESC& target,
                                              CSymbolTable& table, bool byValue) {
    target = TYPEDESC{};
    CSymbolTableNode* node = nullptr;
    ReaderError result = ReaderError::None;
    switch (attr.typekind) {
    case TKIND_RECORD: {
        CSymbolTableRecord* record = nullptr;
        result = CollectRecord(referenced, attr, table, record);
        if (record && byValue) {
            // A record still pending here encloses the one being resolved. If A holds B and B
            // holds A by value, the inner A is found pending and B's field is marked cyclic.
            // Through a pointer the same meeting is harmless and gets the node.
            const std::string key = ToAnsi(record->m_name.Get());
            if (table.FindPending(key) == record) {
                NoteCycle(key, false);
                target.vt = kCyclicVt;
                return result;
            }
        }
        node = record;
        break;
    }
    case TKIND_ENUM: {
        CSymbolTableEnum* enumeration = nullptr;
        result = CollectEnum(referenced, attr, table, enumeration);
        node = enumeration;
        break;
    }
    case TKIND_DISPATCH:
        target.vt = VT_DISPATCH;
        MarkInterfaceReference(target);
        return ReaderError::None;
    case TKIND_INTERFACE:
        target.vt = VT_UNKNOWN;
        MarkInterfaceReference(target);
        return ReaderError::None;
    case TKIND_COCLASS:
        // Record fields are resolved with a funcKind of 0, which is not FUNC_DISPATCH, so a
        // coclass in a field comes out as VT_UNKNOWN.
        target.vt = funcKind == FUNC_DISPATCH ? VT_DISPATCH : VT_UNKNOWN;
        MarkInterfaceReference(target);
        return ReaderError::None;
    // Unions end here without an error code. CollectRecord sees the mark and keeps the union's
    // size and alignment beside the field.
    default:
        MarkUnresolved(target);
        return ReaderError::None;
    }
    if (!node) {
        // The name is taken by a node of another kind, or nesting went too deep.
        MarkUnresolved(target);
        return result;
    }
    target.vt = vt;
    SetUserNode(target, node);
    return result;
}

// Sets node to the one record of that name, new or already known. It stays null when the name is
// empty, belongs to another kind, or nesting is too deep. The early return for an empty name does
// not touch node, so callers must pass it in as null.
ReaderError CTypeInfoReader::CollectRecord(ITypeInfo* typeInfo, const TYPEATTR& attr,
                                           CSymbolTable& table, CSymbolTableRecord*& node) {
    auto record = std::make_unique<CSymbolTableRecord>();
    typeInfo->GetDocumentation(MEMBERID_NIL, record->m_name.Put(), record->m_docString.Put(),
                               &record->m_helpContext, record->m_helpFile.Put());
    if (IsEmptyName(record->m_name.Get())) {
        NoteEmptyName(typeInfo, TypeLibPart::Name, std::nullopt, std::nullopt);
        return ReaderError::None;
    }
    const std::string key = ToAnsi(record->m_name.Get());
    bool present = false;
    node = NodeOfKind<CSymbolTableRecord>(table, key, present);
    if (present)
        return ReaderError::None;
    // Comes after the lookup, so a known record can still be referred to at full depth. Only
    // starting another one is refused.
    if (table.PendingCount() >= kMaxRecordNesting)
        return ReaderError::UnreachableTypeReference;

    record->m_instanceSize = attr.cbSizeInstance;
    // One slot for each variable, including those skipped below, so an index into the fields is
    // also the type info's variable index.
    record->AllocateFields(attr.cVars);
    ReaderError result = ReaderError::None;
    {
        // The record is made known before its fields are read, so a field that points back to it
        // finds this node instead of starting over. The block closes before Add, which takes the
        // key out of the pending ones just before the table receives it.
        PendingRecord pending(table, key, record.get());
        for (UINT i = 0; i < attr.cVars; ++i) {
            UniqueDesc<VARDESC> vd;
            if (FAILED(typeInfo->GetVarDesc(i, vd.Put(typeInfo))) || !vd ||
                vd->varkind != VAR_PERINSTANCE)
                continue;
            VARDESC& field = record->m_fields[i];
            // A shallow copy of a description that is released at the end of the round. The
            // platform's pointers are cleared or rebuilt below, while the union with lpvarValue is
            // left alone because it holds the field's offset, oInst.
            field = *vd;
            field.lpstrSchema = nullptr;
            field.elemdescVar.paramdesc.pparamdescex = nullptr;
            if (const ReaderError r = ResolveTypeDesc(typeInfo, 0, field.elemdescVar.tdesc, table);
                r != ReaderError::None)
                result = r;
            // Reads the original description, since the field's own copy has already lost the
            // reference to the union.
            if (field.elemdescVar.tdesc.vt == kUnresolvedVt)
                record->m_fieldUnions[i] = UnionNamedBy(typeInfo, vd->elemdescVar.tdesc);
            FetchVariableDocumentation(typeInfo, i, vd->memid, record->m_fieldNames[i],
                                       record->m_fieldDocs[i], record->m_fieldHelpContexts[i],
                                       record->m_fieldHelpFiles[i]);
            // Needs the field name, so it follows the documentation. Records nested in the field's
            // type were filled during its resolution and have named their own cycles by now. Field
            // next of record Node gives "Node.next".
            NameCycleMember(field.elemdescVar.tdesc,
                            key + "." + ToAnsi(record->m_fieldNames[i].Get()));
        }
    }
    // Reached after field failures too: the record is stored with the fields that could be
    // resolved, and result reports the last failure.
    node = table.Add(key, std::move(record));
    return result;
}

void CTypeInfoReader::FetchVariableDocumentation(ITypeInfo* typeInfo, UINT index, MEMBERID memid,
                                                 UniqueBstr& name, UniqueBstr& doc,
                                                 DWORD& helpContext, UniqueBstr& helpFile) {
    // An empty name is noted and then stored as null, so later code has one form of a missing name
    // to test for. A failed call is not noted.
    if (SUCCEEDED(typeInfo->GetDocumentation(memid, name.Put(), doc.Put(), &helpContext,
                                             helpFile.Put())) &&
        IsEmptyName(name.Get())) {
        NoteEmptyName(typeInfo, TypeLibPart::Name, std::nullopt, index);
        name.Reset(nullptr);
    }
}

// Follows the same steps as CollectRecord, but constants lead to no further records, so the node
// need not be pending while it is filled.
ReaderError CTypeInfoReader::CollectEnum(ITypeInfo* typeInfo, const TYPEATTR& attr,
                                         CSymbolTable& table, CSymbolTableEnum*& node) {
    auto enumeration = std::make_unique<CSymbolTableEnum>();
    typeInfo->GetDocumentation(MEMBERID_NIL, enumeration->m_name.Put(),
                               enumeration->m_docString.Put(), &enumeration->m_helpContext,
                               enumeration->m_helpFile.Put());
    if (IsEmptyName(enumeration->m_name.Get())) {
        NoteEmptyName(typeInfo, TypeLibPart::Name, std::nullopt, std::nullopt);
        return ReaderError::None;
    }
    const std::string key = ToAnsi(enumeration->m_name.Get());
    bool present = false;
    node = NodeOfKind<CSymbolTableEnum>(table, key, present);
    if (present)
        return ReaderError::None;

    enumeration->AllocateMembers(attr.cVars);
    for (UINT i = 0; i < attr.cVars; ++i) {
        UniqueDesc<VARDESC> vd;
        if (FAILED(typeInfo->GetVarDesc(i, vd.Put(typeInfo))) || !vd || vd->varkind != VAR_CONST)
            continue;
        CopyConstantDesc(enumeration->m_members[i], *vd);
        // Must follow CopyConstantDesc, which clears lpvarValue in the slot: the other way round,
        // a value pointer placed there would be lost.
        VARIANT* value = enumeration->OwnValue(i);
        // A member without a value, or whose value cannot be copied, also goes without a name and
        // documentation. Its slot stays, so later members keep their index.
        if (!vd->lpvarValue || FAILED(VariantCopy(value, vd->lpvarValue)))
            continue;
        FetchVariableDocumentation(
            typeInfo, i, vd->memid, enumeration->m_memberNames[i], enumeration->m_memberDocs[i],
            enumeration->m_memberHelpContexts[i], enumeration->m_memberHelpFiles[i]);
    }
    node = table.Add(key, std::move(enumeration));
    return ReaderError::None;
}

} // namespace tarvik

// The reader on type information that fails part of the way, and on damaged libraries.
#include "reader_fixture.h"

#include "testing/guid.h"
#include "testing/temp_folder.h"
#include "typeinfo/desc_guards.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace tarvik;

namespace {

// Passes every call on to a real type information, except the ones told to fail.
class FaultyTypeInfo : public ITypeInfo {
public:
    // Shares ownership of the real type information, so it stays alive as long as this wrapper
    // does.
    explicit FaultyTypeInfo(ComPtr<ITypeInfo> inner) : m_inner(std::move(inner)) {}
    virtual ~FaultyTypeInfo() = default;

    // Answers for itself and does not ask the inner object, which would hand out its own pointer
    // and let the reader go round the faults. Other interfaces are refused, so the reader has to
    // work through ITypeInfo alone.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_ITypeInfo)
            return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Reaching zero deletes nothing. The count is kept only so that a test can check that the
    // reader gave back each reference it took.
    ULONG Release() override { return --m_refs; } // lives on the test's stack

    HRESULT GetTypeAttr(TYPEATTR** attr) override { return m_inner->GetTypeAttr(attr); }
    void ReleaseTypeAttr(TYPEATTR* attr) override { m_inner->ReleaseTypeAttr(attr); }
    HRESULT GetFuncDesc(UINT index, FUNCDESC** fd) override {
        // The default of -1 matches no index a reader would ask for, so nothing fails until a test
        // sets a position.
        if (static_cast<int>(index) == failFuncAt) {
            *fd = nullptr;
            return TYPE_E_IOERROR;
        }
        return m_inner->GetFuncDesc(index, fd);
    }
    // Descriptions are made by the inner object, so they have to be released there as well.
    void ReleaseFuncDesc(FUNCDESC* fd) override { m_inner->ReleaseFuncDesc(fd); }
    HRESULT GetVarDesc(UINT index, VARDESC** vd) override {
        if (static_cast<int>(index) == failVarAt) {
            *vd = nullptr;
            return TYPE_E_IOERROR;
        }
        return m_inner->GetVarDesc(index, vd);
    }
    void ReleaseVarDesc(VARDESC* vd) override { m_inner->ReleaseVarDesc(vd); }
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override {
        // The count is set to 0 along with the error, so that a caller that reads it finds no
        // names.
        if (failNames) {
            *count = 0;
            return TYPE_E_ELEMENTNOTFOUND;
        }
        return m_inner->GetNames(memid, names, max, count);
    }
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        return failIds ? DISP_E_UNKNOWNNAME : m_inner->GetIDsOfNames(names, count, ids);
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context,
                             BSTR* file) override {
        // The real call runs first, then the name is taken out of its answer. Only MEMBERID_NIL,
        // the type itself, is affected, so members keep their names. The string must be freed here
        // because the caller gets null and cannot free it, and the call still reports success.
        const HRESULT hr = m_inner->GetDocumentation(memid, name, doc, context, file);
        if (noTypeName && memid == MEMBERID_NIL && name && *name) {
            SysFreeString(*name);
            *name = nullptr;
        }
        return hr;
    }
    HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dll, BSTR* name,
                        WORD* ordinal) override {
        return m_inner->GetDllEntry(memid, kind, dll, name, ordinal);
    }
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
        return m_inner->GetRefTypeOfImplType(index, ref);
    }
    HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
        return m_inner->GetImplTypeFlags(index, flags);
    }
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override {
        // Fails for each reference alike, so parameter types and base interfaces become
        // unreachable together.
        if (failRefs) {
            *out = nullptr;
            return TYPE_E_CANTLOADLIBRARY;
        }
        return m_inner->GetRefTypeInfo(ref, out);
    }
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override {
        return m_inner->GetContainingTypeLib(lib, index);
    }

    // The switches are public and read on each call, so a test can change them between two reads
    // of the same object.
    int failFuncAt = -1;
    int failVarAt = -1;
    bool failNames = false;
    bool failIds = false;
    bool failRefs = false;
    bool noTypeName = false;
    // Starts at 1 for the test's own hold; a balanced reader brings it back to 1.
    ULONG m_refs = 1;

private:
    ComPtr<ITypeInfo> m_inner;
};

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        const OleString path = FixturePath("win64", "symtab_shapes");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_lib
        // without checking it.
        ASSERT_TRUE(SUCCEEDED(
            LoadTypeLibWithOptions(path.c_str(), test::StdoleLoadOptions(), m_lib.Put())));
    }
    ComPtr<ITypeInfo> TypeOf(const std::string& key) {
        ComPtr<ITypeInfo> info;
        EXPECT_TRUE(SUCCEEDED(m_lib->GetTypeInfoOfGuid(test::GuidFromText(key), info.Put())));
        return info;
    }
    ComPtr<ITypeInfo> TypeNamed(const OLECHAR* name) {
        // Searches by position and compares the documented names, for types that a test knows by
        // name and not by GUID. The first match wins.
        for (UINT i = 0; i < m_lib->GetTypeInfoCount(); ++i) {
            // Declared inside the loop so that each name is freed before the next one is fetched
            // into a fresh holder.
            UniqueBstr found;
            m_lib->GetDocumentation(static_cast<INT>(i), found.Put(), nullptr, nullptr, nullptr);
            ComPtr<ITypeInfo> info;
            if (found && OleString(found.Get()) == name &&
                SUCCEEDED(m_lib->GetTypeInfo(i, info.Put())))
                return info;
        }
        // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with a
        // null pointer.
        ADD_FAILURE() << "no type " << ToAnsi(name);
        return nullptr;
    }
    // Keeps the whole result in m_read, because the error alone does not tell which type and
    // member could not be read. The symbols go into m_table, which a second call in the same test
    // would add to.
    ReaderError Collect(FaultyTypeInfo& faulty, TYPEKIND loadKind) {
        m_read = m_reader.ReadType(&faulty, loadKind, m_table);
        return m_read.error;
    }

    CTypeInfoReader m_reader;
    ReadResult m_read; // of the last Collect

    ComPtr<ITypeLib> m_lib;
    CSymbolTable m_table;
};

TEST_F(Faults, UnreadableFunctionEndsTheInterfaceAndKeepsWhatCameBefore) {
    FaultyTypeInfo faulty(TypeOf(ShapesKey("30"))); // IPlain: Move, Paint
    // Functions count from 0, so Move at 0 is read and stored before Paint at 1 fails.
    faulty.failFuncAt = 1;
    EXPECT_EQ(Collect(faulty, TKIND_INTERFACE), ReaderError::UnreadableMember);
    EXPECT_NE(Find<CSymbolTableFunction>(m_table, "IPlain_Move"), nullptr);
    EXPECT_EQ(Find<CSymbolTableFunction>(m_table, "IPlain_Paint"), nullptr);
    // The interface node is stored as well, although its functions are incomplete.
    EXPECT_NE(Find<CSymbolTableInterface>(m_table, ShapesKey("30")), nullptr);
    // The early end must not leak a reference.
    EXPECT_EQ(faulty.m_refs, 1u);
    // The type and the member where reading stopped are kept for the message.
    ASSERT_EQ(m_read.unreadable.size(), 1u);
    EXPECT_EQ(m_read.unreadable[0].m_type, "IPlain");
    EXPECT_EQ(m_read.unreadable[0].m_member, 1u);
}

TEST_F(Faults, MembersWithoutNamesOrIdsStayNull) {
    FaultyTypeInfo faulty(TypeOf(ShapesKey("50"))); // DPlainDisp: Grow
    faulty.failNames = true;
    EXPECT_EQ(Collect(faulty, TKIND_DISPATCH), ReaderError::None);
    // With no name to be had, the member part of the key falls back to "Default".
    const auto* grow = Find<CSymbolTableFunction>(m_table, "DPlainDisp_Default");
    ASSERT_NE(grow, nullptr);
    // The name slots exist but stay empty, while the parameter count is still 1, as it does not
    // depend on the names.
    EXPECT_EQ(grow->m_nameCount, 0u);
    EXPECT_FALSE(grow->m_names[0]);
    EXPECT_EQ(grow->m_paramCount, 1);

    // A second table keeps the symbols of the two runs apart. This run calls CollectType directly,
    // so the type attributes have to be fetched first.
    CSymbolTable second;
    faulty.failNames = false;
    faulty.failIds = true;
    UniqueDesc<TYPEATTR> attr;
    ASSERT_TRUE(GetTypeAttr(&faulty, attr));
    EXPECT_EQ(CTypeInfoReader().CollectType(OLESTR(""), &faulty, *attr, 0, TKIND_DISPATCH, second),
              ReaderError::None);
    const auto* named = Find<CSymbolTableFunction>(second, "DPlainDisp_Grow");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->m_nameIds, nullptr);
    // Two names for one parameter: the function's own name comes first, then the parameter's.
    // Failing ids leave the names untouched.
    EXPECT_EQ(named->m_nameCount, 2u);
}

TEST_F(Faults, UnreachableReferencesAreStoredUnresolved) {
    FaultyTypeInfo faulty(TypeOf(ShapesKey("30")));
    faulty.failRefs = true;
    // The error is reported, yet the function and the interface are still stored; only the places
    // that needed the reference are marked.
    EXPECT_EQ(Collect(faulty, TKIND_INTERFACE), ReaderError::UnreachableTypeReference);
    const auto* move = Find<CSymbolTableFunction>(m_table, "IPlain_Move");
    ASSERT_NE(move, nullptr);
    // The pointer itself is kept and only its target is marked unresolved.
    EXPECT_EQ(Param(*move, 1).lptdesc->vt, kUnresolvedVt);
    const auto* plain = Find<CSymbolTableInterface>(m_table, ShapesKey("30"));
    ASSERT_NE(plain, nullptr);
    // The base keeps its slot, with GUID_NULL in place of the IID that could not be found.
    EXPECT_EQ(plain->m_baseIids[0], GUID_NULL);
    // The record is collected by following a reference to it, so it never reaches the table here.
    EXPECT_EQ(Find<CSymbolTableRecord>(m_table, "PointRec"), nullptr);
}

TEST_F(Faults, UnreadableFieldLeavesAZeroedSlot) {
    FaultyTypeInfo faulty(TypeNamed(OLESTR("PointRec")));
    faulty.failVarAt = 0;
    UniqueDesc<TYPEATTR> attr;
    ASSERT_TRUE(GetTypeAttr(&faulty, attr));
    CSymbolTableRecord* record = nullptr;
    // A bad field is no error for a record, unlike a bad function for an interface. The slot is
    // kept, so "y" stays at index 1 and the field count at 2.
    EXPECT_EQ(CTypeInfoReader().CollectRecord(&faulty, *attr, m_table, record), ReaderError::None);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_fieldCount, 2u);
    EXPECT_FALSE(record->m_fieldNames[0]);
    EXPECT_EQ(record->m_fields[0].elemdescVar.tdesc.vt, VT_EMPTY);
    EXPECT_EQ(Narrow(record->m_fieldNames[1].Get()), "y");

    // Asked again, the stored node is handed out and the type is not read again.
    faulty.failVarAt = 1;
    CSymbolTableRecord* again = nullptr;
    EXPECT_EQ(CTypeInfoReader().CollectRecord(&faulty, *attr, m_table, again), ReaderError::None);
    EXPECT_EQ(again, record);
}

TEST_F(Faults, TypesWithoutANameAreNamedByTheProgIdTextOrTheirGuid) {
    FaultyTypeInfo faulty(TypeOf(ShapesKey("50")));
    // Hides only the type's own name, so the naming has to fall back on the other arguments.
    faulty.noTypeName = true;
    UniqueDesc<TYPEATTR> attr;
    ASSERT_TRUE(GetTypeAttr(&faulty, attr));
    CTypeInfoReader reader;
    const std::string key = ShapesKey("50");

    const struct {
        const OLECHAR* progId;
        const char* name;
        bool progIdKept;
    } cases[] = {
        {OLESTR("Draw.Canvas"), "Draw.Canvas", true},
        {OLESTR(""), "", true}, // an empty text names it too
        {nullptr, "{5A1B0000-0000-4000-8000-000000000050}", false},
    };
    for (const auto& c : cases) {
        // A fresh catalogue for each case, as the key is the same each time and a second add would
        // return 0.
        ComponentCatalogue catalogue;
        EXPECT_EQ(reader.AddComponent(catalogue, *attr, &faulty, 3, TKIND_DISPATCH, c.progId, 0),
                  1);
        const ComponentEntry& entry = **catalogue.Find(key);
        EXPECT_EQ(Narrow(entry.m_name.Get()), c.name);
        EXPECT_EQ(entry.m_progId != nullptr, c.progIdKept);
    }

    // Without a GUID too, there is nothing to know it by.
    TYPEATTR noGuid = *attr;
    noGuid.guid = GUID_NULL;
    ComponentCatalogue catalogue;
    // The ProgID text "P" could serve as a name but not as a key, so nothing is added.
    EXPECT_EQ(reader.AddComponent(catalogue, noGuid, &faulty, 3, TKIND_DISPATCH, OLESTR("P"), 0), 0);
    EXPECT_TRUE(catalogue.empty());
    // A named type without a GUID is keyed by its name.
    faulty.noTypeName = false;
    EXPECT_EQ(reader.AddComponent(catalogue, noGuid, &faulty, 3, TKIND_DISPATCH, OLESTR(""), 0), 1);
    EXPECT_TRUE(catalogue.Contains("DPlainDisp"));
}

// Damaged copies of a fixture: whatever the reader makes of them, listing and reading end
// with a result, and the sanitizers see no fault or leak.
TEST(DamagedLibraries, ListAndReadWithoutFault) {
    std::ifstream in(ToAnsi(FixturePath("win64", "symtab_shapes").c_str()), std::ios::binary);
    const std::vector<char> original((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // Also guards the loop below, where the remainder by bytes.size() needs a size above zero.
    ASSERT_FALSE(original.empty());
    const test::TempFolder folder("symtab-damaged");
    // The fixed seed makes each run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(20261218);
    std::set<ReaderError> seen;
    for (int round = 0; round < 300; ++round) {
        std::vector<char> bytes = original;
        // Gives 1 to 8 changes. A change may hit the same place twice or write the value already
        // there, so some copies can end up less damaged than the number says.
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        const OleString path =
            FromAnsi(folder.Write("damaged.tlb", std::string_view(bytes.data(), bytes.size())));
        // The library and the catalogues live for one pass only, so nothing of this round is still
        // held when the next round writes the file of the same name.
        for (const TYPEKIND kind : {TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH}) {
            Catalogues c;
            ComPtr<ITypeLib> lib;
            CTypeInfoReader reader(test::StdoleLoadOptions());
            seen.insert(
                reader.ListComponents(path.c_str(), kind, lib, c.components, c.coclasses).error);
            CSymbolTable table;
            // Runs whether or not the listing succeeded, so reading is also tried with catalogues
            // that a failed listing left behind.
            seen.insert(
                reader.ReadTypeLibFile(path.c_str(), table, kind, c.components, c.coclasses).error);
        }
    }
    EXPECT_TRUE(seen.count(ReaderError::None)); // most damage still loads
}

} // namespace

// Loading: path forms with resource numbers, PE32 and PE32+ images with TYPELIB resources,
// plain files, and the failures a client sees for files that hold no type library.
#include "platform/api/typelib_loader.h"
#include "platform/linux/typelib/tests/typelib_test_support.h"
#include "testing/pe_image.h"

#include <sys/stat.h>

namespace {

using namespace typelib_test;
using tarvik::test::BuildPeImage;

// Index -1 asks for the documentation of the library itself instead of one of its types.
std::string LibraryName(ITypeLib* lib) {
    UniqueBstr name;
    lib->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr);
    return Narrow(name.Get());
}

class TypeLibLoad : public ::testing::Test {
protected:
    // Both are builds of the same library, so the name cannot tell them apart. Their syskind can:
    // SYS_WIN64 for shapes and SYS_WIN32 for other.
    void SetUp() override {
        shapes = ReadBytes(FixtureLibraryPath("win64", "reader_shapes"));
        ASSERT_FALSE(shapes.empty());
        other = ReadBytes(FixtureLibraryPath("win32", "reader_shapes"));
        ASSERT_FALSE(other.empty());
    }
    Bytes shapes, other;
    TempFolder dir;
};

TEST_F(TypeLibLoad, PlainFileWithAndWithoutResourceNumber) {
    const std::string path = dir.Write("a.tlb", shapes);
    // A plain file has no resources to choose from, so the number is split off the path and has no
    // further effect: even \5 loads the one library.
    for (const std::string& text : {path, path + "\\1", path + "\\5"}) {
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(Load(text, lib), S_OK) << text;
        EXPECT_EQ(LibraryName(lib.Get()), "ReaderShapes");
    }
}

TEST_F(TypeLibLoad, ResourceNumberSelectsTheTypeLibOfAnImage) {
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        // Resources are numbered from 1 in the order given, so \1 is shapes and \2 is other.
        const std::string path = dir.Write("two.dll", BuildPeImage(pe32Plus, {shapes, other}));
        // No suffix means the first resource. Numbers start at 1, so \0 fails just as \3 does, and
        // the twenty nines exceed 64 bits and must not wrap round to a number that exists. The
        // syskind of a failing row is not looked at.
        const struct {
            std::string suffix;
            HRESULT hr;
            SYSKIND syskind;
        } cases[] = {{"", S_OK, SYS_WIN64},
                     {"\\1", S_OK, SYS_WIN64},
                     {"\\2", S_OK, SYS_WIN32},
                     {"\\3", TYPE_E_CANTLOADLIBRARY, SYS_WIN32},
                     {"\\0", TYPE_E_CANTLOADLIBRARY, SYS_WIN32},
                     {"\\99999999999999999999", TYPE_E_CANTLOADLIBRARY, SYS_WIN32}};
        for (const auto& c : cases) {
            ComPtr<ITypeLib> lib;
            ASSERT_EQ(Load(path + c.suffix, lib), c.hr) << c.suffix;
            if (FAILED(c.hr))
                continue;
            TLIBATTR* attr = nullptr;
            ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
            EXPECT_EQ(attr->syskind, c.syskind) << c.suffix;
            lib->ReleaseTLibAttr(attr);
        }
    }
}

// The third argument names the resource type. Lower-case letters still match, but a valid library
// under another type name is not picked up.
TEST_F(TypeLibLoad, TypeNameOfTheResourceIsMatchedIgnoringCase) {
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(Load(dir.Write("lower.dll", BuildPeImage(true, {shapes}, u"typelib")), lib), S_OK);
    EXPECT_EQ(Load(dir.Write("other.dll", BuildPeImage(true, {shapes}, u"REGINST")), lib),
              TYPE_E_CANTLOADLIBRARY);
}

TEST_F(TypeLibLoad, FilesWithoutATypeLibFail) {
    // The signature counts only at the very start of a file, and here it begins at the second
    // byte.
    Bytes msftInText = {'x', 'M', 'S', 'F', 'T', 0, 0, 0};
    // SLTG is the signature of the older type library format. It is recognised but not read, hence
    // an error code of its own.
    Bytes sltg = {'S', 'L', 'T', 'G', 0, 0, 0, 0};
    // A proper image whose type library resource holds plain text: finding the resource is not
    // enough, its bytes must be a library too.
    Bytes imageOfText = BuildPeImage(true, {{'h', 'e', 'l', 'l', 'o'}});
    const struct {
        const char* name;
        Bytes bytes;
        HRESULT hr;
    } cases[] = {{"empty.tlb", {}, TYPE_E_CANTLOADLIBRARY},
                 {"text.tlb", msftInText, TYPE_E_CANTLOADLIBRARY},
                 {"old.tlb", sltg, TYPE_E_UNSUPFORMAT},
                 {"text.dll", imageOfText, TYPE_E_CANTLOADLIBRARY},
                 {"none.dll", BuildPeImage(false, {}), TYPE_E_CANTLOADLIBRARY}};
    for (const auto& c : cases) {
        ComPtr<ITypeLib> lib;
        EXPECT_EQ(Load(dir.Write(c.name, c.bytes), lib), c.hr) << c.name;
        EXPECT_FALSE(lib);
    }
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(Load(dir.Path() + "/missing.tlb", lib), TYPE_E_CANTLOADLIBRARY);
    // A directory exists and has a path, yet is refused like a missing file.
    EXPECT_EQ(Load(dir.Path(), lib), TYPE_E_CANTLOADLIBRARY);
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here, so a loader that simply opened it would hang the test.
    const std::string pipe = dir.Path() + "/pipe.tlb";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(Load(pipe, lib), TYPE_E_CANTLOADLIBRARY); // refused, not waited on
    EXPECT_EQ(LoadTypeLib(nullptr, lib.Put()), E_INVALIDARG);
}

// A damaged library inside a program file is placed by its offset in the whole file.
TEST_F(TypeLibLoad, DamageInAResourceIsPlacedInTheFile) {
    Bytes damaged = shapes;
    const MsftLayout layout(shapes);
    // Clears the marker in one entry of the segment directory. This moves no bytes, so offsets
    // taken from the intact shapes hold for the damaged copy as well.
    PutU32(damaged, layout.SegmentEntry(msft::kImportInfoSegment) + msft::SegmentEntry::kMarker, 0);
    const Bytes image = BuildPeImage(true, {damaged});
    const Bytes magic = {'M', 'S', 'F', 'T'};
    // The first MSFT in the image is taken as the start of the embedded library.
    const auto found = std::search(image.begin(), image.end(), magic.begin(), magic.end());
    ASSERT_NE(found, image.end());
    ComPtr<ITypeLib> lib;
    std::optional<TypeLibDamage> damage;
    EXPECT_EQ(LoadTypeLibWithOptions(FromAnsi(dir.Write("damaged.dll", image)).c_str(),
                                     TypeLibLoadOptions{}, lib.Put(), &damage),
              TYPE_E_INVDATAREAD);
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->part, TypeLibPart::SegmentDirectory);
    EXPECT_EQ(damage->fault, TypeLibFault::BadMarker);
    // The expected place is the library's start in the image plus the entry's offset in the
    // library. With a start of 0x400 and an entry at 0x100, damage is reported at 0x500.
    EXPECT_EQ(damage->offset, (found - image.begin()) + static_cast<std::int64_t>(layout.SegmentEntry(
                                                           msft::kImportInfoSegment)));
}

TEST_F(TypeLibLoad, PathResolverMapsTheFilePartOnly) {
    const std::string path = dir.Write("real.tlb", shapes);
    std::string seen;
    TypeLibLoadOptions options;
    // The resolver must be handed the path without its \1. What it returns is the file that gets
    // opened, which is why a Windows path with no counterpart here still loads.
    options.pathResolver = [&](const std::string& p) {
        seen = p;
        return path;
    };
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(Load("C:\\libs\\shapes.tlb\\1", lib, options), S_OK);
    EXPECT_EQ(seen, "C:\\libs\\shapes.tlb");
}

TEST_F(TypeLibLoad, PointerSizeOptionAcceptsOnlyFourAndEight) {
    const std::string path = dir.Write("shapes.tlb", shapes);
    const struct {
        int pointerSize;
        HRESULT hr;
    } cases[] = {{8, S_OK}, {4, S_OK}, {6, E_INVALIDARG}, {0, E_INVALIDARG}};
    for (const auto& c : cases) {
        ComPtr<ITypeLib> lib;
        EXPECT_EQ(Load(path, lib, ProcessView(c.pointerSize)), c.hr) << c.pointerSize;
        // A library comes back exactly when the call succeeds; a refused pointer size leaves lib
        // empty.
        EXPECT_EQ(static_cast<bool>(lib), SUCCEEDED(c.hr)) << c.pointerSize;
    }
}

TEST_F(TypeLibLoad, TheLibraryOutlivesItsFileAndItsOwnReference) {
    const std::string path = dir.Write("gone.tlb", shapes);
    ComPtr<ITypeInfo> info;
    {
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(Load(path, lib), S_OK);
        // The file goes while the library is loaded, and the library's own pointer goes at the end
        // of this block. From then on info alone must keep everything alive, with nothing left on
        // disk to read again.
        std::filesystem::remove(path);
        info = TypeByName(lib.Get(), "IShapeCalls");
    }
    ComPtr<ITypeLib> container;
    UINT index = 0;
    ASSERT_EQ(info->GetContainingTypeLib(container.Put(), &index), S_OK);
    EXPECT_EQ(LibraryName(container.Get()), "ReaderShapes");
    EXPECT_EQ(index, 9u);
}

// A program file tells the numbers of its type library resources; other files are no program.
TEST_F(TypeLibLoad, ResourceNumbersOfAProgramFile) {
    EXPECT_EQ(TypeLibResourcesOfFile(dir.Write("two.dll", BuildPeImage(true, {shapes, other}))),
              (std::vector<unsigned>{1, 2}));
    // An image without type libraries gives an empty list, whereas a file that is no image, or is
    // missing, gives nullopt.
    EXPECT_EQ(TypeLibResourcesOfFile(dir.Write("none.dll", BuildPeImage(false, {}))),
              std::vector<unsigned>{});
    EXPECT_EQ(
        TypeLibResourcesOfFile(dir.Write("reg.dll", BuildPeImage(true, {shapes}, u"REGINST"))),
        std::vector<unsigned>{});
    EXPECT_EQ(TypeLibResourcesOfFile(dir.Write("plain.tlb", shapes)), std::nullopt);
    EXPECT_EQ(TypeLibResourcesOfFile(dir.Path() + "/missing.dll"), std::nullopt);
}

// The files a library was read from grow by each import as it is loaded; an import found as a
// file that is no library is named for the reference and counts as read.
TEST_F(TypeLibLoad, FilesReadAreTheLibraryAndTheImportsLoaded) {
    const std::string importer =
        dir.Write("impa.tlb", ReadBytes(FixtureLibraryPath("imports", "impa")));
    const std::string imported =
        dir.Write("impb.tlb", ReadBytes(FixtureLibraryPath("imports", "impb")));
    // The first parameter is a pointer to an imported type, so the hreftype sits one level down,
    // behind lptdesc. It is copied before the FUNCDESC is released. The type info is handed back
    // too, because an hreftype has meaning only together with the type info it came from.
    const auto firstParameterType = [](ITypeLib* lib, ComPtr<ITypeInfo>& canvas) {
        canvas = TypeByName(lib, "IImpCanvas");
        FUNCDESC* fd = nullptr;
        EXPECT_EQ(canvas->GetFuncDesc(0, &fd), S_OK);
        const HREFTYPE href = fd->lprgelemdescParam[0].tdesc.lptdesc->hreftype;
        canvas->ReleaseFuncDesc(fd);
        return href;
    };
    {
        ComPtr<ITypeLib> lib;
        ASSERT_EQ(Load(importer, lib), S_OK);
        // Loading the importer does not open its import; that waits until a reference into it is
        // followed.
        EXPECT_EQ(TypeLibFilesRead(lib.Get()), std::vector<std::string>{importer});
        ComPtr<ITypeInfo> canvas;
        const HREFTYPE href = firstParameterType(lib.Get(), canvas);
        ComPtr<ITypeInfo> pen;
        ASSERT_EQ(canvas->GetRefTypeInfo(href, pen.Put()), S_OK);
        EXPECT_EQ(TypeLibFilesRead(lib.Get()), (std::vector<std::string>{importer, imported}));
        EXPECT_EQ(UnloadableImportOfReference(canvas.Get(), href), "");
    }
    // The import is replaced and the importer loaded afresh, since the library above had already
    // resolved its reference to the good file.
    dir.Write("impb.tlb", std::string_view("not a library"));
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(Load(importer, lib), S_OK);
    ComPtr<ITypeInfo> canvas;
    const HREFTYPE href = firstParameterType(lib.Get(), canvas);
    ComPtr<ITypeInfo> pen;
    EXPECT_NE(canvas->GetRefTypeInfo(href, pen.Put()), S_OK);
    // One function gives the import's name as the library refers to it, the other the full path of
    // the file that was found but could not be loaded.
    EXPECT_EQ(MissingImportOfReference(canvas.Get(), href), "impb.tlb");
    EXPECT_EQ(UnloadableImportOfReference(canvas.Get(), href), imported);
    EXPECT_EQ(TypeLibFilesRead(lib.Get()), (std::vector<std::string>{importer, imported}));
    EXPECT_EQ(TypeLibFilesRead(nullptr), std::vector<std::string>{});
}

} // namespace

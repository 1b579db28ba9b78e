// The record layouts tlbdump -records prints, read from the widl-built fixture of records
// and a union, in the view of each pointer size.
#include "platform/api/comptr.h"
#include "platform/api/typelib_loader.h"
#include "tools/record_layouts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace tarvik::tlbdump;

// Loads the fixture under arch in the view of pointerSize and returns its layout text. A failed
// load is recorded as a test failure naming the path, but the text still comes back, so the
// caller's comparison then shows the "load FAILED" line.
std::string Layouts(const char* arch, int pointerSize) {
    const std::string path = (fs::path(TARVIK_FIXTURE_DIR) / arch / "reader_layouts.tlb").string();
    OleString wide(path.begin(), path.end());
    TypeLibLoadOptions options;
    options.pointerSize = pointerSize;
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadTypeLibWithOptions(wide.c_str(), options, lib.Put());
    DumpOutput out(DumpOutput::Mode::Memory);
    EXPECT_EQ(DumpLoadResultWith("layouts 1", DumpRecordLayouts, hr, lib.Get(), out), kExitLoaded)
        << path;
    return out.Text();
}

// One view of the same fixture: arch picks the directory and pointerSize must agree with it,
// because withText holds offsets worked out for that width.
struct LayoutCase {
    const char* arch;
    int pointerSize;
    const char* withText; // the record whose BSTR field is pointer-sized
};

class RecordLayouts : public testing::TestWithParam<LayoutCase> {};

// Pair and Both hold only fixed-size fields, so their lines are shared by the two views. withText
// is spliced in between and must carry the whole of record 1. The union's fields both sit at
// offset 0.
TEST_P(RecordLayouts, EveryRecordAndUnionWithItsSizeAndFieldOffsets) {
    const LayoutCase& c = GetParam();
    const std::string expected =
        std::string("layouts 1\n"
                    "record 0 kind=RECORD size=8 align=4 vars=2 name=\"Pair\"\n"
                    "field 0 0 varkind=PERINSTANCE oInst=0 type=VT_I4 name=\"a\"\n"
                    "field 0 1 varkind=PERINSTANCE oInst=4 type=VT_I4 name=\"b\"\n") +
        c.withText +
        "record 2 kind=UNION size=8 align=8 vars=2 name=\"Both\"\n"
        "field 2 0 varkind=PERINSTANCE oInst=0 type=VT_I4 name=\"l\"\n"
        "field 2 1 varkind=PERINSTANCE oInst=0 type=VT_R8 name=\"d\"\n"
        "end\n";
    EXPECT_EQ(Layouts(c.arch, c.pointerSize), expected);
}

// In win64 the BSTR takes bytes 0 to 7 and n bytes 8 to 11; 12 rounds up to 16 for alignment 8. In
// win32 they take 4 + 4 = 8 with no padding.
INSTANTIATE_TEST_SUITE_P(
    BothWidths, RecordLayouts,
    testing::Values(LayoutCase{"win64", 8,
                               "record 1 kind=RECORD size=16 align=8 vars=2 name=\"WithText\"\n"
                               "field 1 0 varkind=PERINSTANCE oInst=0 type=VT_BSTR name=\"s\"\n"
                               "field 1 1 varkind=PERINSTANCE oInst=8 type=VT_I4 name=\"n\"\n"},
                    LayoutCase{"win32", 4,
                               "record 1 kind=RECORD size=8 align=4 vars=2 name=\"WithText\"\n"
                               "field 1 0 varkind=PERINSTANCE oInst=0 type=VT_BSTR name=\"s\"\n"
                               "field 1 1 varkind=PERINSTANCE oInst=4 type=VT_I4 name=\"n\"\n"}));

// With a null library the body is not called; the header and the closing "end" still frame the
// reason.
TEST(RecordLayoutsLoad, FailedLoadGivesTheReasonAndStatusTwo) {
    DumpOutput out(DumpOutput::Mode::Memory);
    EXPECT_EQ(DumpLoadResultWith("layouts 1", DumpRecordLayouts, E_FAIL, nullptr, out),
              kExitLoadFailed);
    EXPECT_EQ(out.Text(), "layouts 1\nload FAILED(0x80004005)\nend\n");
}

} // namespace

/*
 * Checks that the stream sink writes each line feed as carriage return + line feed and reports a
 * stream that fails. Most tests write to a temporary file, directly or through a CTemplateWriter,
 * and compare the bytes that ReadBack fetches. Failures come from /dev/full, a device that opens
 * normally but refuses what is written to it; where it cannot be opened, the checks that need it
 * are skipped.
 */
#include "templates/template_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// A stream used for both writing and reading needs a flush or a reposition between the two, so
// both come before the first read.
std::string ReadBack(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string bytes;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

TEST(FileSink, WritesEachLineFeedAsCrLf) {
    UniqueFile file(std::tmpfile());
    ASSERT_TRUE(file);
    CTemplateWriter writer;
    writer.SetOutput(&FileSink, file.get());
    writer.WriteTemplate("! @name.f90\n\n\tMODULE @name\n\tEND", {{"name", "SHAPES"}});
    // The text before ended without a line feed, so this one continues its last line: END and
    // MODULE meet on one line.
    writer.WriteTemplate(" MODULE\n");
    EXPECT_EQ(ReadBack(file.get()), "! SHAPES.f90\r\n\r\n\tMODULE SHAPES\r\n\tEND MODULE\r\n");
}

TEST(FileSink, PieceWithoutLineFeedIsWrittenAsIs) {
    UniqueFile file(std::tmpfile());
    ASSERT_TRUE(file);
    EXPECT_NE(FileSink(nullptr, "a\rb", file.get()), 0);
    // An empty piece writes nothing and still succeeds, since only the stream's error state
    // decides.
    EXPECT_NE(FileSink(nullptr, "", file.get()), 0);
    EXPECT_EQ(ReadBack(file.get()), "a\rb");
}

// The line form writes what FileSink writes, through a large buffer and through none (so
// that both the stream's buffer and its own writes are taken).
TEST(FileSink, LineFormWritesWhatTheSinkWrites) {
    const std::string longLine = std::string(5000, 'x') + "\n";
    // A carriage return already in the text is kept: a, CR, b, CR, LF goes out as a, CR, b, CR,
    // CR, LF in both forms.
    const char* const lines[] = {"\tMODULE A\n", "\n", "a\rb\r\n", "", "last", longLine.c_str()};
    for (bool buffered : {true, false}) {
        UniqueFile bySink(std::tmpfile());
        UniqueFile byLine(std::tmpfile());
        ASSERT_TRUE(bySink && byLine);
        FileSinkBuffer buffer;
        if (buffered)
            ASSERT_TRUE(buffer.Attach(byLine.get()));
        else
            std::setvbuf(byLine.get(), nullptr, _IONBF, 0);
        for (const char* line : lines) {
            EXPECT_NE(FileSink(nullptr, line, bySink.get()), 0);
            EXPECT_TRUE(FileSinkWriteLine(byLine.get(), line));
        }
        EXPECT_EQ(ReadBack(byLine.get()), ReadBack(bySink.get())) << buffered;
    }
}

TEST(FileSink, NoStreamIsFailure) {
    EXPECT_EQ(FileSink(nullptr, "x\n", nullptr), 0);
}

UniqueFile OpenFullDevice(bool buffered) {
    UniqueFile file(std::fopen("/dev/full", "w"));
    if (file && !buffered)
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return file;
}

TEST(FileSink, FailedWriteIsReported) {
    for (bool buffered : {false, true}) {
        UniqueFile file = OpenFullDevice(buffered);
        if (!file)
            GTEST_SKIP() << "no /dev/full";
        // Larger than any stdio buffer, so the buffered stream must write through too.
        std::string line(1 << 16, 'x');
        line += '\n';
        EXPECT_EQ(FileSink(nullptr, line.c_str(), file.get()), 0) << buffered;
        // A buffered stream could take these few bytes; the error flag left set by the first
        // failure is what makes the call fail.
        EXPECT_EQ(FileSink(nullptr, "later\n", file.get()), 0) << "stays failed " << buffered;
    }
}

TEST(FileSink, FullDiskMakesEmitGiveTwo) {
    UniqueFile file = OpenFullDevice(false);
    if (!file)
        GTEST_SKIP() << "no /dev/full";
    CTemplateWriter writer;
    writer.SetOutput(&FileSink, file.get());
    CTemplate* tmpl = writer.CreateTemplate("\tEND MODULE\n");
    EXPECT_EQ(writer.Emit(tmpl), kTemplateSinkFailed);
    EXPECT_THROW(writer.WriteTemplate("\tEND MODULE\n"), tarvik::GenerationError);
}

TEST(FileSinkBuffer, LargeBufferKeepsBytesAndFailures) {
    std::string line(100000, 'x');
    line += '\n';
    {
        // Declared before the file so that it is destroyed after it, because closing the stream
        // may still use this memory.
        FileSinkBuffer buffer;
        UniqueFile file(std::tmpfile());
        ASSERT_TRUE(file);
        ASSERT_TRUE(buffer.Attach(file.get()));
        for (int i = 0; i < 20; ++i) // more than the buffer holds
            ASSERT_NE(FileSink(nullptr, line.c_str(), file.get()), 0);
        const std::string bytes = ReadBack(file.get());
        // Each line of 100001 bytes grows by one carriage return, so 20 lines give 2000040 bytes,
        // past the buffer's 1048576.
        EXPECT_EQ(bytes.size(), 20 * (line.size() + 1));
        EXPECT_EQ(bytes.substr(line.size() - 2, 4), "x\r\nx");
    }
    FileSinkBuffer buffer;
    UniqueFile full = OpenFullDevice(true);
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(buffer.Attach(full.get()));
    FileSink(nullptr, line.c_str(), full.get());
    // What the buffer still holds fails when it is flushed, as the driver does before closing.
    EXPECT_NE(std::fflush(full.get()), 0);
    EXPECT_NE(std::ferror(full.get()), 0);
    // Attach turns a null stream away before it touches m_buffer, so the memory that full still
    // uses stays in place.
    EXPECT_FALSE(buffer.Attach(nullptr));
}

} // namespace

/*
 * Checks the life of templates in CTemplateWriter, the codes its operations give, and the one-call
 * and scoped ways of emitting. The tests install RecordingSink as output, expand short texts and
 * compare the recorded pieces with the expected lines. Writers derived from CTemplateWriter
 * override Emit, either to note which templates passed through it or to delete the template during
 * its own write. Deleted templates stay in the writer's pool memory, so the tests can still pass
 * their pointers back and expect kTemplateNotLive.
 */
#include "templates/template_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records every sink call; fails the call numbered failAt (1-based) and every later one.
struct RecordingSink {
    std::vector<std::string> pieces;
    std::vector<CTemplate*> templates;
    std::vector<std::string> pieceViews; // what the template's Piece showed during each call
    size_t failAt = 0;

    // The piece is copied at once, because the writer ends it with a NUL only for the length of
    // the call. The call is counted before the result is worked out: with failAt 2 the first call
    // gives 1 < 2, success, and the second 2 < 2, failure.
    static int Call(CTemplate* tmpl, const char* piece, void* context) {
        auto* self = static_cast<RecordingSink*>(context);
        self->pieces.emplace_back(piece);
        self->templates.push_back(tmpl);
        // Comparing addresses shows that Piece is a view of the very bytes handed over; anything
        // else is recorded as a text that no expected piece matches.
        const bool measured = tmpl && tmpl->Piece().data() == piece;
        self->pieceViews.emplace_back(measured ? tmpl->Piece() : "(elsewhere)");
        return self->failAt == 0 || self->pieces.size() < self->failAt;
    }
};

class TemplateWriterTest : public testing::Test {
protected:
    void SetUp() override { writer.SetOutput(&RecordingSink::Call, &sink); }

    CTemplateWriter writer;
    RecordingSink sink;
};

TEST(TemplateWriterNoSink, EmitGivesOneAndExpandsNothing) {
    CTemplateWriter writer;
    CTemplate* tmpl = writer.CreateTemplate("text @a\n");
    ASSERT_EQ(writer.SetVariable(tmpl, "a", "A"), 0);
    EXPECT_EQ(writer.Emit(tmpl), kTemplateNoSink);
    // Emit looks for the sink before it expands, so the result is still the empty one that
    // CreateTemplate left.
    EXPECT_EQ(tmpl->Result(), "");
    EXPECT_EQ(writer.DeleteTemplate(tmpl), 0);
}

TEST_F(TemplateWriterTest, OperationsOnTemplatesNotLiveHereGiveThree) {
    CTemplate* deleted = writer.CreateTemplate("x\n");
    ASSERT_EQ(writer.DeleteTemplate(deleted), 0);
    CTemplateWriter other;
    CTemplate* foreign = other.CreateTemplate("y\n");
    // Three ways of not being live: deleted lies in this writer's blocks with its flag off,
    // foreign has its flag on but lies in another writer's block, and null is turned away before
    // either check.
    for (CTemplate* tmpl : {deleted, foreign, static_cast<CTemplate*>(nullptr)}) {
        EXPECT_EQ(writer.Emit(tmpl), kTemplateNotLive);
        EXPECT_EQ(writer.SetVariable(tmpl, "a", "A"), kTemplateNotLive);
        EXPECT_EQ(writer.DeleteTemplate(tmpl), kTemplateNotLive);
    }
    EXPECT_TRUE(sink.pieces.empty());
    // Shows that the refused SetVariable left the other writer's template untouched.
    EXPECT_TRUE(foreign->Value("a").empty());
}

TEST_F(TemplateWriterTest, ResultReachesSinkLineByLine) {
    CTemplate* tmpl = writer.CreateTemplate("first @a\n\nlast");
    ASSERT_EQ(writer.SetVariable(tmpl, "a", "A"), 0);
    EXPECT_EQ(writer.Emit(tmpl), 0);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"first A\n", "\n", "last"}));
    // One template, three calls: the writer passes the same pointer with each line.
    EXPECT_EQ(sink.templates, (std::vector<CTemplate*>(3, tmpl)));
    EXPECT_EQ(sink.pieceViews, sink.pieces);
    EXPECT_TRUE(tmpl->Piece().empty());
    EXPECT_EQ(tmpl->Result(), "first A\n\nlast");
}

TEST_F(TemplateWriterTest, EmptyExpansionNeverCallsSink) {
    // An optional part whose variable is not set yields nothing, so the result has no bytes and
    // the writing loop ends before its first call.
    CTemplate* tmpl = writer.CreateTemplate("[optional @missing]");
    EXPECT_EQ(writer.Emit(tmpl), 0);
    EXPECT_TRUE(sink.pieces.empty());
}

TEST_F(TemplateWriterTest, FailingSinkStopsWithTwo) {
    sink.failAt = 2;
    CTemplate* tmpl = writer.CreateTemplate("one\ntwo\nthree\n");
    EXPECT_EQ(writer.Emit(tmpl), kTemplateSinkFailed);
    // The line that failed is recorded too, since the sink notes it before refusing; the third is
    // not handed over.
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"one\n", "two\n"}));
}

TEST_F(TemplateWriterTest, FailedExpansionWritesTextSoFarAndGivesItsCode) {
    CTemplate* tmpl = writer.CreateTemplate("line\nbefore @missing after\n");
    EXPECT_EQ(writer.Emit(tmpl), kTemplateMissingVariable);
    // The result is written even after a failed expansion: the literal in front of @missing was
    // already in it, what follows was not.
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"line\n", "before "}));
}

TEST_F(TemplateWriterTest, ExpansionCodeWinsOverSinkFailure) {
    sink.failAt = 1;
    CTemplate* tmpl = writer.CreateTemplate("a\nb @missing");
    // Both steps fail here: the expansion with 4 and the sink, on its first line, with 2. Emit
    // gives the expansion's code whenever it is not 0.
    EXPECT_EQ(writer.Emit(tmpl), kTemplateMissingVariable);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"a\n"}));
}

TEST_F(TemplateWriterTest, VariablesKeepLastValueAndStayAfterFailure) {
    CTemplate* tmpl = writer.CreateTemplate("@a @b\n");
    ASSERT_EQ(writer.SetVariable(tmpl, "a", "first"), 0);
    ASSERT_EQ(writer.SetVariable(tmpl, "a", "second"), 0);
    EXPECT_EQ(writer.Emit(tmpl), kTemplateMissingVariable);
    ASSERT_EQ(writer.SetVariable(tmpl, "b", "B"), 0);
    EXPECT_EQ(writer.Emit(tmpl), 0);
    // Each Emit expands from the start into an emptied result, so the second piece repeats the
    // value of a instead of continuing after the first.
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"second ", "second B\n"}));
}

TEST_F(TemplateWriterTest, ValueIsCopiedUpToNul) {
    CTemplate* tmpl = writer.CreateTemplate("<@a>");
    // The explicit length keeps the bytes behind the NUL in the string, so it is the writer that
    // has to cut the value to ab.
    std::string value("ab\0cd", 5);
    ASSERT_EQ(writer.SetVariable(tmpl, "a", value), 0);
    // Changing the source after SetVariable shows that the template holds its own copy.
    value = "changed";
    EXPECT_EQ(writer.Emit(tmpl), 0);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"<ab>"}));
}

TEST_F(TemplateWriterTest, SeveralTemplatesLiveAtOnce) {
    CTemplate* a = writer.CreateTemplate("a\n");
    CTemplate* b = writer.CreateTemplate("b\n");
    CTemplate* c = writer.CreateTemplate("c\n");
    ASSERT_EQ(writer.DeleteTemplate(b), 0);
    EXPECT_EQ(writer.Emit(c), 0);
    EXPECT_EQ(writer.Emit(a), 0);
    EXPECT_EQ(writer.Emit(b), kTemplateNotLive);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"c\n", "a\n"}));
    // a and c are left for the writer's destructor (LSan checks they go).
}

TEST_F(TemplateWriterTest, TemplateMadeAgainStartsEmpty) {
    std::vector<CTemplate*> made;
    for (int round = 0; round < 40; ++round) { // past the first blocks of the pool
        CTemplate* tmpl = writer.CreateTemplate("[@a ]@b\n");
        // Free templates are handed out last in, first out, so round 3 gets the one deleted in
        // round 2, which had a set to A. Start has to clear that value.
        EXPECT_TRUE(tmpl->Value("a").empty()) << round;
        EXPECT_TRUE(tmpl->Result().empty()) << round;
        ASSERT_EQ(writer.SetVariable(tmpl, "a", "A"), 0);
        ASSERT_EQ(writer.SetVariable(tmpl, "b", std::to_string(round)), 0);
        made.push_back(tmpl);
        if (round % 3 == 2) { // some are deleted and made again, some stay live
            ASSERT_EQ(writer.DeleteTemplate(tmpl), 0);
            EXPECT_EQ(writer.Emit(tmpl), kTemplateNotLive);
        }
    }
    // Round 37 is one of those that stay live (37 % 3 is 1), and the template must still hold its
    // own variables after the later rounds.
    EXPECT_EQ(writer.Emit(made[37]), 0);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"A 37\n"}));
    // Lies outside the writer's blocks, so the address search alone rejects it.
    CTemplate notMade;
    EXPECT_EQ(writer.Emit(&notMade), kTemplateNotLive);
}

// The writer reads each text once; a text changed in place (or a new one at the address of
// one gone) is read again, as it is after so many other texts that the writer drops the first.
TEST_F(TemplateWriterTest, TextChangedAtTheSameAddressIsReadAgain) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // All cases go through the one array below, so the address stays the same while the text
    // changes. The last case repeats the first, whose parse has been replaced by then. An empty
    // expected text stands for no sink call.
    const Case cases[] = {{"a @x\n", "a X\n"},   {"[@y]b\n", "b\n"}, {"c @x\n", "c X\n"},
                          {"{@x|@y}\n", "X\n"}, {"", ""},          {"a @x\n", "a X\n"}};
    std::vector<std::string> others;
    // 1100 texts exceed the 1024 parses a writer keeps, which makes it clear its map and the
    // recent entries that point into it. All the strings exist before the first is used, so each
    // has an address of its own.
    for (int i = 0; i < 1100; ++i)
        others.push_back(std::to_string(i) + "\n");
    char text[16];
    for (bool manyBetween : {false, true}) {
        for (const Case& c : cases) {
            std::strcpy(text, c.text);
            sink.pieces.clear();
            EXPECT_EQ(writer.TryWriteTemplate(text, {{"x", "X"}}), 0) << c.text;
            EXPECT_EQ(sink.pieces, (std::vector<std::string>(*c.expected ? 1 : 0, c.expected)))
                << c.text;
            if (manyBetween) {
                for (const std::string& other : others)
                    ASSERT_EQ(writer.TryWriteTemplate(other.c_str()), 0);
            }
        }
    }
}

TEST_F(TemplateWriterTest, SetOutputReplacesSinkAndContext) {
    RecordingSink second;
    writer.SetOutput(&RecordingSink::Call, &second);
    CTemplate* tmpl = writer.CreateTemplate("x\n");
    EXPECT_EQ(writer.Emit(tmpl), 0);
    EXPECT_TRUE(sink.pieces.empty());
    EXPECT_EQ(second.pieces, (std::vector<std::string>{"x\n"}));
}

TEST(TemplateWriterLifetime, DestroyingWriterWritesNothing) {
    RecordingSink sink;
    {
        CTemplateWriter writer;
        writer.SetOutput(&RecordingSink::Call, &sink);
        // Both templates are left live, one with its variable set, to show that destruction does
        // not emit them.
        writer.SetVariable(writer.CreateTemplate("@a\n"), "a", "A");
        writer.CreateTemplate("b\n");
    }
    EXPECT_TRUE(sink.pieces.empty());
}

// A writer that sees every Emit, as the module generator does.
class ProbeWriter : public CTemplateWriter {
public:
    int Emit(CTemplate* tmpl) override {
        // Noted before the base call, so templates whose emission fails are listed as well.
        emitted.push_back(tmpl);
        return CTemplateWriter::Emit(tmpl);
    }

    std::vector<CTemplate*> emitted;
};

class EmissionProtocolTest : public testing::Test {
protected:
    void SetUp() override { writer.SetOutput(&RecordingSink::Call, &sink); }

    // Every template the protocol emitted is gone afterwards.
    void ExpectNoneLive() {
        // The list may hold one pointer several times, as the pool hands the same template out
        // again; each entry must still give kTemplateNotLive. A template left live would be
        // deleted here with code 0 and fail the check.
        for (CTemplate* tmpl : writer.emitted)
            EXPECT_EQ(writer.DeleteTemplate(tmpl), kTemplateNotLive);
    }

    ProbeWriter writer;
    RecordingSink sink;
};

TEST_F(EmissionProtocolTest, WriteTemplateSetsEmitsAndDeletes) {
    std::string name = "Colors";
    // The empty docstring drops the optional part but not the space in front of it, hence the
    // blank after Colors in the expected line. The null value counts as empty, and a name the text
    // does not mention is ignored.
    writer.WriteTemplate("\t\t! @enumname [(@docstring)]\n",
                         {{"enumname", name}, {"docstring", ""}, {"unused", nullptr}});
    writer.WriteTemplate("\tEND MODULE\n", {});
    // A vector goes through the span overload, for lists built at run time.
    std::vector<TemplateVariable> built{{"a", std::string_view("A")}};
    writer.WriteTemplate("@a\n", built);
    // A name given twice keeps its later value, and a value ends at a NUL, as with SetVariable.
    writer.WriteTemplate("@a[ @b]\n", {{"a", "first"}, {"b", std::string_view("\0B", 2)},
                                        {"a", std::string_view("second\0rest", 11)}});
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"\t\t! Colors \n", "\tEND MODULE\n", "A\n",
                                                     "second\n"}));
    EXPECT_EQ(writer.emitted.size(), 4u);
    ExpectNoneLive();
}

TEST_F(EmissionProtocolTest, WriteTemplateThrowsAndStillDeletes) {
    auto expectThrows = [&](const char* text, int code) {
        try {
            writer.WriteTemplate(text, {{"a", "A"}});
            ADD_FAILURE() << text;
        } catch (const tarvik::GenerationError& thrown) {
            EXPECT_EQ(thrown.Code(), code) << text;
        }
    };
    expectThrows("@a @b\n", kTemplateMissingVariable);
    // The alternative x has no variable to miss, so it applies along with @a; the A already
    // produced is still written.
    expectThrows("{@a|x}", kTemplateSeveralApply);
    writer.SetOutput(nullptr, nullptr);
    expectThrows("@a\n", kTemplateNoSink);
    // The override runs before the base class looks for a sink, so the third write is counted
    // although it wrote nothing.
    EXPECT_EQ(writer.emitted.size(), 3u);
    ExpectNoneLive();
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"A ", "A"}));
}

TEST_F(EmissionProtocolTest, TryWriteTemplateGivesCodeWithoutThrowing) {
    EXPECT_EQ(writer.TryWriteTemplate("@a\n", {{"a", "A"}}), 0);
    EXPECT_EQ(writer.TryWriteTemplate("x @a\n"), kTemplateMissingVariable);
    writer.SetOutput(nullptr, nullptr);
    EXPECT_EQ(writer.TryWriteTemplate("y\n"), kTemplateNoSink);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"A\n", "x "}));
    EXPECT_EQ(writer.emitted.size(), 3u);
    ExpectNoneLive();
}

TEST_F(EmissionProtocolTest, ScopedTemplateDeletesOnEveryPath) {
    CTemplate* kept = nullptr;
    // An empty value counts as not set, so the second Emit stops at @a with nothing produced and
    // only the first line reaches the sink. The exception leaves the scope, and the destructor
    // deletes the template on the way.
    EXPECT_THROW(
        {
            CScopedTemplate tmpl(writer, "@a[ @b]\n");
            kept = tmpl.Get();
            tmpl.Set("a", "A").Set("b", "B");
            tmpl.Emit();
            tmpl.Set("a", "");
            tmpl.Emit();
        },
        tarvik::GenerationError);
    EXPECT_EQ(writer.DeleteTemplate(kept), kTemplateNotLive);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"A B\n"}));
}

// A writer whose Emit deletes the template itself: the one-shot write must not give it back to
// the pool a second time, or two later templates would be one.
class SelfDeletingWriter : public CTemplateWriter {
public:
    int Emit(CTemplate* tmpl) override {
        const int code = CTemplateWriter::Emit(tmpl);
        DeleteTemplate(tmpl);
        return code;
    }
};

TEST(EmissionProtocolSelfDelete, TemplateDeletedDuringItsWriteIsPooledOnce) {
    SelfDeletingWriter writer;
    RecordingSink sink;
    writer.SetOutput(&RecordingSink::Call, &sink);
    EXPECT_EQ(writer.TryWriteTemplate("@a\n", {{"a", "A"}}), 0);
    // The free list gives back the latest entry first, so a template put there twice would come
    // out of these two calls as the same pointer.
    CTemplate* first = writer.CreateTemplate("x\n");
    CTemplate* second = writer.CreateTemplate("y\n");
    EXPECT_NE(first, second);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"A\n"}));
}

} // namespace

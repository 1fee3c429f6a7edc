/*
 * Checks how text segments become backlog entries. Each Append joins the text of a segment's runs
 * into one entry, puts a pending line feed in front of it, and copies the result into
 * SYSTEM_last_text if the globals have that variable. The fixture chains a name table, a lookup, a
 * variable table and the backlog; the tests then read entries back as UTF-8 and compare the
 * variable with the newest one.
 */
#include "common/Errors.h"
#include "common/Utf.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/vm/GlobalsLookupTable.h"
#include "text/Backlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::text {
namespace {

using script::ConstantValue;
using script::SystemVariable;

// A globals table with every required SYSTEM_* variable, optionally SYSTEM_last_text, and a few others.
script::GlobalsLookupTable Globals(bool withLastText) {
    script::GlobalNameTable globals;
    // The leading "x" shifts the system variables by one, so a slot number is not simply the enum
    // value.
    globals.Names = {"x"};
    for (std::size_t i = 0; i < script::RequiredSystemVariableCount; ++i)
        globals.Names.emplace_back(script::SystemVariableName(static_cast<SystemVariable>(i)));
    if (withLastText) globals.Names.emplace_back("SYSTEM_last_text");
    globals.Names.emplace_back("y");
    // The indices are collected by name prefix after all names are in place, so they point at
    // final positions and leave out "x" and "y".
    for (std::size_t i = 0; i < globals.Names.size(); ++i)
        if (globals.Names[i].starts_with("SYSTEM")) globals.SystemIndices.push_back(static_cast<std::uint16_t>(i));
    return script::GlobalsLookupTable(script::SerializeGlobals(globals, {}));
}

// A text segment of (text, ruby text) runs; an empty ruby text means none.
std::shared_ptr<TextSegment> Segment(std::vector<std::pair<std::u16string, std::u16string>> runs) {
    std::vector<TextRun> out;
    for (auto& [text, ruby] : runs) {
        TextRun run;
        run.Text = TextSlice(text);
        // The flag is set only together with a ruby text, so a run never claims ruby it does not
        // have.
        if (!ruby.empty()) {
            run.RubyText = TextSlice(ruby);
            run.Flags = TextRunFlags::HasRuby;
        }
        run.Font = {"VL Gothic", FontStyle::Regular};
        run.Size = PtFontSize(1600);
        out.push_back(std::move(run));
    }
    return std::make_shared<TextSegment>(std::move(out));
}

std::string Text(const Backlog& backlog, std::int32_t i) { return Utf16ToUtf8(*backlog[i].Text); }

struct BacklogTest : ::testing::Test {
    // The default argument lets TEST_F build the fixture without parameters, while a derived
    // fixture can pass false. The 64 table slots start out uninitialized.
    explicit BacklogTest(bool withLastText = true)
        : names(Globals(withLastText)), lookup(names), table(64), backlog(lookup, table) {}

    // Only for fixtures whose globals contain the variable, since the slot is used as an index
    // unchecked.
    ConstantValue& LastText() { return table[static_cast<std::size_t>(lookup.Slot(SystemVariable::LastText))]; }

    // The order matters: lookup is built from names, and backlog from lookup and table.
    script::GlobalsLookupTable names;
    script::SystemVariableLookup lookup;
    std::vector<ConstantValue> table;
    Backlog backlog;
};

TEST_F(BacklogTest, RecordsPlainTextAndLineFeedsOfCompletedLines) {
    EXPECT_EQ(backlog.Count(), 0);
    EXPECT_FALSE(backlog.NewlinePending());
    EXPECT_GE(backlog.Entries().Capacity(), Backlog::InitialCapacity);

    // The first line has no leading line feed; runs are joined and ruby text is left out.
    backlog.Append(*Segment({{u"漢字", u"かんじ"}, {u" and ", u""}, {u"more", u""}}));
    // A dialogue line of two segments (split by a halt): one entry each, only the first after completion with "\n".
    backlog.SetNewlinePending(true);
    backlog.Append(*Segment({{u"second", u""}}));
    // Append has used up the flag, which is why "third" below gets no line feed.
    EXPECT_FALSE(backlog.NewlinePending());
    backlog.Append(*Segment({{u"third", u""}}));

    ASSERT_EQ(backlog.Count(), 3);
    EXPECT_EQ(Text(backlog, 0), "漢字 and more");
    EXPECT_EQ(Text(backlog, 1), "\nsecond");
    EXPECT_EQ(Text(backlog, 2), "third");
    EXPECT_EQ(LastText().Type(), script::BuiltInType::String);
    EXPECT_EQ(LastText().Text(), "third");
    EXPECT_THROW(backlog[3], IndexOutOfRangeException);
    EXPECT_THROW(backlog[-1], IndexOutOfRangeException);
}

TEST_F(BacklogTest, EmptySegmentRecordsOnlyAPendingLineFeed) {
    backlog.Append(*Segment({{u"kept", u""}}));
    // Ruby text does not count as content: a segment whose runs all have empty text adds no entry
    // and leaves the last text alone, just like one without runs.
    backlog.Append(*Segment({{u"", u""}, {u"", u"ruby only"}}));
    backlog.Append(*Segment({}));
    EXPECT_EQ(backlog.Count(), 1);
    EXPECT_EQ(LastText().Text(), "kept");

    // A pending line feed is content enough: the same empty segment now makes an entry of "\n" and
    // clears the flag.
    backlog.SetNewlinePending(true);
    backlog.Append(*Segment({{u"", u""}}));
    ASSERT_EQ(backlog.Count(), 2);
    EXPECT_EQ(Text(backlog, 1), "\n");
    EXPECT_EQ(LastText().Text(), "\n");
    EXPECT_FALSE(backlog.NewlinePending());
}

TEST_F(BacklogTest, GrowsPastItsInitialCapacityKeepingTheOldestLines) {
    const auto segment = Segment({{u"line", u""}});
    // Fills the backlog exactly to its initial capacity, so the next Append has to grow it. The
    // count of 1025 also fixes that capacity at 1024.
    for (std::uint32_t i = 0; i < Backlog::InitialCapacity; ++i) backlog.Append(*segment);
    backlog.Append(*Segment({{u"last", u""}}));
    ASSERT_EQ(backlog.Count(), 1025);
    EXPECT_GE(backlog.Entries().Capacity(), 2048u);
    EXPECT_EQ(Text(backlog, 0), "line");
    EXPECT_EQ(Text(backlog, 1024), "last");
}

TEST_F(BacklogTest, ClearDropsTheLinesButNotAPendingLineFeed) {
    backlog.Append(*Segment({{u"old", u""}}));
    backlog.Append(*Segment({{u"older", u""}}));
    backlog.SetNewlinePending(true);
    // The flag set just before outlives the clearing, so the first new entry still begins with a
    // line feed.
    backlog.Clear();
    EXPECT_EQ(backlog.Count(), 0);
    EXPECT_THROW(backlog[0], IndexOutOfRangeException);
    backlog.Append(*Segment({{u"new", u""}}));
    ASSERT_EQ(backlog.Count(), 1);
    EXPECT_EQ(Text(backlog, 0), "\nnew");
}

// Exists because TEST_F needs a fixture with a default constructor to choose the table without
// SYSTEM_last_text.
struct BacklogWithoutLastText : BacklogTest {
    BacklogWithoutLastText() : BacklogTest(false) {}
};

TEST_F(BacklogWithoutLastText, StillRecordsLinesAndTouchesNoVariable) {
    ASSERT_FALSE(lookup.IsPresent(SystemVariable::LastText));
    backlog.Append(*Segment({{u"a line", u""}}));
    ASSERT_EQ(backlog.Count(), 1);
    EXPECT_EQ(Text(backlog, 0), "a line");
    // Looks at all 64 slots, so a write through a wrong slot number would show up too; the
    // streamed index names the slot.
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].Type(), script::BuiltInType::Uninitialized) << i;
}

} // namespace
} // namespace kv::text

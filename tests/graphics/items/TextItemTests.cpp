// The text items' arithmetic and records: which backlog lines show, the view's numbers from script variables, the
// text clip on a target, the size of an empty layout, and the save records of pages, text blocks and boxes.
#include "engine/support/FakeSystemVariables.h"
#include "graphics/TextRenderContext.h"
#include "graphics/items/BacklogView.h"
#include "graphics/items/DialogueBox.h"
#include "graphics/items/DialoguePage.h"
#include "graphics/items/TextBlock.h"
#include "graphics/items/TextItemGeometry.h"
#include "support/MsgPackBytes.h"
#include "text/FontSettings.h"
#include "text/GlyphRasterizer.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::graphics {
namespace {

using testing::ReadBack;
using testing::Written;

TEST(BacklogVisibleLines, FirstAndEndLineFollowTheScrollValueAndStayInsideTheLayout) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::int32_t lines, rowMax;
        float v;
        std::int32_t first, end;
    };
    // With 100 lines and 10 rows, 90 lines are hidden. The first line is (1 - value) * 90, so 0.5
    // gives 45 and the end is 45 + 10 = 55. One hidden line at 0.5 gives 0.5, which rounds to the
    // even 0.
    const Case cases[] = {
        {"fewer lines than rows, any value", 3, 5, 0.0f, 0, 3},
        {"fewer lines than rows, value 1", 3, 5, 1.0f, 0, 3},
        {"a hundred lines at half", 100, 10, 0.5f, 45, 55},
        {"one hidden line at half rounds to even", 11, 10, 0.5f, 0, 10},
        {"value 0 shows the newest", 100, 10, 0.0f, 90, 100},
        {"value 1 shows the oldest", 100, 10, 1.0f, 0, 10},
        {"no lines", 0, 10, 0.5f, 0, 1},
        {"a negative row count shows no line", 5, -3, 0.0f, 4, 4},
        {"a negative row count at the oldest", 5, -3, 1.0f, 0, 0},
        {"a value above 1 is 1", 100, 10, 7.0f, 0, 10},
        {"a value below 0 is 0", 100, 10, -7.0f, 90, 100},
        {"NaN is 1", 100, 10, nan, 0, 10},
        {"a huge row count", 4, std::numeric_limits<std::int32_t>::max(), 0.0f, 0, 4},
    };
    for (const Case& c : cases) {
        const VisibleLines shown = VisibleLines::Of(c.lines, c.rowMax, c.v);
        EXPECT_EQ(shown.FirstLine, c.first) << c.name;
        EXPECT_EQ(shown.EndLine, c.end) << c.name;
        // An empty backlog answers 0 to 1, an end beyond its line count, so this bound holds only
        // when there are lines.
        if (c.lines > 0) {
            EXPECT_LE(shown.EndLine, c.lines) << c.name;
        }
        // Holds for negative row counts too: the end is never before the first line, so the range
        // can be empty but not reversed.
        EXPECT_LE(shown.FirstLine, shown.EndLine) << c.name;
    }
}

TEST(BacklogViewMetrics, ScriptNumbersAreTruncatedSaturatedAndAMissingWidthMeansNoLimit) {
    // Builds a variable store that knows just the names passed in. Leaving a name out is how the
    // cases below make a variable missing.
    auto numbers = [](std::vector<std::pair<std::string, script::ConstantValue>> values) {
        std::vector<std::string> names;
        for (const auto& [n, v] : values) names.push_back(n);
        // The store is constructed from the full list of names before the first Set, which is why
        // the values are walked twice.
        auto vars = std::make_unique<testing::FakeSystemVariables>(names);
        for (auto& [n, v] : values) vars->Set(n, v);
        return vars;
    };
    using V = script::ConstantValue;
    auto all = numbers({{"SYSTEM_backlog_position_x", V::Numeric(-12.7f)},
                        {"SYSTEM_backlog_position_y", V::Numeric(1e30f)},
                        {"SYSTEM_backlog_character_width", V::Numeric(std::nanf(""))},
                        {"SYSTEM_backlog_row_interval", V::Numeric(24.9f)},
                        {"SYSTEM_backlog_row_max", V::Numeric(-3)}});
    const BacklogViewMetrics m = BacklogViewMetrics::Read(*all);
    // Truncation goes toward zero: -12.7 becomes -12, where rounding down would give -13.
    EXPECT_EQ(m.X, -12);
    EXPECT_EQ(m.Y, std::numeric_limits<std::int32_t>::max());
    // A width that is present but NaN is read as 0, which differs from a missing width: that one
    // has no value at all.
    EXPECT_EQ(m.CharacterWidth, 0);
    EXPECT_EQ(m.RowInterval, 24);
    // Negative row counts pass through unchanged; VisibleLines is what turns them into an empty
    // range.
    EXPECT_EQ(m.RowMax, -3);

    auto noWidth = numbers({{"SYSTEM_backlog_position_x", V::Numeric(1)},
                            {"SYSTEM_backlog_position_y", V::Numeric(2)},
                            {"SYSTEM_backlog_row_interval", V::Numeric(3)},
                            {"SYSTEM_backlog_row_max", V::Numeric(4)}});
    EXPECT_FALSE(BacklogViewMetrics::Read(*noWidth).CharacterWidth.has_value());

    // A string is not converted to a number. It is refused with the same exception as a missing
    // row count.
    auto textRows = numbers({{"SYSTEM_backlog_position_x", V::Numeric(1)},
                             {"SYSTEM_backlog_position_y", V::Numeric(2)},
                             {"SYSTEM_backlog_row_interval", V::Numeric(3)},
                             {"SYSTEM_backlog_row_max", V::String("many")}});
    EXPECT_THROW(BacklogViewMetrics::Read(*textRows), InvalidOperationException);
    auto missingRows = numbers({{"SYSTEM_backlog_position_x", V::Numeric(1)},
                                {"SYSTEM_backlog_position_y", V::Numeric(2)},
                                {"SYSTEM_backlog_row_interval", V::Numeric(3)}});
    EXPECT_THROW(BacklogViewMetrics::Read(*missingRows), InvalidOperationException);
}

TEST(TextClip, TheScissorIsScaledToTheTargetCutByItAndNeverNegative) {
    struct Case {
        const char* name;
        TextClip clip;
        std::uint32_t designW, designH, targetW, targetH;
        ScissorRect expected;
    };
    // Both edges are cut and the size follows from them: x from -10 to 20 becomes 0 to 20, so the
    // width shrinks from 30 to 20. In the huge case the right edge is INT32_MIN + INT32_MAX = -1,
    // left of the target, so nothing remains.
    const Case cases[] = {
        {"inside", {10, 20, 30, 40}, 100, 100, 100, 100, {10, 20, 30, 40}},
        {"partly off the top left", {-10, -5, 30, 40}, 100, 100, 100, 100, {0, 0, 20, 35}},
        {"partly off the bottom right", {90, 80, 30, 40}, 100, 100, 100, 100, {90, 80, 10, 20}},
        {"wholly off screen", {-500, -500, 30, 40}, 100, 100, 100, 100, {0, 0, 0, 0}},
        {"a negative size", {10, 10, -5, -5}, 100, 100, 100, 100, {10, 10, 0, 0}},
        {"twice the design size", {10, 20, 30, 40}, 100, 100, 200, 200, {20, 40, 60, 80}},
        {"huge", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 100, 100, 100, 100, {0, 0, 0, 0}},
    };
    // The design size gives the scale: 200 over 100 doubles both the position and the size of the
    // clip.
    for (const Case& c : cases)
        EXPECT_EQ(TextRenderContext::ScissorOf(c.clip, c.designW, c.designH, c.targetW, c.targetH), c.expected)
            << c.name;
}

TEST(TextItemSize, AnEmptyLayoutMeasuresNothingAndTheLimitsCapTheText) {
    text::TextLayout empty(std::nullopt, std::nullopt, 24.0f, 0.4f);
    // With no text the result is the margin alone, so it changes with the margin passed in.
    EXPECT_EQ(TextItemSize(empty, DialoguePage::LoadTextMargin), (SizeF{0, 10}));
    EXPECT_EQ(TextItemSize(empty, TextBlock::CreateTextMargin), (SizeF{34, 43}));
    text::TextLayout limited(5, 7, std::nullopt, 0.4f);
    // The limits of 5 and 7 are smaller than the margin of 34 by 43, so the cap is applied after
    // the margin is added.
    EXPECT_EQ(TextItemSize(limited, TextBlock::CreateTextMargin), (SizeF{5, 7}));
    // Converting NaN or an out-of-range floating-point value to an integer with a plain cast is
    // undefined in C++, so these helpers must choose a result: 0 for NaN, otherwise the nearest
    // limit.
    EXPECT_EQ(SaturatingUnsigned(std::nan("")), 0u);
    EXPECT_EQ(SaturatingUnsigned(-1e300), 0u);
    EXPECT_EQ(SaturatingUnsigned(1e300), 0xFFFFFFFFu);
    EXPECT_EQ(SaturatingInt(-1e300), INT32_MIN);
    // Truncated toward zero like the other numbers: -1.5 becomes -1 and not -2.
    EXPECT_EQ(ClipOf({-1.5f, 2.9f, 1e20f, std::nanf("")}).X, -1);
    EXPECT_EQ(ClipOf({-1.5f, 2.9f, 1e20f, std::nanf("")}).Width, INT32_MAX);
    EXPECT_EQ(ClipOf({-1.5f, 2.9f, 1e20f, std::nanf("")}).Height, 0);
}

// Fills in just the identity and the key; the other fields keep their defaults. The two key
// numbers differ, so swapping them would show up in a comparison.
RenderItemSaveData SomeItem(const char* path) {
    RenderItemSaveData item;
    item.Entity.Id = engine::EntityId(path, 1);
    item.Key = {7, 3};
    return item;
}

TEST(TextItemRecords, PageBlockAndBoxRecordsReadBackWhatWasWritten) {
    DialoguePageSaveData page;
    page.Item = SomeItem("box/text");
    page.PageSize = PageSize{600, 200};
    page.LineHeight = 30;
    page.Margin = DialoguePage::LoadTextMargin;
    // Too large for a single byte, so the round trip also covers a wider integer form.
    page.ThreadId = 300;
    // The second line is absent rather than empty, and must come back as absent.
    page.Lines = {std::string("a<K>b"), std::nullopt};
    page.SegmentCount = 2;
    EXPECT_EQ(ReadBack<DialoguePageSaveData>(Written(page)), page);
    const testing::Bytes bytes = Written(page);
    EXPECT_EQ(bytes[0], 0x97); // an array of seven
    DialoguePageSaveData unsized = page;
    // A page without a size is a valid record: the missing value has to survive the round trip and
    // not turn into 0 by 0.
    unsized.PageSize.reset();
    EXPECT_EQ(ReadBack<DialoguePageSaveData>(Written(unsized)), unsized);

    TextBlockSaveData block;
    block.Item = SomeItem("caption");
    block.Margin = TextBlock::CreateTextMargin;
    block.Text = "<FONT size=30>x</FONT>";
    // One limit is set and the other is not, so a single record covers both forms. The unset one
    // is written last, which the tail check below uses.
    block.MaxWidth = 100;
    EXPECT_EQ(ReadBack<TextBlockSaveData>(Written(block)), block);
    EXPECT_EQ(Written(block)[0], 0x94);
    // No limit is written as the largest unsigned value, 0xFFFFFFFF (ce ff ff ff ff).
    const testing::Bytes blockBytes = Written(block);
    const testing::Bytes tail(blockBytes.end() - 5, blockBytes.end());
    EXPECT_EQ(testing::Hex(tail), "ce ff ff ff ff");
}

TEST(TextItemRecords, MalformedRecordsAreRefused) {
    DialoguePageSaveData page;
    page.Item = SomeItem("box/text");
    // One short line and a segment count left alone give the record a known tail: an array of one,
    // the string "a", then the count 0.
    page.Lines = {std::string("a")};
    testing::Bytes bytes = Written(page);
    // The line count claims far more strings than the record holds.
    const std::size_t linesAt = bytes.size() - 4; // 91 a1 61 00
    // Stops the test if the record's layout changes, since the edit below would otherwise damage
    // some other byte.
    ASSERT_EQ(bytes[linesAt], 0x91);
    // 0xdd announces an array whose length follows in four big-endian bytes. The bytes inserted
    // after it claim 2147483647 lines, while only a1 61 00 is left to read.
    bytes[linesAt] = 0xdd;
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(linesAt) + 1, {0x7f, 0xff, 0xff, 0xff});
    platform::MsgPackReader r(bytes);
    EXPECT_THROW(DialoguePageSaveData::Read(r), Exception);

    ConstraintBoxSaveData box;
    box.Item = SomeItem("box");
    box.Flag = true;
    // The size is optional in the record but required to rebuild a box. Once it is set below, the
    // same record loads.
    EXPECT_THROW(DialogueBox::FromSaveData(box, nullptr), InvalidOperationException); // no size
    box.Size = std::pair{800u, 200u};
    auto rebuilt = DialogueBox::FromSaveData(box, nullptr);
    EXPECT_EQ(rebuilt->GetSize(nullptr), (SizeF{800, 200}));
    EXPECT_TRUE(rebuilt->Flag());
    // A box rebuilt with its flag set counts as busy straight after loading.
    EXPECT_FALSE(rebuilt->IsIdle());
}

TEST(TextItemRecords, ATextBlockWithoutTextIsALoadError) {
    text::GlyphRasterizer rasterizer;
    text::FontSettings settings;
    // The item is filled in but Text is never set. Loading must refuse that instead of showing an
    // empty block.
    TextBlockSaveData block;
    block.Item = SomeItem("caption");
    EXPECT_THROW(TextBlock::FromSaveData(block, nullptr, settings, rasterizer, nullptr), FormatException);
}

} // namespace
} // namespace kv::graphics

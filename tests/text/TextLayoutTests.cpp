/*
 * Checks how TextLayout turns styled runs into glyphs, lines and a bounding box, using real fonts.
 * The fixture loads two fonts into one rasterizer that the fixture's tests share, while the
 * layouts are local to each test. Small helpers build runs and ask the same fonts for glyph sizes
 * and metrics, and the tests add these up by hand to get the expected positions. So most
 * expectations follow the installed font instead of fixed pixel numbers, and a wrong layout rule
 * shows up as a difference between the two calculations.
 */
#include "common/Errors.h"
#include "common/Utf.h"
#include "support/TestFonts.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kv::text {
namespace {

const FontFaceKey kGothic{"VL Gothic", FontStyle::Regular};
const FontFaceKey kPGothic{"VL PGothic", FontStyle::Regular};
// The number is the size times 64: 25 x 64 = 1600, 40 x 64 = 2560 and 10 x 64 = 640.
constexpr PtFontSize k25pt(1600);
constexpr PtFontSize k40pt(2560);
constexpr PtFontSize k10pt(640); // 25pt x 0.4
const Vector4 kWhite{1, 1, 1, 1};
const Vector4 kBlack{0, 0, 0, 1};

// DecodeUtf16 moves pos on by itself, which is why the loop has no step. A surrogate pair gives
// one entry, so an index into the result counts characters as the layout's glyphs do, not UTF-16
// units.
std::u32string CodePoints(std::u16string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(DecodeUtf16(text, pos));
    return out;
}

class TextLayoutTest : public ::testing::Test {
protected:
    // The pool has to exist before the rasterizer that is built on it. Each load is finished with
    // Get() before the first test asks the rasterizer for a font.
    static void SetUpTestSuite() {
        pool_ = new platform::ThreadPool(1);
        rasterizer_ = new GlyphRasterizer(*pool_, 1);
        rasterizer_->AddFontAsync(testing::kVlGothic).Get();
        rasterizer_->AddFontAsync(testing::kVlPGothic).Get();
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the rasterizer was given a reference to the pool, so it goes
        // first.
        delete rasterizer_;
        delete pool_;
    }

    // Builds a plain run and leaves its flags at their default. Expected values must be asked for
    // with the same size and font, or they describe other glyphs.
    static TextRun Run(std::u16string text, PtFontSize size = k25pt, const FontFaceKey& font = kGothic) {
        TextRun run;
        run.Text = TextSlice(std::move(text));
        run.Font = font;
        run.Size = size;
        run.TextColor = kWhite;
        return run;
    }
    // Ruby runs use kPGothic, not the default font of the other helpers, so their expectations
    // have to pass that key.
    static TextRun Ruby(std::u16string base, std::u16string ruby, bool outline = false) {
        TextRun run = Run(std::move(base), k25pt, kPGothic);
        run.RubyText = TextSlice(std::move(ruby));
        // This assignment replaces the flags, so the outline must be added after it; Outline()
        // only adds its bit and keeps HasRuby.
        run.Flags = TextRunFlags::HasRuby;
        if (outline) Outline(run);
        return run;
    }
    // Changes the run it is given and returns the same one, not a copy.
    static TextRun& Outline(TextRun& run) {
        run.Flags = run.Flags | TextRunFlags::HasOutline;
        run.OutlineColor = kBlack;
        return run;
    }

    static void Append(TextLayout& layout, std::vector<TextRun> runs) { layout.Append(*rasterizer_, runs); }

    static FontData& Font(const FontFaceKey& key = kGothic) { return rasterizer_->GetFont(key); }
    // Looks up the glyph index first, as sizes are kept by glyph and not by character. In the
    // expectations below, Left runs rightwards from the pen and Top upwards from the baseline to
    // the bitmap's first row.
    static GlyphDimensions Dim(char32_t c, PtFontSize size = k25pt, const FontFaceKey& key = kGothic) {
        FontData& font = Font(key);
        return font.GetGlyphDimensions(font.GetGlyphIndex(c), size);
    }
    static VerticalMetrics Metrics(PtFontSize size = k25pt, const FontFaceKey& key = kGothic) {
        return Font(key).GetVerticalMetrics(size);
    }
    // The advance of a text, white space included.
    static float Advance(std::u32string_view text, PtFontSize size = k25pt, const FontFaceKey& key = kGothic) {
        // A plain sum with no kerning between pairs, so it matches the layout only as long as that
        // also moves its pen by bare advances.
        float x = 0;
        for (char32_t c : text) x += Dim(c, size, key).Advance;
        return x;
    }
    static std::uint32_t Index(char32_t c, const FontFaceKey& key = kGothic) { return Font(key).GetGlyphIndex(c); }

    // The number of glyphs on each line.
    static std::vector<std::uint32_t> LineLengths(const TextLayout& layout) {
        // A line without glyphs still gives an entry of 0, and ruby glyphs count towards the line
        // they stand on.
        std::vector<std::uint32_t> out;
        for (const Line& line : layout.Lines()) out.push_back(line.Glyphs.Length());
        return out;
    }

    // Made and deleted once per suite, since they are static. Fonts stay loaded from one test to
    // the next, so a test that added a font would change what later ones see.
    static platform::ThreadPool* pool_;
    static GlyphRasterizer* rasterizer_;
};

platform::ThreadPool* TextLayoutTest::pool_ = nullptr;
GlyphRasterizer* TextLayoutTest::rasterizer_ = nullptr;

TEST_F(TextLayoutTest, PlacesGlyphsByAdvanceAndBearingOnTheBaseline) {
    TextLayout layout;
    Append(layout, {Run(u"Ag y")});
    const std::u32string text = U"Ag y";
    const VerticalMetrics m = Metrics();

    ASSERT_EQ(layout.Glyphs().size(), 4u);
    float x = 0;
    // Starting at the lowest value lets the first glyph set both maxima, even when its Top or
    // descent is negative.
    std::int32_t maxTop = INT32_MIN, maxDescent = INT32_MIN;
    float left = 0, right = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const GlyphDimensions d = Dim(text[i]);
        const PositionedGlyph& g = layout.Glyphs()[i];
        EXPECT_EQ(g.Index, Index(text[i])) << i;
        // The baseline lies Ascender below the line's top, and y grows downwards. With an ascender
        // of 22 and a Top of 18, the bitmap starts at y = 4.
        EXPECT_EQ(g.Position, (Vector2{x + d.Left, m.Ascender - d.Top})) << i;
        EXPECT_EQ(g.IsBlank(), text[i] == U' ') << i;
        maxTop = std::max(maxTop, d.Top);
        // The last bitmap row counted from the baseline. A height of 20 with a Top of 16 gives 3,
        // and the box bottom adds the 1 back: 22 + 3 + 1 = 26 equals the glyph's top at 6 plus its
        // 20 rows.
        maxDescent = std::max(maxDescent, static_cast<std::int32_t>(d.Height) - d.Top - 1);
        // A space has no bitmap, so it cannot widen the inked area; it only moves the pen.
        if (d.Width > 0) {
            left = std::min(left, x + d.Left);
            right = std::max(right, x + d.Left + d.Width);
        }
        x += d.Advance;
    }
    // The box reaches to the pen or to the ink, whichever is further right, so the last glyph's
    // side bearing is included.
    right = std::max(right, x);
    EXPECT_EQ(std::vector<float>(layout.Opacities().begin(), layout.Opacities().end()), std::vector<float>(4, 1.0f));

    ASSERT_EQ(layout.GlyphRuns().size(), 1u);
    const GlyphRun& run = layout.GlyphRuns()[0];
    EXPECT_EQ(run.Font, kGothic);
    EXPECT_EQ(run.Size, k25pt);
    EXPECT_EQ(run.TextColor, kWhite);
    EXPECT_EQ(run.Flags, GlyphRunFlags::None);
    // A span is start and end with the end left out: {0, 4} covers glyphs 0 to 3.
    EXPECT_EQ(run.Glyphs, (GlyphSpan{0, 4}));

    ASSERT_EQ(layout.Lines().size(), 1u);
    const Line& line = layout.Lines()[0];
    EXPECT_EQ(line.Y, 0);
    EXPECT_EQ(line.BaselineOffset, m.Ascender);
    EXPECT_EQ(line.PenX, x);
    EXPECT_EQ(line.MaxAscent, maxTop);
    EXPECT_EQ(line.MaxDescent, maxDescent);
    EXPECT_FALSE(line.HardBreak);
    EXPECT_FALSE(line.HasRuby);
    EXPECT_EQ(line.Metrics, m);
    EXPECT_EQ(layout.Pen(), (Vector2{x, 0}));

    const TextLayout::BoundingBox& box = layout.Bounds();
    EXPECT_EQ(box.X, left);
    EXPECT_EQ(box.Y, m.Ascender - maxTop);
    EXPECT_EQ(box.X + box.Width, right);
    EXPECT_EQ(box.Y + box.Height, m.Ascender + maxDescent + 1);
}

TEST_F(TextLayoutTest, ControlCharactersMakeNoGlyphAndLineFeedsEndLines) {
    TextLayout layout;
    Append(layout, {Run(u"ab\ncd\r\n\n\tef")});
    const VerticalMetrics m = Metrics();
    // The tab makes no glyph either; the empty third line still takes its height.
    EXPECT_EQ(LineLengths(layout), (std::vector<std::uint32_t>{2, 2, 0, 2}));
    // Of the eleven characters five are control characters: three line feeds, a carriage return
    // and a tab. The six letters remain.
    ASSERT_EQ(layout.Glyphs().size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(layout.Lines()[i].HardBreak) << i;
        EXPECT_EQ(layout.Lines()[i].Y, m.LineHeight * static_cast<float>(i)) << i;
    }
    EXPECT_FALSE(layout.Lines()[3].HardBreak);
    EXPECT_EQ(layout.Lines()[3].Y, 3 * m.LineHeight);
    // Each line starts again at x = 0.
    EXPECT_EQ(layout.Glyphs()[2].Position.X, static_cast<float>(Dim(U'c').Left));
    // The 'e' comes after a tab yet sits at its bare bearing, so a tab does not move the pen
    // either.
    EXPECT_EQ(layout.Glyphs()[4].Position.X, static_cast<float>(Dim(U'e').Left));
    EXPECT_EQ(layout.Glyphs()[4].Position.Y, 3 * m.LineHeight + m.Ascender - Dim(U'e').Top);
    // Without a fixed line height the box ends at the last line's lowest ink, not at the full line
    // height.
    EXPECT_EQ(layout.Bounds().Y + layout.Bounds().Height,
              3 * m.LineHeight + m.Ascender + layout.Lines()[3].MaxDescent + 1);
}

TEST_F(TextLayoutTest, WrapsAtBreakOpportunitiesWithinTheMaximumWidth) {
    // Words are measured without their trailing white space, and fit when they end at the limit exactly.
    const float fitsTwo = Advance(U"aaa bbb");
    const float ideographs = Advance(U"日本");
    struct Case {
        const char* name;
        std::u16string text;
        float maxWidth;
        std::vector<std::uint32_t> lines;
    };
    // In the exact fit the first line takes "aaa bbb " with its space, 8 glyphs, and leaves "ccc".
    // One pixel less leaves room only for "aaa ", then "bbb ". "$12.50" may not be split and is
    // wider than its limit, so nothing is laid out. The small kana may not start a line, so it
    // takes the ideograph before it along, giving 1 and 2.
    const Case cases[] = {
        {"no limit", u"aaa bbb ccc", 1e6f, {11}},
        {"exact fit", u"aaa bbb ccc", fitsTwo, {8, 3}},
        {"one pixel short", u"aaa bbb ccc", fitsTwo - 1, {4, 4, 3}},
        {"no break inside a number", u"$12.50 x", Advance(U"$12.5"), {}},
        {"between ideographs", u"日本語", ideographs, {2, 1}},
        {"not before a small kana", u"日本っ", ideographs, {1, 2}},
        {"hyphen", u"well-known", Advance(U"well-"), {5, 5}},
        // Breaks count code points, not UTF-16 units.
        {"supplementary ideographs", u"\U0002000B\U0002000B\U0002000B", Advance(U"\U0002000B\U0002000B"), {2, 1}},
    };
    for (const Case& c : cases) {
        // The limit is a whole number of pixels and the cast drops any fraction, so the exact fits
        // depend on the font's advances adding up to whole pixels.
        TextLayout layout(static_cast<std::uint32_t>(c.maxWidth));
        Append(layout, {Run(c.text)});
        EXPECT_EQ(LineLengths(layout), c.lines) << c.name;
        for (const Line& line : layout.Lines()) {
            // A line ended by wrapping is not a hard break; that mark is kept for line feeds.
            EXPECT_FALSE(line.HardBreak) << c.name;
            if (line.Glyphs.Length() == 0) continue;
            // Every line starts over at the left edge (these texts have a glyph for every character).
            const char32_t first = CodePoints(c.text)[line.Glyphs.Start];
            EXPECT_EQ(layout.Glyphs()[line.Glyphs.Start].Position.X, static_cast<float>(Dim(first).Left)) << c.name;
        }
    }
}

TEST_F(TextLayoutTest, WordTooWideForAnEmptyLineEndsTheAppend) {
    const float word = Advance(U"aaaa");
    {
        // One pixel less than the first word needs. The "b" and the "c" would fit, but they are
        // dropped too, because the append stops at the word that cannot be placed.
        TextLayout layout(static_cast<std::uint32_t>(word) - 1);
        Append(layout, {Run(u"aaaa b"), Run(u"c")});
        EXPECT_TRUE(layout.Glyphs().empty());
        EXPECT_TRUE(layout.Lines().empty());
        EXPECT_TRUE(layout.GlyphRuns().empty());
    }
    {
        // The first line stays; the rest of the runs is dropped.
        TextLayout layout(static_cast<std::uint32_t>(word));
        Append(layout, {Run(u"aa aaaaa aa"), Run(u"c")});
        EXPECT_EQ(LineLengths(layout), (std::vector<std::uint32_t>{3}));
        // A later append starts afresh on the next line.
        Append(layout, {Run(u"cc")});
        EXPECT_EQ(LineLengths(layout), (std::vector<std::uint32_t>{3, 2}));
    }
}

TEST_F(TextLayoutTest, MaximumHeightDropsTheLinesThatDoNotFit) {
    const VerticalMetrics m = Metrics();
    struct Case {
        const char* name;
        std::optional<float> fixedLineHeight;
        float maxHeight;
        std::vector<std::uint32_t> lines;
    };
    // A line is kept only if its full height fits. With a fixed height of 10 two lines need 20 and
    // three need 30, so a limit of 25 keeps two and a limit of 30 keeps three.
    const Case cases[] = {
        {"one line", std::nullopt, m.LineHeight, {1}},
        {"two lines exactly", std::nullopt, 2 * m.LineHeight, {1, 1}},
        {"less than one line", std::nullopt, m.LineHeight - 1, {}},
        {"fixed line height", 10.0f, 25.0f, {1, 1}},
        {"fixed line height, room for three", 10.0f, 30.0f, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // The height limit is also cast to whole pixels, so the cases that fit exactly need a line
        // height without a fraction.
        TextLayout layout(std::nullopt, static_cast<std::uint32_t>(c.maxHeight), c.fixedLineHeight);
        Append(layout, {Run(u"a\nb\nc")});
        EXPECT_EQ(LineLengths(layout), c.lines) << c.name;
        for (std::size_t i = 0; i < layout.Lines().size(); ++i) {
            EXPECT_EQ(layout.Lines()[i].Y, static_cast<float>(i) * c.fixedLineHeight.value_or(m.LineHeight)) << c.name;
        }
    }
}

TEST_F(TextLayoutTest, FixedLineHeightSetsTheLineStepAndTheBoxBottom) {
    TextLayout layout(std::nullopt, std::nullopt, 30.0f);
    // The middle line holds a larger font, which would push the third line further down if the
    // fixed height did not rule the step.
    Append(layout, {Run(u"a\n"), Run(u"big", k40pt), Run(u"\nc")});
    ASSERT_EQ(layout.Lines().size(), 3u);
    EXPECT_EQ(layout.Lines()[1].Y, 30);
    EXPECT_EQ(layout.Lines()[2].Y, 60);
    // The tallest font still sets the baseline.
    EXPECT_EQ(layout.Lines()[1].BaselineOffset, Metrics(k40pt).Ascender);
    // Three lines of 30 make 90. With a fixed height the box ends at the bottom of the last line,
    // not at its lowest ink.
    EXPECT_EQ(layout.Bounds().Y + layout.Bounds().Height, 90);
}

TEST_F(TextLayoutTest, AppendsContinueTheLastLineAtThePen) {
    const VerticalMetrics m = Metrics();
    TextLayout layout;
    Append(layout, {});
    EXPECT_TRUE(layout.Glyphs().empty());
    EXPECT_TRUE(layout.Lines().empty());
    // An empty layout's box is not all zeros: X is the largest float and the width is minus
    // infinity, which is what lowest() minus max() gives in float arithmetic. Code that draws the
    // box has to check for an empty layout first.
    EXPECT_EQ(layout.Bounds().X, std::numeric_limits<float>::max());
    EXPECT_EQ(layout.Bounds().Width, -std::numeric_limits<float>::infinity());

    Append(layout, {Run(u"ab")});
    Append(layout, {Run(u"cd")});
    // One line, two glyph runs (one per append), the second at the pen.
    EXPECT_EQ(LineLengths(layout), (std::vector<std::uint32_t>{4}));
    ASSERT_EQ(layout.GlyphRuns().size(), 2u);
    EXPECT_EQ(layout.GlyphRuns()[1].Glyphs, (GlyphSpan{2, 4}));
    EXPECT_EQ(layout.Glyphs()[2].Position.X, Advance(U"ab") + Dim(U'c').Left);
    EXPECT_EQ(layout.Lines()[0].PenX, Advance(U"abcd"));

    // The "e" still joins the first line as its fifth glyph. The line feed then closes that line,
    // so the "f" of the next append opens the second.
    Append(layout, {Run(u"e\n")});
    Append(layout, {Run(u"f")});
    EXPECT_EQ(LineLengths(layout), (std::vector<std::uint32_t>{5, 1}));
    EXPECT_EQ(layout.Glyphs()[5].Position, (Vector2{static_cast<float>(Dim(U'f').Left), m.LineHeight + m.Ascender - Dim(U'f').Top}));

    // Appending nothing changes nothing.
    const std::vector<PositionedGlyph> before(layout.Glyphs().begin(), layout.Glyphs().end());
    // Both this and the glyph list are copies, so the comparison after the empty append is not the
    // layout compared with itself.
    const TextLayout::BoundingBox box = layout.Bounds();
    Append(layout, {});
    EXPECT_EQ(std::vector<PositionedGlyph>(layout.Glyphs().begin(), layout.Glyphs().end()), before);
    EXPECT_EQ(layout.Bounds(), box);
    EXPECT_EQ(layout.Lines().size(), 2u);
}

// No white space stands between the two texts. The "bb" still moves down whole, so the end of an
// append is a place where the line may break.
TEST_F(TextLayoutTest, ContinuedLineWrapsWhenTheNextWordDoesNotFit) {
    TextLayout layout(static_cast<std::uint32_t>(Advance(U"aaaa")));
    Append(layout, {Run(u"aaa")});
    Append(layout, {Run(u"bb")});
    EXPECT_EQ(LineLengths(layout), (std::vector<std::uint32_t>{3, 2}));
    EXPECT_EQ(layout.Lines()[1].Y, Metrics().LineHeight);
    EXPECT_EQ(layout.Glyphs()[3].Position.X, static_cast<float>(Dim(U'b').Left));
}

TEST_F(TextLayoutTest, TallerFontMovesTheLineDown) {
    const VerticalMetrics small = Metrics(k25pt);
    const VerticalMetrics big = Metrics(k40pt);
    // If the two sizes had the same line height, the checks below could not tell a moved line from
    // one left in place.
    ASSERT_GT(big.LineHeight, small.LineHeight);
    // A failed ASSERT inside the lambda leaves only the lambda, so the test goes on after it; the
    // label tells which layout failed.
    auto check = [&](const TextLayout& layout, const char* how) {
        ASSERT_EQ(layout.Glyphs().size(), 2u) << how;
        EXPECT_EQ(layout.Glyphs()[0].Position.Y, big.Ascender - Dim(U'a').Top) << how;
        EXPECT_EQ(layout.Glyphs()[1].Position.Y, big.Ascender - Dim(U'B', k40pt).Top) << how;
        ASSERT_EQ(layout.Lines().size(), 1u) << how;
        EXPECT_EQ(layout.Lines()[0].BaselineOffset, big.Ascender) << how;
        EXPECT_EQ(layout.Lines()[0].Metrics, big) << how;
        EXPECT_EQ(layout.Bounds().Y, big.Ascender - Dim(U'B', k40pt).Top) << how;
    };
    TextLayout one;
    Append(one, {Run(u"a"), Run(u"B", k40pt)});
    check(one, "one append");
    TextLayout two;
    Append(two, {Run(u"a")});
    // The "a" was placed on the smaller font's baseline by the first append. The taller run must
    // move that finished glyph down, so that both ways end with the same positions.
    Append(two, {Run(u"B", k40pt)});
    check(two, "two appends");
    // The next line steps down by the tall line's height.
    Append(two, {Run(u"\nc")});
    EXPECT_EQ(two.Lines()[1].Y, big.LineHeight);
}

TEST_F(TextLayoutTest, GlyphRunsFollowRunsKindsAndOutlines) {
    TextRun outlined = Run(u"o");
    Outline(outlined);
    TextLayout layout;
    // Twelve glyphs in all: 2, 2 and 1 for the plain runs, 2 + 3 for the first ruby run and 1 + 1
    // for the second.
    Append(layout, {Run(u"ab"), Run(u"cd"), outlined, Ruby(u"漢字", u"かんじ", true), Ruby(u"字", u"じ")});
    struct Expected {
        GlyphRunFlags flags;
        GlyphSpan glyphs;
        PtFontSize size;
    };
    // Runs of equal style are not merged, and a ruby run gives two glyph runs, the base and then
    // its ruby. The outline goes to the base alone. The ruby's size is 0.4 of the base's: 1600 x
    // 0.4 = 640.
    const Expected expected[] = {
        {GlyphRunFlags::None, {0, 2}, k25pt},
        {GlyphRunFlags::None, {2, 4}, k25pt},
        {GlyphRunFlags::Outline, {4, 5}, k25pt},
        {GlyphRunFlags::RubyBase | GlyphRunFlags::Outline, {5, 7}, k25pt},
        {GlyphRunFlags::RubyText, {7, 10}, k10pt},
        {GlyphRunFlags::RubyBase, {10, 11}, k25pt},
        {GlyphRunFlags::RubyText, {11, 12}, k10pt},
    };
    ASSERT_EQ(layout.GlyphRuns().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const GlyphRun& run = layout.GlyphRuns()[i];
        EXPECT_EQ(run.Flags, expected[i].flags) << i;
        EXPECT_EQ(run.Glyphs, expected[i].glyphs) << i;
        EXPECT_EQ(run.Size, expected[i].size) << i;
    }
    EXPECT_EQ(layout.GlyphRuns()[2].OutlineColor, kBlack);
    EXPECT_EQ(layout.GlyphRuns()[4].Font, kPGothic);
}

TEST_F(TextLayoutTest, RubyIsSpreadOverAWiderBaseOrOverhangsANarrowerOne) {
    struct Case {
        const char* name;
        std::u16string base, ruby;
    };
    const Case cases[] = {
        {"spread in cells", u"漢字", u"かんじ"},
        {"one ruby character", u"日本", u"に"},
        {"overhang", u"日", u"にほんご"},
    };
    const VerticalMetrics m = Metrics(k25pt, kPGothic);
    for (const Case& c : cases) {
        TextLayout layout;
        // The "x" keeps the ruby base away from x = 0, so a position measured from the line's
        // start instead of the base's start would be noticed.
        Append(layout, {Run(u"x"), Ruby(c.base, c.ruby)});
        const std::u32string base = CodePoints(c.base), ruby = CodePoints(c.ruby);
        const float start = Advance(U"x");
        const float baseWidth = Advance(base, k25pt, kPGothic);
        const float rubyWidth = Advance(ruby, k10pt, kPGothic);
        ASSERT_EQ(layout.Glyphs().size(), 1 + base.size() + ruby.size()) << c.name;

        float x = start;
        for (std::size_t i = 0; i < base.size(); ++i) {
            GlyphDimensions d = Dim(base[i], k25pt, kPGothic);
            EXPECT_EQ(layout.Glyphs()[1 + i].Position, (Vector2{x + d.Left, m.Ascender - d.Top})) << c.name << i;
            x += d.Advance;
        }
        // Ruby no wider than its base gets equal cells, with each glyph's bitmap centred in its
        // own. For a base 50 wide and three characters the cell is floor(50 / 3) = 16, and the
        // centres lie 8, 24 and 40 from the base's start.
        const float cell = std::floor(baseWidth / static_cast<float>(ruby.size()));
        // Wider ruby starts left of the base by half the excess and then runs on by its own
        // advances. Ruby 40 wide over a base of 25 starts nearbyint(7.5) = 8 pixels early; in the
        // default rounding mode halves go to the even number.
        float rx = start - std::nearbyint((rubyWidth - baseWidth) / 2);
        std::int32_t rubyTop = INT32_MIN;
        for (std::size_t k = 0; k < ruby.size(); ++k) {
            GlyphDimensions d = Dim(ruby[k], k10pt, kPGothic);
            float expectedX = rubyWidth <= baseWidth
                                  ? start + static_cast<float>(k) * cell + std::floor(cell / 2) -
                                        std::nearbyint(static_cast<float>(d.Width) / 2)
                                  : rx + d.Left;
            const PositionedGlyph& g = layout.Glyphs()[1 + base.size() + k];
            EXPECT_EQ(g.Index, Index(ruby[k], kPGothic)) << c.name << k;
            // On a baseline 2 pixels above the line's top.
            EXPECT_EQ(g.Position, (Vector2{expectedX, -2.0f - d.Top})) << c.name << k;
            rx += d.Advance;
            rubyTop = std::max(rubyTop, d.Top);
        }
        const Line& line = layout.Lines()[0];
        EXPECT_TRUE(line.HasRuby) << c.name;
        // The ruby's height is the largest Top of its glyphs, measured from the ruby's own
        // baseline without the 2 pixel gap.
        EXPECT_EQ(line.RubyHeight, rubyTop) << c.name;
        EXPECT_EQ(layout.Bounds().Y, line.BaselineOffset - line.MaxAscent - (rubyTop + 2)) << c.name;
        // The base decides where the text goes on.
        EXPECT_EQ(line.PenX, start + baseWidth) << c.name;
    }
}

TEST_F(TextLayoutTest, RubyBaseIsOneWordWithItsSpaces) {
    // Its break opportunities and trailing space do not split or shorten it: it wraps as a whole.
    const float base = Advance(U"ab cd ", k25pt, kPGothic);
    // One pixel too narrow for the "x" and the base with its last space. Plain text would let that
    // space hang over the limit and stay on the line.
    TextLayout layout(static_cast<std::uint32_t>(Advance(U"x") + base) - 1);
    Append(layout, {Run(u"x"), Ruby(u"ab cd ", u"r")});
    // The second line counts six base glyphs, both spaces among them, and one ruby glyph.
    EXPECT_EQ(LineLengths(layout), (std::vector<std::uint32_t>{1, 7}));
    EXPECT_EQ(layout.Glyphs()[1].Position.X, static_cast<float>(Dim(U'a', k25pt, kPGothic).Left));
}

TEST_F(TextLayoutTest, TrailingWhiteSpaceHangsInsteadOfOpeningALine) {
    // "aaa " fits by its letters; the line feed run after it ends the line rather than wrapping first.
    TextLayout layout(static_cast<std::uint32_t>(Advance(U"aaa")));
    Append(layout, {Run(u"aaa "), Run(u"\n"), Run(u"b")});
    // If the hanging space had opened a line of its own, the line feed would have ended that one,
    // and there would be three lines instead of two.
    EXPECT_EQ(LineLengths(layout), (std::vector<std::uint32_t>{4, 1}));
    EXPECT_TRUE(layout.Lines()[0].HardBreak);
}

TEST_F(TextLayoutTest, ClearEmptiesEverythingAndResetsThePen) {
    TextLayout layout;
    Append(layout, {Run(u"ab\ncd")});
    layout.Clear();
    EXPECT_TRUE(layout.Glyphs().empty());
    EXPECT_TRUE(layout.Opacities().empty());
    EXPECT_TRUE(layout.GlyphRuns().empty());
    EXPECT_TRUE(layout.Lines().empty());
    EXPECT_EQ(layout.Pen(), (Vector2{0, 0}));
    EXPECT_EQ(layout.Bounds().Y, std::numeric_limits<float>::max());
    EXPECT_EQ(layout.Bounds().Height, -std::numeric_limits<float>::infinity());
    // A cleared layout can be used again: the new text starts on a first line at y = 0, not below
    // the two lines that were removed.
    Append(layout, {Run(u"e")});
    EXPECT_EQ(layout.Lines()[0].Y, 0);
    EXPECT_EQ(layout.Glyphs()[0].Position.X, static_cast<float>(Dim(U'e').Left));
}

TEST_F(TextLayoutTest, OpacitiesAreWritableByRangeFromEitherEnd) {
    TextLayout layout;
    Append(layout, {Run(u"abcde")});
    // Counted from the end, 2 to 0 of five glyphs means indexes 3 and 4. The result is a view of
    // the layout's own values, so writing tail[0] changes the opacity of glyph 3.
    auto tail = layout.GetOpacities(RangeIndex::FromEnd(2), RangeIndex::FromEnd(0));
    ASSERT_EQ(tail.size(), 2u);
    tail[0] = 0.25f;
    EXPECT_EQ(layout.Opacities()[3], 0.25f);
    EXPECT_EQ(layout.GetOpacities(GlyphSpan{1, 3}).size(), 2u);
    // A range that starts right behind the last glyph is valid and empty; going one further is an
    // error.
    EXPECT_TRUE(layout.GetOpacities(RangeIndex::FromStart(5), RangeIndex::FromEnd(0)).empty());

    // For five glyphs, in order: a start below 0, a start after its end, an end beyond 5, a start
    // at 5 - 6 = -1 and an end at 5 + 1 = 6.
    const std::pair<RangeIndex, RangeIndex> bad[] = {
        {RangeIndex::FromStart(-1), RangeIndex::FromStart(2)},
        {RangeIndex::FromStart(3), RangeIndex::FromStart(2)},
        {RangeIndex::FromStart(0), RangeIndex::FromStart(6)},
        {RangeIndex::FromEnd(6), RangeIndex::FromEnd(0)},
        {RangeIndex::FromStart(0), RangeIndex::FromEnd(-1)},
    };
    for (const auto& [start, end] : bad) {
        EXPECT_THROW(layout.GetOpacities(start, end), ArgumentOutOfRangeException) << start.Value << " " << end.Value;
    }
}

TEST_F(TextLayoutTest, UnloadedFontRaisesTheFontNotLoadedError) {
    TextLayout layout;
    try {
        Append(layout, {Run(u"a", k25pt, {"No Such Font", FontStyle::Regular})});
        FAIL();
    } catch (const InvalidOperationException& e) {
        // The whole message is compared, so a change to its wording or to the text form of the
        // font key fails here.
        EXPECT_STREQ(e.what(), "Font 'FontFaceKey { FamilyName = No Such Font, Style = Regular }' has not been loaded.");
    }
    // The failed append leaves no glyphs behind.
    EXPECT_TRUE(layout.Glyphs().empty());
}

TEST(PositionedGlyph, TextForm) {
    // The middle field, 0 here, does not appear in the text, and a whole number such as 12 is
    // written without decimals.
    EXPECT_EQ((PositionedGlyph{17, 0, {12, -20.5f}}).ToString(), "{Glyph #17, <12, -20.5>}");
}

} // namespace
} // namespace kv::text

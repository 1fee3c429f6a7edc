// The typewriter reveal: glyph timing, blanks, ruby pairs and skipping, frame by frame.
#include "engine/animations/TypewriterAnimation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::engine {
namespace {

// Glyphs come from a text per run: ' ' is a blank glyph, anything else a visible one.
class FakeLayout final : public RevealLayout {
public:
    // Appends one run and its glyphs. Runs index into one shared glyph list as half-open ranges:
    // "a b" followed by "c" gives [0, 3) and [3, 4).
    void AddRun(const std::string& text, std::uint32_t flags = 0) {
        // Built before the loop, because GlyphCount() is the size of opacity_, which the loop
        // grows.
        RevealRun run{flags, GlyphCount(), GlyphCount() + static_cast<std::int32_t>(text.size())};
        for (char c : text) {
            blank_.push_back(c == ' ');
            // Starts fully visible, so a 0 in a test proves the animation hid the glyph, and text
            // it must not touch stays at 1.
            opacity_.push_back(1.0f);
        }
        runs_.push_back(run);
    }
    std::int32_t GlyphCount() const override { return static_cast<std::int32_t>(opacity_.size()); }
    std::int32_t GlyphRunCount() const override { return static_cast<std::int32_t>(runs_.size()); }
    RevealRun GetGlyphRun(std::int32_t i) const override { return runs_.at(static_cast<std::size_t>(i)); }
    bool IsBlankGlyph(std::int32_t i) const override { return blank_.at(static_cast<std::size_t>(i)); }
    // The span points straight into opacity_, so writes through it show up in Opacities(). A later
    // AddRun may reallocate the vector and leave the span dangling.
    std::span<float> GetOpacities(std::int32_t start, std::int32_t end) override {
        return std::span<float>(opacity_).subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    }
    const std::vector<float>& Opacities() const { return opacity_; }

private:
    std::vector<RevealRun> runs_;
    std::vector<bool> blank_;
    std::vector<float> opacity_;
};

// One Update call: the milliseconds passed in, the expected return value, and the opacity of every
// glyph afterwards, blanks included.
struct Frame {
    float dt;
    bool running;
    std::vector<float> opacities;
};

// Frames continue from the state the animation is already in, so a test may call Update or Skip
// first.
void Play(TypewriterAnimation& tw, const FakeLayout& layout, const std::vector<Frame>& frames) {
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(tw.Update(frames[f].dt), frames[f].running);
        // Guards the indexing below. A failed ASSERT leaves only Play; the calling test carries
        // on.
        ASSERT_EQ(layout.Opacities().size(), frames[f].opacities.size());
        for (std::size_t g = 0; g < frames[f].opacities.size(); ++g)
            EXPECT_NEAR(layout.Opacities()[g], frames[f].opacities[g], 1e-5) << "glyph " << g;
    }
}

TEST(Typewriter, RevealsGlyphByGlyphAndBlanksCostNothing) {
    FakeLayout layout;
    layout.AddRun("a b");
    layout.AddRun("c");  // consecutive plain runs are one range
    TypewriterAnimation tw(layout, 0, 40);
    EXPECT_EQ(tw.Queue().size(), 1u);
    Play(tw, layout, {
        {10, true, {0, 0, 0, 0}},       // first frame adds no time
        {20, true, {0.5f, 0, 0, 0}},
        {20, true, {1, 0, 0, 0}},       // 40 ms: 'a' shown, the blank is next at 0
        {40, true, {1, 1, 1, 0}},       // 80 ms: the blank is free, 'b' takes the tick
        {10, true, {1, 1, 1, 0.25f}},
        {30, false, {1, 1, 1, 1}},
    });
    EXPECT_TRUE(tw.Queue().empty());
}

TEST(Typewriter, StartsAtTheGivenRunAndLeavesEarlierTextAlone) {
    FakeLayout layout;
    layout.AddRun("xy");
    layout.AddRun("z");
    TypewriterAnimation tw(layout, 1, 40);
    // The 0 ms frame uses up the first update, which adds no time, so the following 40 ms count in
    // full and finish 'z'.
    Play(tw, layout, {{0, true, {1, 1, 0}}, {40, false, {1, 1, 1}}});
}

TEST(Typewriter, RubyBaseAndTextEndTogether) {
    FakeLayout layout;
    layout.AddRun("p");
    layout.AddRun("AB", RevealRunRubyBase);
    layout.AddRun("abcd", RevealRunRubyText);  // 40 × 2 / 4 = 20 ms per ruby glyph
    layout.AddRun("q");
    TypewriterAnimation tw(layout, 0, 40);
    // The base and its ruby text share one entry, giving 'p', the pair, 'q'.
    ASSERT_EQ(tw.Queue().size(), 3u);
    EXPECT_TRUE(tw.Queue()[1].Second);
    // Opacities run p, A, B, a, b, c, d, q. The base takes 2 × 40 = 80 ms and the ruby 4 × 20 = 80
    // ms, so 20 ms into the pair 'A' is at 0.5 while 'a' is done. Each entry's first frame adds no
    // time, hence the 0 ms frames.
    Play(tw, layout, {
        {0, true, {0, 0, 0, 0, 0, 0, 0, 0}},
        {40, true, {1, 0, 0, 0, 0, 0, 0, 0}},           // 'p' done; its pair leaves the queue
        {0, true, {1, 0, 0, 0, 0, 0, 0, 0}},            // the ruby pair's first frame
        {20, true, {1, 0.5f, 0, 1, 0, 0, 0, 0}},
        {20, true, {1, 1, 0, 1, 1, 0, 0, 0}},
        {40, true, {1, 1, 1, 1, 1, 1, 1, 0}},
        {0, true, {1, 1, 1, 1, 1, 1, 1, 0}},
        {40, false, {1, 1, 1, 1, 1, 1, 1, 1}},
    });
}

TEST(Typewriter, BlankRubyNeverHangsOrDividesByZero) {
    struct Case { const char* base; const char* ruby; };
    // Blank ruby, blank base, then both: each leaves a side with no visible glyph to spread the
    // time over.
    for (const Case c : {Case{"AB", "  "}, Case{"  ", "ab"}, Case{"  ", "  "}}) {
        SCOPED_TRACE(std::string("[") + c.base + "][" + c.ruby + "]");
        FakeLayout layout;
        layout.AddRun(c.base, RevealRunRubyBase);
        layout.AddRun(c.ruby, RevealRunRubyText);
        TypewriterAnimation tw(layout, 0, 40);
        // The cap turns an endless reveal into a failed check instead of a hung test run.
        int frames = 0;
        while (tw.Update(40) && frames < 10) ++frames;
        EXPECT_LT(frames, 10);
        for (float o : layout.Opacities()) EXPECT_EQ(o, 1.0f);
    }
}

TEST(Typewriter, SkipFadesAHalfShownGlyphFromWhereItIs) {
    FakeLayout layout;
    layout.AddRun("abc");
    TypewriterAnimation tw(layout, 0, 40);
    // Uses up the frame that adds no time; without it the 20 ms below would leave 'a' at 0.
    tw.Update(0);
    tw.Update(20);  // 'a' half shown
    tw.Skip();
    tw.Skip();      // a second skip changes nothing
    EXPECT_TRUE(tw.IsSkipped);
    // The fade takes 120 ms here, each glyph covering its own remaining distance: at 60 ms 'a' is
    // at 0.5 + 0.5 × 0.5 = 0.75, the untouched glyphs at 0.5.
    Play(tw, layout, {
        {0, true, {0.5f, 0, 0}},
        {60, true, {0.75f, 0.5f, 0.5f}},
        {60, false, {1, 1, 1}},
    });
}

TEST(Typewriter, SkipBeforeTheFirstUpdateStillRevealsEverything) {
    FakeLayout layout;
    layout.AddRun("ab");
    layout.AddRun("C", RevealRunRubyBase);
    layout.AddRun("c", RevealRunRubyText);
    TypewriterAnimation tw(layout, 0, 40);
    // Nothing has been updated yet, so both the plain run and the ruby pair are still waiting when
    // the skip arrives.
    tw.Skip();
    int frames = 0;
    while (tw.Update(50) && frames < 10) ++frames;
    // Exact comparison: a glyph left even slightly short of full opacity fails.
    for (float o : layout.Opacities()) EXPECT_EQ(o, 1.0f);
}

} // namespace
} // namespace kv::engine

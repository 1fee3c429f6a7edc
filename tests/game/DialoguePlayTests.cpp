// A dialogue block through kvplay on each GL flavour: the window's text is revealed over frames, waits at its halt
// with the wait icon shown, goes on after the advance key with its coloured word, and the next line starts the page
// again. Where ink may be comes from the script: the window at (20, 10) of 240 × 90, the icon's 6 × 6 red square at
// (290, 100).
#include "support/GameScripts.h"
#include "support/PlayRun.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::testing {
namespace {

bool White(Rgba c) { return c.R > 0x80 && c.G > 0x80 && c.B > 0x80; }
bool Red(Rgba c) { return c.R > 0xC0 && c.G < 0x40 && c.B < 0x40; }

struct Count {
    std::uint32_t Inside = 0, Outside = 0;
};

template <typename Test>
Count CountIn(const PlayImage& image, Test test, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    Count c;
    for (std::uint32_t y = 0; y < image.Height; ++y)
        for (std::uint32_t x = 0; x < image.Width; ++x)
            if (test(image.PixelAt(x, y))) ++((x >= x0 && x < x1 && y >= y0 && y < y1) ? c.Inside : c.Outside);
    return c;
}

// Runs of rows holding white ink in the columns [x0, x1).
std::vector<std::pair<std::uint32_t, std::uint32_t>> Bands(const PlayImage& image, std::uint32_t x0, std::uint32_t x1) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bands;
    for (std::uint32_t y = 0; y < image.Height; ++y) {
        bool any = false;
        for (std::uint32_t x = x0; x < x1 && !any; ++x) any = White(image.PixelAt(x, y));
        if (!any) continue;
        if (!bands.empty() && bands.back().second + 1 == y) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    return bands;
}

class DialoguePlay : public ::testing::TestWithParam<const char*> {
protected:
    DialoguePlay() : game("dialogue") { game.SetBackend(GetParam()); }
    PlayGame game;
};

TEST_P(DialoguePlay, ABlockRevealsWaitsWithItsIconAndGoesOnAfterTheAdvanceKey) {
    // Space at 60 goes on past the halt, at 100 ends the first line, at 160 the second.
    const PlayResult r = game.Run(PlayOptions()
                                      .WithFrames(400)
                                      .WithInput("60 key Space\n100 key Space\n160 key Space\n")
                                      .WithCaptures({3, 8, 50, 90, 140}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: read\n");

    const Count early = CountIn(r.Capture(3), White, 20, 10, 260, 100);
    const Count later = CountIn(r.Capture(8), White, 20, 10, 260, 100);
    EXPECT_GT(early.Inside, 0u);
    EXPECT_GT(later.Inside, early.Inside);
    EXPECT_EQ(early.Outside + later.Outside, 0u);
    EXPECT_EQ(CountIn(r.Capture(8), Red, 0, 0, 0, 0).Outside, 0u); // no icon while the reveal runs

    // At the halt: the text before it, the icon exactly at its place, nothing red in the window yet.
    const PlayImage& halt = r.Capture(50);
    const Count icon = CountIn(halt, Red, 290, 100, 296, 106);
    EXPECT_EQ(icon.Inside, 36u);
    EXPECT_EQ(icon.Outside, 0u);
    EXPECT_EQ(CountIn(halt, White, 20, 10, 260, 100).Outside, 0u);
    // The ruby word: its small reading above its base, apart from it (the word's columns, right of "Hello ").
    const auto ruby = Bands(halt, 80, 130);
    ASSERT_EQ(ruby.size(), 2u);
    EXPECT_LT(ruby[0].second - ruby[0].first, ruby[1].second - ruby[1].first);

    // After the advance: the rest of the line, with its red word inside the window.
    const PlayImage& rest = r.Capture(90);
    EXPECT_GT(CountIn(rest, Red, 20, 10, 260, 100).Inside, 10u);
    EXPECT_GT(CountIn(rest, White, 20, 10, 260, 100).Inside, CountIn(halt, White, 20, 10, 260, 100).Inside);

    // The second line starts the page again: one band of ink, where the first line's was, and no red word.
    const PlayImage& second = r.Capture(140);
    const auto bands = Bands(second, 20, 260);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(CountIn(second, Red, 20, 10, 260, 100).Inside, 0u);
    EXPECT_EQ(bands[0].second, Bands(halt, 20, 80).back().second);
}

// The fixture's start-up script with another body (after its variables).
std::string Script(const std::string& body) {
    return std::string("chapter main {\n") + RequiredVariables + body + "}\n";
}

TEST_P(DialoguePlay, SkippingShowsTheLinesAtOnceATextBlockShowsItsMarkupAndTheBacklogViewListsTheLines) {
    game.Write("content/kvs/boot.kvs", Script(R"(
    CreateText("caption", 10, 250, 0, Auto, Auto, "<FONT size=40>X</FONT>");
    $SYSTEM_skip = true;
    Wait(10);
    CreateWindow("box", 10, 20, 10, 200, 60, true);
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
    $SYSTEM_skip = false;
    Delete("box");
    $SYSTEM_backlog_position_x = 10;
    $SYSTEM_backlog_position_y = 5;
    $SYSTEM_backlog_row_interval = 30;
    $SYSTEM_backlog_row_max = 5;
    CreateBacklog("log", 100);
    log("view");
    WaitKey();
<pre box>[t]
One

Two

Three

</pre>
)"));
    const PlayResult r = game.Run(PlayOptions().WithFrames(40).WithCaptures({39}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: view\n"); // read through without a key
    const PlayImage& frame = r.Capture(39);
    // The view's three rows, 30 pixels apart from y = 5, left of the text block; the block's large X at its top
    // margin (15) to the right.
    const auto rows = Bands(frame, 0, 240);
    ASSERT_EQ(rows.size(), 3u);
    for (std::uint32_t row = 0; row < 3; ++row) {
        EXPECT_GE(rows[row].first, 5 + 30 * row) << row;
        EXPECT_LT(rows[row].second, 5 + 30 * (row + 1)) << row;
    }
    const auto caption = Bands(frame, 250, 320);
    ASSERT_EQ(caption.size(), 1u);
    EXPECT_GE(caption[0].first, 15u);
    EXPECT_GT(caption[0].second - caption[0].first, rows[0].second - rows[0].first); // 40 points against 20
}

INSTANTIATE_TEST_SUITE_P(Backends, DialoguePlay, ::testing::Values("OpenGL", "OpenGLES", "Vulkan"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace kv::testing

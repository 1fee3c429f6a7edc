// What dialogue and text look like through the whole program on the GL backends: halts, skipping, font colour and
// size, ruby, a page that overflows, text blocks and the backlog view; and markup that must fail cleanly.
#include "graphics/items/DialogueGame.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "graphics/items/BacklogView.h"
#include "graphics/items/DialoguePage.h"
#include "graphics/items/TextBlock.h"
#include "text/Backlog.h"

#include <SDL.h>

#include <algorithm>

namespace kv::graphics {
namespace {

using testing::CountPixels;
using testing::DialogueGame;
using testing::Events;
using testing::IsIcon;
using testing::IsInk;

bool IsRed(std::uint32_t rgba) { return (rgba >> 24) > 0x80 && ((rgba >> 16) & 0xFF) < 0x40 && ((rgba >> 8) & 0xFF) < 0x40; }

// The rows [first, last] of a region that hold a pixel passing the test, as runs of consecutive rows.
template <typename Test>
std::vector<std::pair<std::uint32_t, std::uint32_t>> InkBands(const platform::Image& frame, Test test, std::uint32_t x0,
                                                              std::uint32_t x1, std::uint32_t y0 = 0,
                                                              std::uint32_t y1 = 0xFFFFFFFF) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bands;
    for (std::uint32_t y = y0; y < std::min(y1, frame.Height); ++y) {
        bool any = false;
        for (std::uint32_t x = x0; x < std::min(x1, frame.Width) && !any; ++x) any = test(frame.PixelAt(x, y));
        if (!any) continue;
        if (!bands.empty() && bands.back().second + 1 == y)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

class DialogueTextGame : public ::testing::TestWithParam<platform::GraphicsBackend> {};

std::string Name(platform::GraphicsBackend backend) {
    return backend == platform::GraphicsBackend::OpenGLES ? "gles" : backend == platform::GraphicsBackend::Vulkan ? "vk" : "gl";
}

const char* Box = R"(
    $SYSTEM_position_x_text_icon = 290;
    $SYSTEM_position_y_text_icon = 100;
    CreateWindow("box", 10, 20, 10, 200, 60, true);
)";

// The entity of that path whichever thread made it.
engine::Entity* Named(DialogueGame& g, const std::string& path) {
    engine::World& world = g.context->MainProcess()->World();
    for (const engine::EntityId& id : world.EntityIds())
        if (id.Path() == path) return world.Get(id);
    return nullptr;
}

DialoguePage* PageOf(DialogueGame& g, const std::string& path) {
    return dynamic_cast<DialoguePage*>(g.context->MainProcess()->World().GetByPath(1, path));
}

Events Frames(DialogueGame& g, int frames, double ms = 16) {
    Events all;
    for (int i = 0; i < frames; ++i)
        for (const auto& line : g.Tick(ms)) all.push_back(line);
    return all;
}

TEST_P(DialogueTextGame, AHaltWaitsInsideTheLineAndTheRestIsRevealedAfterTheAdvance) {
    DialogueGame g(std::string(Box) + R"(
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
    log("done");
<pre box>[t]
ABCD<K>EFGH

</pre>
)", "", 320, 120, GetParam());
    Frames(g, 30, 20);
    DialoguePage* page = PageOf(g, "@t");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->LastStop, 1);
    EXPECT_EQ(page->SegmentCount(), 1u);
    const auto before = CountPixels(g.Capture(), IsInk, 20, 10, 220, 70);
    EXPECT_GT(before.Inside, 0u);

    // The advance at the halt lays out the rest and reveals it, whatever the flags: the line is not read yet.
    g.Advance();
    EXPECT_EQ(Frames(g, 2), Events{});
    EXPECT_NE(page->Typewriter(), nullptr);
    EXPECT_EQ(page->SegmentCount(), 0u);
    Frames(g, 30, 20);
    const auto after = CountPixels(g.Capture(), IsInk, 20, 10, 220, 70);
    EXPECT_GT(after.Inside, before.Inside + before.Inside / 2);
    EXPECT_EQ(after.Outside, 0u);
    g.Advance();
    EXPECT_EQ(Frames(g, 4), Events{"[VM]: done"});
}

TEST_P(DialogueTextGame, SkippingShowsEveryLineAtOnceWithoutIconOrInput) {
    DialogueGame g(std::string(Box) + R"(
    $SYSTEM_skip = true;
    Wait(10); // skipping is read after each script step
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
    log("done");
<pre box>[t]
ABCD<K>EFGH

IJKL

</pre>
)", "", 320, 120, GetParam());
    g.Tick();
    const platform::Image first = g.Capture();
    EXPECT_GT(CountPixels(first, IsInk, 20, 10, 220, 70).Inside, 0u); // no reveal: shown in its first frame
    EXPECT_EQ(CountPixels(first, IsIcon, 0, 0, 0, 0).Outside, 0u);
    EXPECT_EQ(Frames(g, 12), Events{"[VM]: done"});
    ASSERT_NE(g.context->Backlog(), nullptr);
    EXPECT_EQ(g.context->Backlog()->Count(), 3);

}

TEST_P(DialogueTextGame, FontColourAndSizeRubyAndTextBlocksChangeThePictureAsTheMarkupSays) {
    DialogueGame g(R"(
    CreateText("plain", 10, 0, 0, Auto, Auto, "X");
    CreateText("big", 10, 60, 0, Auto, Auto, "<FONT size=40>X</FONT>");
    CreateText("red", 10, 140, 0, Auto, Auto, "<FONT incolor=#FF0000>X</FONT>");
    CreateText("ruby", 10, 200, 0, Auto, Auto, "<RUBY text=AB>X</RUBY>");
    CreateText("narrow", 10, 0, 70, 100, Auto, "WWWW WWWW WWWW WWWW");
    log("made");
    Wait(100000); // the blocks belong to this thread: they stay while it runs
)", "", 320, 200, GetParam());
    EXPECT_EQ(g.Tick(), Events{"[VM]: made"});
    const platform::Image frame = g.Capture();
    testing::WriteCapture(frame, "text-blocks-" + Name(GetParam()));

    // A block's text starts at its top margin: 15 pixels below its origin.
    const auto plain = InkBands(frame, IsInk, 0, 60, 0, 70);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_GE(plain[0].first, 15u);
    const auto big = InkBands(frame, IsInk, 60, 140, 0, 70);
    ASSERT_EQ(big.size(), 1u);
    const std::uint32_t plainHeight = plain[0].second - plain[0].first + 1;
    const std::uint32_t bigHeight = big[0].second - big[0].first + 1;
    EXPECT_GE(bigHeight * 10, plainHeight * 17) << plainHeight << " " << bigHeight;

    // The red block is red, not white.
    EXPECT_GT(CountPixels(frame, IsRed, 140, 0, 200, 70).Inside, 10u);
    EXPECT_EQ(CountPixels(frame, IsInk, 140, 0, 200, 70).Inside, 0u);
    EXPECT_EQ(CountPixels(frame, IsRed, 140, 0, 200, 70).Outside, 0u);

    // Ruby: a small band of ink above the base, apart from it.
    const auto ruby = InkBands(frame, IsInk, 200, 320, 0, 70);
    ASSERT_EQ(ruby.size(), 2u);
    EXPECT_LT(ruby[0].second - ruby[0].first, ruby[1].second - ruby[1].first);

    // Sizes: the text's far edges plus the margins (34 right, 15 + 28 below); a width limit caps it and wraps.
    auto* plainBlock = dynamic_cast<TextBlock*>(Named(g, "plain"));
    ASSERT_NE(plainBlock, nullptr);
    const auto& box = plainBlock->Layout().Bounds();
    EXPECT_EQ(plainBlock->GetSize(nullptr).Width, std::trunc(box.X + box.Width + 34));
    EXPECT_EQ(plainBlock->GetSize(nullptr).Height, std::trunc(15 + box.Y + box.Height + 28));
    auto* narrow = dynamic_cast<TextBlock*>(Named(g, "narrow"));
    ASSERT_NE(narrow, nullptr);
    EXPECT_LE(narrow->GetSize(nullptr).Width, 100.0f);
    EXPECT_GT(narrow->Layout().Lines().size(), 1u);
    EXPECT_EQ(CountPixels(frame, IsInk, 0, 70, 100, 200).Inside > 0, true);
    EXPECT_EQ(CountPixels(frame, IsInk, 100, 70, 320, 200).Inside, 0u); // clipped to its 100 pixels
}

TEST_P(DialogueTextGame, AnOverflowingPageStaysInItsBoxAndTheNextParagraphStartsAtTheTop) {
    DialogueGame g(std::string(Box) + R"(
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
    log("done");
<pre box>[t]
AAAA BBBB CCCC DDDD EEEE FFFF GGGG HHHH IIII JJJJ KKKK LLLL MMMM NNNN OOOO PPPP QQQQ

ZZ

</pre>
)", "", 320, 120, GetParam());
    Frames(g, 80, 20);
    const platform::Image full = g.Capture();
    testing::WriteCapture(full, "overflow-" + Name(GetParam()));
    const auto ink = CountPixels(full, IsInk, 20, 10, 220, 70);
    EXPECT_GT(ink.Inside, 0u);
    EXPECT_EQ(ink.Outside, 0u);
    EXPECT_GE(InkBands(full, IsInk, 20, 220).size(), 2u); // more than one line

    g.Advance();
    Frames(g, 40, 20);
    const platform::Image next = g.Capture();
    testing::WriteCapture(next, "overflow-next-" + Name(GetParam()));
    const auto bands = InkBands(next, IsInk, 20, 220);
    ASSERT_EQ(bands.size(), 1u); // one short line, at the top of the page
    EXPECT_EQ(bands[0].first, InkBands(full, IsInk, 20, 220)[0].first);
}

TEST_P(DialogueTextGame, TheBacklogViewListsTheReadLinesOneRowIntervalApart) {
    DialogueGame g(std::string(Box) + R"(
    $SYSTEM_backlog_row_max = 5;
    $SYSTEM_backlog_position_x = 10;
    $SYSTEM_backlog_position_y = 5;
    $SYSTEM_backlog_row_interval = 30;
    $SYSTEM_backlog_character_width = 8;
    $SYSTEM_skip = true;
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
    $SYSTEM_skip = false;
    Delete("box");
    CreateBacklog("log", 100);
    log("view");
    WaitKey();
    ClearBacklog();
    SetBacklog("Four");
    log("cleared");
    Wait(100000);
<pre box>[t]
One

Two

Three

</pre>
)", "", 320, 200, GetParam());
    const Events seen = Frames(g, 20);
    ASSERT_EQ(seen, Events{"[VM]: view"});
    Frames(g, 2);
    const platform::Image frame = g.Capture();
    testing::WriteCapture(frame, "backlog-" + Name(GetParam()));
    auto* view = dynamic_cast<BacklogView*>(Named(g, "log"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Layout().Lines().size(), 3u);
    EXPECT_EQ(view->FirstLine(), 0);
    EXPECT_EQ(view->EndLine(), 3);
    // One band of ink per row, each inside its own 30-pixel row from y = 5, within the 256 pixels of 8 characters.
    const auto bands = InkBands(frame, IsInk, 0, 320);
    ASSERT_EQ(bands.size(), 3u);
    for (std::uint32_t row = 0; row < 3; ++row) {
        EXPECT_GE(bands[row].first, 5 + 30 * row) << row;
        EXPECT_LT(bands[row].second, 5 + 30 * (row + 1)) << row;
    }
    EXPECT_EQ(CountPixels(frame, IsInk, 10, 5, 10 + 256, 5 + 150).Outside, 0u);

    // A cleared backlog starts the view again: it shows the new line alone. The line feed the last dialogue line
    // left pending still opens it, so it is the second row.
    g.Advance();
    EXPECT_EQ(Frames(g, 2), Events{"[VM]: cleared"});
    EXPECT_EQ(view->LaidOutCount(), 1);
    EXPECT_EQ(view->Layout().Lines().size(), 2u);
    const auto after = InkBands(g.Capture(), IsInk, 0, 320);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_GE(after[0].first, 5u + 30u);
    EXPECT_LT(after[0].second, 5u + 60u);
}

TEST_P(DialogueTextGame, BadMarkupEndsTheRunWithTheParsersErrorAndHugeSizesAreClamped) {
    struct Case {
        const char* name;
        const char* line;
        bool fails;
    };
    const Case cases[] = {
        {"unknown tag", "a <BLINK>b</BLINK>", true},
        {"deep nesting", nullptr, true},
        {"unclosed tag", "a <FONT size=30>b", false},
        {"huge size", "<FONT size=99999999>W</FONT>", false},
        {"negative size", "<FONT size=-5>W</FONT>", false},
    };
    std::string deep;
    for (int i = 0; i < 400; ++i) deep += "<FONT size=20>";
    deep += "x";
    for (const Case& c : cases) {
        const std::string line = c.line ? c.line : deep;
        DialogueGame g(std::string(Box) + "    LoadText(\"main\", \"box\", \"t\", 200, 60, 0, 24);\n"
                                          "    WaitAction(\"@t\", 0);\n    log(\"done\");\n<pre box>[t]\n" +
                           line + "\n\n</pre>\n",
                       "", 320, 120, GetParam());
        if (c.fails) {
            EXPECT_THROW(Frames(g, 3), Exception) << c.name;
            continue;
        }
        EXPECT_NO_THROW(Frames(g, 60, 20)) << c.name;
        g.Advance();
        EXPECT_EQ(Frames(g, 4), Events{"[VM]: done"}) << c.name;
    }
}

TEST_P(DialogueTextGame, PushTextShowsWithoutRevealAndOddInputsCreateOrDrawNothing) {
    DialogueGame g(R"(
    $SYSTEM_position_x_text_icon = "left"; // not a number: no icon, and no failure
    $SYSTEM_position_y_text_icon = 100;
    CreateWindow("box", 10, 20, 10, 200, 60, true);
    LoadText("main", "", "lost", 200, 60, 0, 24); // no box: nothing
    SetFont("", 30, Red, Black, Normal, Around);
    LoadText("main", "box", "t", 200, 60, 0, 24);
    Request("@t", PushText);
    WaitAction("@t", 0);
    log("done");
<pre box>[lost]
Never.

</pre>
<pre box>[t]
ABCD

</pre>
)", "", 320, 120, GetParam());
    g.Tick();
    DialoguePage* page = PageOf(g, "@t");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->PushTextRequested);
    EXPECT_EQ(page->Typewriter(), nullptr); // laid out, not revealed
    EXPECT_EQ(PageOf(g, "@lost"), nullptr);
    const platform::Image frame = g.Capture();
    // Shown at once, in the colour SetFont gave; no icon anywhere.
    const auto red = CountPixels(frame, IsRed, 20, 10, 220, 70);
    EXPECT_GT(red.Inside, 10u);
    EXPECT_EQ(red.Outside, 0u); // the icon would be red too: there is none
    EXPECT_EQ(CountPixels(frame, IsInk, 0, 0, 0, 0).Outside, 0u);
    g.Advance();
    EXPECT_EQ(Frames(g, 4), Events{"[VM]: done"});
}

INSTANTIATE_TEST_SUITE_P(Backends, DialogueTextGame,
                         ::testing::Values(platform::GraphicsBackend::OpenGL, platform::GraphicsBackend::OpenGLES,
                                           platform::GraphicsBackend::Vulkan),
                         [](const auto& info) { return Name(info.param); });

} // namespace
} // namespace kv::graphics

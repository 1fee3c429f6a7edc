// The bundled demo played from its title to its end, twice, as a player would: the first run reads the harbour, saves,
// opens the backlog and the menu, skips, takes the lamp branch by keyboard and quits from the title; the second run,
// a new process, loads that save from the title's load screen (thumbnail and all) and takes the shore branch by mouse.
// Expected colours come from what the scripts place where and from the pictures' own colours (see
// tools/demo-assets/README.md); the frames are those at which the fixed input has brought each scene on screen.
// A third run turns auto mode on from the menu and then reads the story on to the choice without any input.
#include "support/PlayRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace kv::testing {
namespace {

constexpr Rgba HarbourSky{240, 160, 80}, HarbourSea{30, 74, 90}, LibraryWall{107, 74, 47}, ShoreSky{156, 200, 232},
    ShoreSand{232, 213, 160}, Skin{242, 210, 182}, TitleTop{12, 16, 40};
// bg_title's gradient at row 432, and the buttons' inner pixels there: the generator paints each button's fill over its
// opaque border colour, so START's usual picture is (20, 24, 48) at alpha 200 over (180, 190, 220) and its MouseOver
// picture (250, 230, 170) at alpha 235 over white, both opaque in the PNG.
constexpr Rgba TitleRow432{41, 28, 69}, StartUsual{54, 59, 85}, StartOver{250, 231, 176};
// The movie's backdrop in its first and second second, drawn 640 x 360 at the centre of the screen.
constexpr Rgba MovieFirst{80, 16, 16}, MovieSecond{16, 80, 16};

std::size_t CountInk(const PlayImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    std::size_t ink = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const Rgba c = image.PixelAt(x, y);
            if (c.R > 200 && c.G > 200 && c.B > 200) ++ink;
        }
    return ink;
}

bool Near(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

// The share of the frame's pixels within `tolerance` of a colour.
double Share(const PlayImage& image, Rgba colour, int tolerance) {
    std::size_t hits = 0;
    for (std::uint32_t y = 0; y < image.Height; y += 4)
        for (std::uint32_t x = 0; x < image.Width; x += 4) hits += Near(image.PixelAt(x, y), colour, tolerance);
    return static_cast<double>(hits) / ((image.Width / 4) * (image.Height / 4));
}

std::vector<std::int64_t> Range(std::int64_t from, std::int64_t to, std::int64_t step) {
    std::vector<std::int64_t> frames;
    for (std::int64_t f = from; f <= to; f += step) frames.push_back(f);
    return frames;
}

// The first captured frame of a range whose movie area shows the colour, or -1.
std::int64_t FirstShowing(const PlayResult& r, const std::vector<std::int64_t>& frames, Rgba colour) {
    for (std::int64_t f : frames)
        if (Near(r.Capture(f).PixelAt(330, 190), colour, 10)) return f;
    return -1;
}

const char* FirstRun = R"(# The title: the pointer on START shows its MouseOver picture; a click starts the story.
60 move 390 430
70 click 390 430
# The harbour: three lines read by hand.
250 key Return
300 key Return
350 key Return
# The menu on Escape: save in slot 1, back to the story.
400 key Escape
440 move 640 230
442 click 640 230
480 move 730 200
482 click 730 200
# The backlog on the wheel; a right click closes it.
560 wheel 1
620 rclick 640 360
# Skipping to the choice, then off again.
680 key Left Ctrl
760 key Left Ctrl
# The choice by keyboard: the pointer leaves the buttons, Down focuses the first, Return takes it.
770 move 20 20
780 key Down
790 key Return
# Skipping through the lamp room, the movie and the night, back to the title; QUIT ends the game.
900 key Left Ctrl
1200 move 390 590
1202 click 390 590
)";

const char* SecondRun = R"(# A new run: the title's LOAD opens the load screen, which shows slot 1's thumbnail.
60 move 390 510
62 click 390 510
# Slot 1: the harbour as it was saved.
150 move 730 205
152 click 730 205
# Skipping to the choice; the shore by a click on its picture.
300 key Left Ctrl
380 key Left Ctrl
390 move 640 392
395 click 640 392
# Skipping through the shore, the movie and the night; QUIT at the title.
520 key Left Ctrl
900 move 390 590
902 click 390 590
)";

const char* AutoRun = R"(# START, then the menu on Escape as the harbour begins: AUTO, which closes it.
60 move 390 430
70 click 390 430
120 key Escape
140 move 640 630
142 click 640 630
)";

// The "AUTO" mark in the window's top right corner, in its own light blue.
std::size_t AutoMark(const PlayImage& image) {
    std::size_t hits = 0;
    for (std::uint32_t y = 515; y < 550; ++y)
        for (std::uint32_t x = 1100; x < 1170; ++x) hits += Near(image.PixelAt(x, y), Rgba{170, 230, 250}, 40);
    return hits;
}

TEST(DemoPlaythrough, AutoModeFromTheMenuReadsTheStoryOnToTheChoiceWithoutInput) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a playthrough at 1280 x 720 takes too long under the sanitizers";
#endif
    std::unique_ptr<PlayGame> game = PlayGame::CopyOf(PlayGame::SourceFolder() / "demo");
    // Frames of 50 ms: the harbour's six lines and the library's three take about seventy seconds of reading.
    const PlayResult run = game->Run(
        PlayOptions().WithFrames(1600).WithFrameMilliseconds(50).WithInput(AutoRun).WithCaptures({200, 800, 1250, 1550}));
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_NE(run.Stdout.find("[VM]: menu: auto on"), std::string::npos) << run.Stdout;
    EXPECT_NE(run.Stdout.find("[VM]: story: library"), std::string::npos) << run.Stdout;
    EXPECT_EQ(run.Stdout.find("[VM]: story: chose"), std::string::npos) << "auto mode never takes a choice";

    // The first line, with the mark; Ren comes down the pier on the third line, read by itself.
    const PlayImage& first = run.Capture(200);
    EXPECT_GT(AutoMark(first), 50u);
    EXPECT_NEAR_COLOUR(first, 940, 300, (Rgba{233, 132, 101}), 3);
    const PlayImage& later = run.Capture(800);
    EXPECT_NEAR_COLOUR(later, 640, 0, HarbourSky, 2);
    EXPECT_NEAR_COLOUR(later, 940, 300, Skin, 2);
    // The library's lines, and then its choice, which waits for the reader.
    const PlayImage& library = run.Capture(1250);
    EXPECT_NEAR_COLOUR(library, 640, 60, LibraryWall, 2);
    EXPECT_GT(CountInk(library, 100, 548, 1180, 680), 200u);
    EXPECT_GT(AutoMark(library), 50u);
    const PlayImage& choice = run.Capture(1550);
    EXPECT_GT(CountInk(choice, 430, 260, 850, 424), 100u) << "the buttons' labels";
    EXPECT_EQ(CountInk(choice, 100, 548, 1180, 680), 0u) << "the window has closed";
}

TEST(DemoPlaythrough, BothBranchesWithASaveThatANewRunLoadsTheBacklogTheMenuAndSkipping) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "two whole playthroughs at 1280 x 720 take too long under the sanitizers; the unit tests cover "
                    "the same code there";
#endif
    std::unique_ptr<PlayGame> game = PlayGame::CopyOf(PlayGame::SourceFolder() / "demo");
    const std::vector<std::int64_t> firstMovie = Range(900, 1150, 2);
    std::vector<std::int64_t> captures{55, 66, 250, 330, 450, 600, 750};
    captures.insert(captures.end(), firstMovie.begin(), firstMovie.end());
    const PlayResult first = game->Run(PlayOptions().WithFrames(3000).WithInput(FirstRun).WithCaptures(captures));
    ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
    EXPECT_NE(first.Stdout.find("[VM]: story: chose the lamp"), std::string::npos) << first.Stdout;
    EXPECT_NE(first.Stdout.find("[VM]: save: slot 1"), std::string::npos) << first.Stdout;
    EXPECT_NE(first.Stdout.find("[VM]: backlog: closed"), std::string::npos) << first.Stdout;
    EXPECT_NE(first.Stdout.find("[VM]: story: ends"), std::string::npos) << first.Stdout;
    EXPECT_NE(first.Stdout.find("[VM]: demo: quit"), std::string::npos) << first.Stdout;

    // The title, then START under the pointer.
    const PlayImage& title = first.Capture(55);
    EXPECT_NEAR_COLOUR(title, 640, 0, TitleTop, 2);
    EXPECT_NEAR_COLOUR(title, 100, 432, TitleRow432, 2);
    EXPECT_NEAR_COLOUR(title, 390, 432, StartUsual, 3);
    EXPECT_NEAR_COLOUR(first.Capture(66), 390, 432, StartOver, 3);

    // The harbour at dusk with Aoi walked in, and the first line's ink inside the dialogue window.
    const PlayImage& harbour = first.Capture(250);
    EXPECT_NEAR_COLOUR(harbour, 640, 0, HarbourSky, 2);
    EXPECT_NEAR_COLOUR(harbour, 30, 460, HarbourSea, 2);
    EXPECT_NEAR_COLOUR(harbour, 380, 300, Skin, 2);
    const PlayImage& reading = first.Capture(330);
    EXPECT_GT(CountInk(reading, 100, 548, 1180, 680), 200u);
    EXPECT_EQ(CountInk(reading, 0, 0, 1280, 480), 0u) << "no white above the window";

    // The save screen over the story, and the backlog listing what was read.
    EXPECT_GT(Share(first.Capture(450), Rgba{14, 20, 41}, 6), 0.5) << "the save screen's shade";
    const PlayImage& backlog = first.Capture(600);
    EXPECT_GT(CountInk(backlog, 160, 100, 1120, 580), 500u);
    EXPECT_EQ(CountInk(backlog, 0, 600, 1280, 720), 0u);

    // The choice in the library: both buttons over the wall.
    const PlayImage& choice = first.Capture(750);
    EXPECT_NEAR_COLOUR(choice, 640, 60, LibraryWall, 2);
    EXPECT_GT(CountInk(choice, 430, 260, 850, 424), 100u) << "the buttons' labels";

    // The lamp room: the cube's walls fill the screen, not the library: the dusk and the sea through its windows
    // (the faces' gradient from (240, 160, 80) to (230, 120, 110), and (30, 74, 90)), and its wood.
    const PlayImage& lamp = first.Capture(900);
    EXPECT_GT(Share(lamp, HarbourSky, 24) + Share(lamp, Rgba{230, 120, 110}, 24), 0.3) << "the sky through the windows";
    EXPECT_GT(Share(lamp, HarbourSea, 12), 0.02) << "the sea below it";
    EXPECT_GT(Share(lamp, Rgba{92, 62, 36}, 16) + Share(lamp, Rgba{60, 40, 22}, 16), 0.02) << "the room's wood";
    EXPECT_LT(Share(lamp, LibraryWall, 3), 0.01);

    // The movie: its second second comes one second (62.5 frames of 16 ms) after its first.
    const std::int64_t red = FirstShowing(first, firstMovie, MovieFirst);
    const std::int64_t green = FirstShowing(first, firstMovie, MovieSecond);
    ASSERT_GE(red, 0) << "the movie's first second was never seen";
    ASSERT_GE(green, 0) << "the movie's second second was never seen";
    EXPECT_NEAR(static_cast<double>(green - red), 62.5, 6.0);

    // A new process: the load screen shows slot 1's thumbnail, and loading it brings back the harbour as saved.
    const PlayResult second =
        game->Run(PlayOptions().WithFrames(3000).WithInput(SecondRun).WithCaptures({140, 250, 480}));
    ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
    EXPECT_NE(second.Stdout.find("[VM]: load: slot 1"), std::string::npos) << second.Stdout;
    EXPECT_NE(second.Stdout.find("[VM]: story: chose the shore"), std::string::npos) << second.Stdout;
    EXPECT_NE(second.Stdout.find("[VM]: demo: quit"), std::string::npos) << second.Stdout;
    EXPECT_EQ(second.Stdout.find("[VM]: story: harbor"), std::string::npos) << "the load resumes inside the harbour";

    const PlayImage& loadScreen = second.Capture(140);
    EXPECT_NEAR_COLOUR(loadScreen, 424, 171, HarbourSky, 12); // the thumbnail's top row: the harbour's sky
    EXPECT_NEAR_COLOUR(loadScreen, 300, 171, (Rgba{14, 20, 41}), 6); // beside it, the screen's shade
    const PlayImage& loaded = second.Capture(250);
    EXPECT_NEAR_COLOUR(loaded, 640, 0, HarbourSky, 2);
    EXPECT_NEAR_COLOUR(loaded, 380, 300, Skin, 2);
    EXPECT_NEAR_COLOUR(loaded, 940, 300, (Rgba{233, 132, 101}), 3) << "Ren had not come yet when the game was saved";
    EXPECT_GT(CountInk(loaded, 100, 548, 1180, 680), 200u) << "the saved line is on the page again";

    const PlayImage& shore = second.Capture(480);
    EXPECT_NEAR_COLOUR(shore, 640, 0, ShoreSky, 2);
    EXPECT_NEAR_COLOUR(shore, 20, 700, ShoreSand, 2);
}

} // namespace
} // namespace kv::testing

// Choices, scroll bars and the cube played through kvplay on each GL flavour. Expected pixels follow from the
// fixtures: the menu's pictures are 40 x 12 at (20, 10), (20, 40) and (20, 70), opaque in their left 30 columns;
// the MouseOver pictures lie above them (higher priority) and show at once on Enter, the MouseClick ones on Click.
#include "support/GameScripts.h"
#include "support/PlayRun.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kv::testing {
namespace {

constexpr Rgba Back{32, 32, 32, 255};
constexpr Rgba OneUsual{200, 40, 40, 255}, TwoUsual{40, 200, 40, 255};
constexpr Rgba OneOver{255, 160, 160, 255}, TwoOver{160, 255, 160, 255};
constexpr Rgba Clicked{255, 255, 255, 255};

class InterfacePlay : public ::testing::TestWithParam<const char*> {};

std::size_t Count(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST_P(InterfacePlay, AClickOnAChoicesPicturePicksItAndHoveringShowsItsMouseOverPicture) {
    PlayGame game("choices-menu");
    game.SetBackend(GetParam());
    // Frame 3 rests on two's transparent columns: the pixel test misses. Frame 5 is on its opaque part: Enter.
    PlayResult r = game.Run(PlayOptions()
                                .WithFrames(14)
                                .WithInput("3 move 55 45\n5 move 30 45\n8 click 30 45\n")
                                .WithCaptures({4, 7, 8}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: menu\n[VM]: chose two\n[VM]: after the select\n");
    EXPECT_NEAR_COLOUR(r.Capture(4), 30, 45, TwoUsual, 2);
    EXPECT_NEAR_COLOUR(r.Capture(4), 55, 45, Back, 2);
    // Hovered: the opaque MouseOver picture covers the usual one, which fades out beneath it.
    EXPECT_NEAR_COLOUR(r.Capture(7), 30, 45, TwoOver, 2);
    EXPECT_NEAR_COLOUR(r.Capture(7), 30, 15, OneUsual, 2);
    // Clicked: only the MouseClick picture shows.
    EXPECT_NEAR_COLOUR(r.Capture(8), 30, 45, Clicked, 2);
    EXPECT_NEAR_COLOUR(r.Capture(8), 55, 45, Back, 2);
}

TEST_P(InterfacePlay, ArrowKeysAndReturnOrTheControllerPickAlongTheFocusLinks) {
    struct Case {
        const char* Name;
        const char* Input;
    };
    // The first move focuses the first choice and puts the cursor on its picture; the next follows its Down link.
    const Case cases[] = {
        {"keys", "3 key Down\n6 key Down\n9 key Return\n"},
        {"controller", "3 pad dpdown\n6 pad dpdown\n9 pad a\n"},
        {"past the last link and back", "3 key Down\n6 key Down\n9 key Down\n12 key Down\n15 key Up\n18 key Return\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PlayGame game("choices-menu");
        game.SetBackend(GetParam());
        PlayResult r = game.Run(PlayOptions().WithFrames(24).WithInput(c.Input).WithCaptures({5, 8}));
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
        EXPECT_EQ(r.Stdout, "[VM]: menu\n[VM]: chose two\n[VM]: after the select\n");
        EXPECT_NEAR_COLOUR(r.Capture(5), 30, 15, OneOver, 2);
        EXPECT_NEAR_COLOUR(r.Capture(5), 30, 45, TwoUsual, 2);
        EXPECT_NEAR_COLOUR(r.Capture(8), 30, 45, TwoOver, 2);
    }
}

TEST_P(InterfacePlay, AMenuLoadedFromASaveInTheMiddleOfItsSelectStillPicks) {
    PlayGame game("choices-menu");
    game.SetBackend(GetParam());
    // Escape runs the menu script, which loads the game saved as the menu was made; the script runs on from there.
    PlayResult r = game.Run(
        PlayOptions().WithFrames(20).WithInput("3 key Escape\n10 move 30 75\n14 click 30 75\n").WithCaptures({12}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(Count(r.Stdout, "[VM]: menu\n"), 2u) << r.Stdout;
    EXPECT_NE(r.Stdout.find("[VM]: chose three\n[VM]: after the select\n"), std::string::npos) << r.Stdout;
    EXPECT_NEAR_COLOUR(r.Capture(12), 30, 75, (Rgba{160, 160, 255, 255}), 2);
}

TEST_P(InterfacePlay, AScrollbarDraggedByTheMouseReportsItsValueToTheScript) {
    PlayGame game("choices-scroll");
    game.SetBackend(GetParam());
    // The track runs from y 10 to 100; the 12 x 8 knob's top follows the mouse while the button is held, off the
    // knob too, and stops at the end.
    PlayResult r = game.Run(PlayOptions()
                                .WithFrames(18)
                                .WithInput("3 press 74 13\n5 move 74 40\n6 move 90 55\n8 move 90 58\n9 release 90 58\n"
                                           "12 press 74 58\n13 move 74 200\n14 release 74 200\n")
                                .WithCaptures({2, 10, 16}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: bar\n[VM]: half way\n[VM]: at the end\n");
    constexpr Rgba Knob{255, 200, 0, 255}, Track{96, 96, 96, 255};
    EXPECT_NEAR_COLOUR(r.Capture(2), 75, 13, Knob, 2);
    EXPECT_NEAR_COLOUR(r.Capture(10), 75, 13, Track, 2);
    EXPECT_NEAR_COLOUR(r.Capture(10), 75, 60, Knob, 2);
    EXPECT_NEAR_COLOUR(r.Capture(10), 70, 57, Back, 2);
    EXPECT_NEAR_COLOUR(r.Capture(16), 75, 104, Knob, 2);
}

TEST_P(InterfacePlay, TheCubeShowsItsFacesAndTurns) {
    PlayGame game("choices-cube");
    game.SetBackend(GetParam());
    // Seen from its centre, unturned: the middle of the +Z face (the first argument), 4:3 and 60 degrees high, so
    // the face's top-left quarter (white) fills the screen's top-left. Turned a quarter (the request's y is
    // negated: -90), the -X face (the fourth argument) shows, its white quarter again at the top left.
    PlayResult r = game.Run(PlayOptions().WithFrames(80).WithCaptures({2, 75}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: cube\n[VM]: turned\n");
    EXPECT_NEAR_COLOUR(r.Capture(2), 120, 90, (Rgba{255, 0, 255, 255}), 3);
    EXPECT_NEAR_COLOUR(r.Capture(2), 30, 20, Clicked, 3);
    EXPECT_NEAR_COLOUR(r.Capture(75), 120, 90, (Rgba{0, 255, 0, 255}), 3);
    EXPECT_NEAR_COLOUR(r.Capture(75), 30, 20, Clicked, 3);
}

TEST_P(InterfacePlay, ACubeLoadedFromASaveReadsItsFacesAgainAndKeepsItsTurn) {
    PlayGame game("choices-cube");
    game.SetBackend(GetParam());
    game.Write("content/kvs/boot.kvs", std::string("chapter main {\n") + RequiredVariables + R"(
    CreateCube("cube", 0, "img/f-pz.png", "img/f-nz.png", "img/f-px.png", "img/f-nx.png", "img/f-py.png", "img/f-ny.png");
    Rotate("cube", 0, 0, 90, 0, null, 0);
    Save(2);
    log("cube");
    WaitKey();
}
)");
    game.Write("content/kvs/sys_menu.kvs", "chapter main {\n    Load(2);\n}\n");
    PlayResult r = game.Run(PlayOptions().WithFrames(12).WithInput("5 key Escape\n").WithCaptures({10}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: cube\n[VM]: cube\n") << "the loaded game goes on after its Save";
    EXPECT_NEAR_COLOUR(r.Capture(10), 120, 90, (Rgba{0, 255, 0, 255}), 3);
    EXPECT_NEAR_COLOUR(r.Capture(10), 30, 20, Clicked, 3);
}

// On a real display the pointer is shared with the player and every other window. Here the engine leaves it resting
// on the second choice (a game of the same design size opens its window at the same place); a scripted run still
// takes its input from its script alone, so the first key focuses the first choice, as offscreen.
TEST(InterfacePlayOnADisplay, ThePointerOfTheDisplayDoesNotReachAScriptedRun) {
    XvfbDisplay display;
    if (!display.Available()) GTEST_SKIP() << "no X server (Xvfb) could be started";
    const std::string displayEnv = "DISPLAY=" + display.Name();

    PlayGame placer("choices-menu");
    placer.Write("content/kvs/boot.kvs", std::string("chapter main {\n") + RequiredVariables + R"(
    MoveCursor(30, 45);
    Wait(300);
    CursorPosition($x, $y);
    log($x);
    log($y);
    Exit();
}
)");
    placer.SetBackend("OpenGL");
    const std::string command = "cd '" + placer.Path().string() + "' && " + displayEnv + " SDL_VIDEODRIVER=x11 '" +
                                KV_ENGINE_BINARY + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string placed;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) placed.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << placed;
    ASSERT_EQ(placed, "[VM]: 30\n[VM]: 45\n") << "the engine's warp reached the display's pointer";

    PlayGame game("choices-menu");
    game.SetBackend("OpenGL");
    PlayResult r = game.Run(PlayOptions()
                                .WithFrames(24)
                                .WithInput("3 key Down\n6 key Down\n9 key Return\n")
                                .WithCaptures({5, 8})
                                .WithEnvironment({displayEnv, "SDL_VIDEODRIVER=x11"}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: menu\n[VM]: chose two\n[VM]: after the select\n");
    EXPECT_NEAR_COLOUR(r.Capture(5), 30, 15, OneOver, 2);
    EXPECT_NEAR_COLOUR(r.Capture(5), 30, 45, TwoUsual, 2);
    EXPECT_NEAR_COLOUR(r.Capture(8), 30, 45, TwoOver, 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, InterfacePlay, ::testing::Values("OpenGL", "OpenGLES", "Vulkan"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace kv::testing

// kvplay on a tiny game: exits, frame limits, captures of cleared frames, scripted input, malformed input and run
// errors, on each GL flavour.
#include "platform/imaging/PngEncoder.h"
#include "support/GameScripts.h"
#include "support/PlayRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::testing {
namespace {

// Runs a tiny scripted game through kvplay as a whole and judges it from outside: by exit code, by
// what the script logged to stdout, by messages on stderr and by captured frames. Every test gets
// its own fixture object with the backend already set, so a boot script or file changed by one
// test does not carry over to the next. Frames count from 0, so a run limited to N frames presents
// 0 to N - 1; several expectations rest on that edge.
class PlayTool : public ::testing::TestWithParam<const char*> {
protected:
    PlayTool() : game("playtool") { game.SetBackend(GetParam()); }
    // The fixture says "hello", waits for a key (Advance), says "key" and exits.
    PlayGame game;
};

TEST_P(PlayTool, TheScriptsExitEndsTheRunWithSuccess) {
    // No frame limit is given, so only the script's own exit can end this run, and that needs the
    // key at frame 5.
    PlayResult r = game.Run(PlayOptions().WithInput("5 key Return\n"));
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: hello\n[VM]: key\n");
}

TEST_P(PlayTool, FramesEndTheRunAndACaptureIsTheClearedFrameAtDesignSize) {
    // Five frames are 0 to 4, so the captures are the first and the last one.
    PlayResult r = game.Run(PlayOptions().WithFrames(5).WithCaptures({0, 4}));
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: hello\n"); // nobody pressed a key
    for (std::int64_t frame : {0, 4}) {
        SCOPED_TRACE(frame);
        const PlayImage& image = r.Capture(frame);
        // The size is asserted first because the loops take their bounds from the image. The pixel
        // check is fatal too, so a wrong clear colour reports one pixel and not up to 160 x 90 =
        // 14400.
        ASSERT_EQ(image.Width, 160u);
        ASSERT_EQ(image.Height, 90u);
        // Nothing is drawn: every pixel is the clear colour, opaque black.
        for (std::uint32_t y = 0; y < image.Height; ++y)
            for (std::uint32_t x = 0; x < image.Width; ++x)
                ASSERT_EQ(image.PixelAt(x, y), (Rgba{0, 0, 0, 255})) << x << ", " << y;
    }
}

TEST_P(PlayTool, ATextureAskedForInAFrameIsDrawnInThatFrame) {
    std::vector<std::uint8_t> pixels(16 * 8 * 4, 0);
    // Four bytes a pixel: the first (red) and the fourth (alpha) become 255, green and blue stay
    // 0.
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 3] = 255;
    const std::vector<std::byte> png = platform::EncodePng(16, 8, pixels, 16 * 4);
    // The length is passed because PNG data holds zero bytes, at which a plain C string would end.
    game.Write("content/red.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    game.Write("content/kvs/boot.kvs", std::string("chapter main {\n") + RequiredVariables + R"(
    CreateTexture("pic", 1, 10, 20, "red.png");
    WaitKey();
}
)");
    // However long the decode takes, the frame that asked for it waits: the 16 x 8 picture covers (10, 20)-(25, 27).
    PlayResult r = game.Run(PlayOptions().WithFrames(1).WithCaptures({0}));
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    const PlayImage& frame = r.Capture(0);
    // The picture's first and last pixels (10 + 16 - 1 = 25, 20 + 8 - 1 = 27), then one pixel
    // beyond its right, bottom, left and top edges.
    const struct {
        std::uint32_t x, y;
        Rgba colour;
    } expected[] = {{10, 20, {255, 0, 0}}, {25, 27, {255, 0, 0}}, {26, 20, {0, 0, 0}},
                    {10, 28, {0, 0, 0}},   {9, 20, {0, 0, 0}},    {10, 19, {0, 0, 0}}};
    for (const auto& e : expected) EXPECT_NEAR_COLOUR(frame, e.x, e.y, e.colour, 0);
}

TEST_P(PlayTool, ACaptureOfAFrameNeverReachedFails) {
    // Frame 5 is the first one past the limit.
    PlayResult r = game.Run(PlayOptions().WithFrames(5).WithCaptures({4, 5}));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Stderr.find("frame 5 was never presented"), std::string::npos) << r.Stderr;
    EXPECT_EQ(r.Captures.count(4), 1u) << "the reached frame is still written";
    EXPECT_EQ(r.Captures.count(5), 0u);
}

TEST_P(PlayTool, InputEventsReachTheGameAtTheirFrame) {
    struct Case {
        const char* input;
        const char* stdoutText;
    };
    // A run ends with 0 both when the script exits and when the 20 frames are used up, so it is
    // the text that tells whether the event arrived. An event at frame 20 comes one frame too
    // late.
    const Case cases[] = {
        {"3 key Return\n", "[VM]: hello\n[VM]: key\n"},
        {"# a comment line\n3 down Space  # held from frame 3\n6 up Space\n", "[VM]: hello\n[VM]: key\n"},
        {"2 move 40 30\n3 click 10 10\n", "[VM]: hello\n[VM]: key\n"},
        {"3 press 10 10\n9 release 12 10\n", "[VM]: hello\n[VM]: key\n"},
        {"3 pad a\n", "[VM]: hello\n[VM]: key\n"},
        {"3 key Escape\n", "[VM]: hello\n[VM]: menu\n"},
        {"3 rclick 5 5\n", "[VM]: hello\n[VM]: menu\n"},
        {"3 wheel 1\n", "[VM]: hello\n[VM]: backlog\n"},
        {"20 key Return\n", "[VM]: hello\n"}, // after the last frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        PlayResult r = game.Run(PlayOptions().WithFrames(20).WithInput(c.input));
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
        EXPECT_EQ(r.Stdout, c.stdoutText);
    }
}

TEST_P(PlayTool, AMalformedInputLineIsAStartUpErrorNamingTheLine) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"x key Return", "frame number"},
        {"-1 key Return", "frame number"},
        {"3 jump", "unknown action 'jump'"},
        {"3", "no action"},
        {"3 key NoSuchKey", "unknown SDL key name 'NoSuchKey'"},
        {"3 click 5", "click takes 2"},
        {"3 release 5", "release takes 2"},
        {"3 move 5 five", "two design coordinates"},
        {"3 wheel", "wheel takes 1"},
        {"3 pad nosuchbutton", "unknown SDL game-controller button name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PlayResult r = game.Run(PlayOptions().WithInput(std::string("1 key Return\n\n# fine so far\n") + c.line + "\n"));
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Stdout, "") << "the game does not start";
        EXPECT_NE(r.Stderr.find("input.txt:4: "), std::string::npos) << r.Stderr;
        EXPECT_NE(r.Stderr.find(c.why), std::string::npos) << r.Stderr;
        EXPECT_NE(r.Stderr.find(std::string("'") + c.line + "'"), std::string::npos) << r.Stderr;
    }
}

TEST_P(PlayTool, ARunErrorPrintsTheMessageAndTheScriptStackAndFails) {
    // The failing call sits one function deep, so the trace has an inner and an outer entry to
    // compare.
    game.Write("content/kvs/boot.kvs", std::string("chapter main {\n") + RequiredVariables + R"(
    log("before");
    Wait(20);
    Helper();
}

function Helper() {
    $x = Integer("1.5");
}
)");
    PlayResult r = game.Run();
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Stdout, "[VM]: before\n");
    const std::string message = "Error while dispatching a built-in function call: unexpected argument type.\n";
    const std::size_t at = r.Stderr.find(message);
    // Fatal, because npos plus the message's length would wrap round to a small offset and the
    // trace would be cut from the wrong place.
    ASSERT_NE(at, std::string::npos) << r.Stderr;
    const std::string trace = r.Stderr.substr(at + message.size());
    // A reverse search from 0 can match only at the very start, so the trace must follow the
    // message directly.
    EXPECT_EQ(trace.rfind("   at ", 0), 0u) << trace;
    EXPECT_LT(trace.find("Helper"), trace.find("main")) << trace; // innermost first
}

TEST_P(PlayTool, AStartUpFailureIsReportedAsTheEngineReportsIt) {
    std::filesystem::remove(game.Path() / "profiles.json");
    PlayResult r = game.Run();
    EXPECT_EQ(r.ExitCode, 1);
    // The text is checked in two pieces because the path between them depends on where the game's
    // folder lies.
    EXPECT_NE(r.Stderr.find("Could not find file '"), std::string::npos) << r.Stderr;
    EXPECT_NE(r.Stderr.find("profiles.json'."), std::string::npos) << r.Stderr;
}

// The backend's name becomes the test's suffix, as in
// Backends/PlayTool.ACaptureOfAFrameNeverReachedFails/Vulkan, in place of an index.
INSTANTIATE_TEST_SUITE_P(Backends, PlayTool, ::testing::Values("OpenGL", "OpenGLES", "Vulkan"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace kv::testing

// Pictures through kvplay on the fixture games, on each GL flavour. The design screen is 96 x 64 and each frame is
// 16 ms; every expected pixel follows from the scripts' positions, priorities, colours and the blend rules:
// premultiplied source s over destination d gives s + d (1 - a); additive s + d; subtractive d - s;
// multiplicative s d.
#include "support/PlayRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kv::testing {
namespace {

constexpr Rgba Red{0xFF, 0, 0}, Green{0, 0xFF, 0}, Blue{0, 0, 0xFF}, Navy{0, 0, 0x80}, Yellow{0xFF, 0xFF, 0},
    Magenta{0xFF, 0, 0xFF}, Teal{0, 0x80, 0x80}, Grey{0x80, 0x80, 0x80}, White{0xFF, 0xFF, 0xFF}, Black{0, 0, 0};

struct Probe {
    std::uint32_t X, Y;
    Rgba Colour;
    const char* What;
};

void ExpectProbes(const PlayImage& image, std::initializer_list<Probe> probes, int tolerance = 0) {
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.What);
        EXPECT_NEAR_COLOUR(image, p.X, p.Y, p.Colour, tolerance);
    }
}

class PictureGame : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureGame, SpritesLandInPriorityOrderAtTheirPositionsWithTheirPixels) {
    PlayGame game("sprites-layout");
    game.SetBackend(GetParam());
    const PlayResult r = game.Run(PlayOptions().WithFrames(3).WithCaptures({0, 2}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    // Position of Center, InBottom for an 8 x 8 sprite: (96 / 2 - 4, 64 - 8); the image is 16 x 16; a colour source
    // is no image.
    EXPECT_EQ(r.Stdout, "[VM]: 44\n[VM]: 56\n[VM]: 16\n[VM]: 16\n[VM]: 0\n");
    for (std::int64_t frame : {0, 2}) {
        SCOPED_TRACE(frame);
        const PlayImage& image = r.Capture(frame);
        ASSERT_EQ(image.Width, 96u);
        ASSERT_EQ(image.Height, 64u);
        ExpectProbes(image, {
                                {1, 1, Red, "red (priority 20) alone"},
                                {20, 20, Red, "red over green (priority 10)"},
                                {40, 30, Green, "green alone"},
                                {47, 35, Green, "green's last pixel"},
                                {48, 35, Navy, "right of green"},
                                {44, 56, Blue, "Center, InBottom"},
                                {51, 63, Blue, "its last pixel"},
                                {43, 60, Navy, "left of it"},
                                {92, 0, Yellow, "InRight: 96 - 4"},
                                {91, 0, Navy, "left of it"},
                                {56, 20, Yellow, "the PNG's first pixel"},
                                {63, 35, Yellow, "its last yellow column"},
                                {64, 20, Magenta, "its magenta half"},
                                {71, 35, Magenta, "its last pixel"},
                                {72, 20, Navy, "right of the PNG"},
                                {56, 36, Navy, "below the PNG"},
                                {76, 20, Magenta, "the clip (8, 0, 8, 8): magenta only"},
                                {83, 27, Magenta, "the clip's last pixel"},
                                {84, 20, Navy, "right of the clip"},
                                {76, 28, Navy, "below the clip"},
                                {56, 40, Yellow, "a sprite of the Image entity"},
                                {71, 55, Magenta, "its last pixel"},
                                {76, 40, Teal, "the colour source's 6 x 5"},
                                {81, 44, Teal, "its last pixel"},
                                {82, 44, Navy, "right of it"},
                                {81, 45, Navy, "below it"},
                            });
    }
}

TEST_P(PictureGame, FadesBlendsMasksTransitionsAndTheScreen) {
    PlayGame game("sprites-effects");
    game.SetBackend(GetParam());
    // The transition takes 480 ms, 30 frames: at frame 28 its wait has not ended.
    const PlayResult early = game.Run(PlayOptions().WithFrames(29));
    ASSERT_EQ(early.ExitCode, 0) << early.Stderr;
    EXPECT_EQ(early.Stdout, "");

    const PlayResult r = game.Run(PlayOptions().WithFrames(121).WithCaptures({0, 15, 25, 120}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: transition over\n[VM]: screen taken\n");

    const PlayImage& first = r.Capture(0);
    ExpectProbes(first,
                 {
                     {2, 2, Rgba{0xC0, 0xC0, 0xC0}, "white at 0.5 over grey: 0xFF / 2 + 0x80 / 2"},
                     {10, 2, Rgba{0xC0, 0x80, 0x80}, "additive 0x400000 over grey"},
                     {18, 2, Rgba{0x40, 0x80, 0x80}, "subtractive: grey minus 0x400000"},
                     {26, 2, Rgba{0x40, 0x40, 0x40}, "multiplicative: 0x80 x 0x80 / 0xFF"},
                     {40, 2, Red, "the mask's white half lets the sprite through"},
                     {47, 15, Red, "its last pixel"},
                     {48, 2, Grey, "the mask's black half hides it"},
                     {2, 18, Grey, "the timed fade's first frame shows its start, 0"},
                     {66, 2, Grey, "the transition's first frame shows nothing"},
                 },
                 2);
    // Frame 15: the fade is 240 of 800 ms in (white at 0.3); the transition's amount is 240 / 480 = 0.5: where the
    // mask is black (0.05) it shows, where white (0.95) it does not.
    ExpectProbes(r.Capture(15),
                 {
                     {2, 18, Rgba{0xA6, 0xA6, 0xA6}, "0xFF x 0.3 + 0x80 x 0.7"},
                     {66, 2, Green, "the mask's black half is through"},
                     {76, 2, Grey, "its white half not yet"},
                 },
                 2);
    ExpectProbes(r.Capture(25), {{2, 18, Rgba{0xC0, 0xC0, 0xC0}, "400 of 800 ms: half way"}}, 2);
    // Frame 120: the fade and the transition are over; the screen captured after them is shown at half size about
    // its centre from (0, 32): capture pixel (x, y) at (24 + x / 2, 48 + y / 2).
    ExpectProbes(r.Capture(120),
                 {
                     {2, 18, White, "the fade's end"},
                     {66, 2, Green, "the transition's end shows all of the sprite"},
                     {78, 14, Green, "its last pixel"},
                     {25, 49, Rgba{0xC0, 0xC0, 0xC0}, "the capture's faded white"},
                     {45, 50, Red, "the capture's masked sprite"},
                     {57, 50, Green, "the capture's transition sprite"},
                     {25, 57, White, "the capture's faded-in square"},
                     {20, 50, Grey, "left of the capture"},
                 },
                 2);
}

TEST_P(PictureGame, BadPicturesDrawNothingAndTheGameGoesOn) {
    PlayGame game("sprites-bad");
    game.SetBackend(GetParam());
    const PlayResult r = game.Run(PlayOptions().WithFrames(12).WithCaptures({0, 11}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: going on\n[VM]: still going\n");
    for (std::int64_t frame : {0, 11}) {
        SCOPED_TRACE(frame);
        ExpectProbes(r.Capture(frame), {{0, 0, Black, "no bad picture drew"},
                                        {7, 7, Black, "none of the 8 x 8 corrupt one"},
                                        {16, 16, Green, "the good sprite"},
                                        {23, 23, Green, "its last pixel"}});
    }
}

TEST_P(PictureGame, ASavedGameLoadsBackToTheSamePictureAndADamagedSaveChangesNothing) {
    PlayGame game("sprites-save");
    game.SetBackend(GetParam());
    // Saves go to a folder of the copy (an absolute product name stands alone), where slot 2 is a truncated save.
    const std::filesystem::path saves = game.Path() / "saves";
    {
        std::ifstream in(game.Path() / "profiles.json");
        std::string profiles((std::istreambuf_iterator<char>(in)), {});
        const std::string key = "\"kvpictures-sprites-save\"";
        profiles.replace(profiles.find(key), key.size(), "\"" + saves.string() + "\"");
        game.Write("profiles.json", profiles);
    }
    game.Write("saves/pictures/0002/0002.sav", std::string("\x92\x95\x01", 3));

    const PlayResult r = game.Run(PlayOptions().WithFrames(101).WithCaptures({15, 40, 70, 100}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "[VM]: saving\n[VM]: changing\n[VM]: loading\n[VM]: loaded\n[VM]: after the damaged load\n");
    EXPECT_NE(r.Stderr.find("slot 2"), std::string::npos) << r.Stderr;

    const PlayImage& saved = r.Capture(15);
    // The picture by its rules: red at 0.6 over navy (0xFF x 0.6, 0x80 x 0.4), the image and its clip, the colour
    // source, the masked sprite's left half, and the screen captured at frame 6, a quarter of its size about its
    // centre (48, 32) moved to (30, 20): capture pixel (x, y) at (66 + x / 4, 44 + y / 4).
    ExpectProbes(saved,
                 {
                     {5, 5, Rgba{0x99, 0, 0x33}, "red at 0.6"},
                     {24, 4, Yellow, "the image's left half"},
                     {32, 4, Magenta, "its right half"},
                     {24, 24, Magenta, "the clip"},
                     {44, 4, Teal, "the colour source"},
                     {60, 4, Yellow, "the masked sprite"},
                     {68, 4, Navy, "the mask's black half"},
                     {67, 45, Rgba{0x99, 0, 0x33}, "the capture: its red at (4, 4)"},
                     {72, 45, Yellow, "the capture: the image at (24, 4)"},
                     {89, 59, Navy, "the capture's last pixel"},
                     {90, 59, Navy, "right of the capture"},
                 },
                 2);
    // Changed: the red square, the mask and the screen sprite are gone.
    ExpectProbes(r.Capture(40), {{5, 5, Navy, "no red"}, {60, 4, Navy, "no mask"}, {67, 45, Navy, "no capture"}});
    // Loaded, and after the damaged load, the same picture to the pixel.
    for (std::int64_t frame : {70, 100}) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(r.Capture(frame).Pixels == saved.Pixels);
    }

    const std::filesystem::path slot = saves / "pictures" / "0001";
    EXPECT_TRUE(std::filesystem::is_regular_file(slot / "0000.png")) << "the screen sprite's texture";
    EXPECT_FALSE(std::filesystem::exists(slot / "0001.png")) << "no other sprite needs a texture";
    EXPECT_TRUE(std::filesystem::is_regular_file(slot / "thum.kvf"));
}

INSTANTIATE_TEST_SUITE_P(Backends, PictureGame, ::testing::Values("OpenGL", "OpenGLES", "Vulkan"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace kv::testing

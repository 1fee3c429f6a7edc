// The picture built-ins driven by compiled scripts on a GL backend: what they create, where it lands on screen, and
// what happens to bad input. Expected pixels follow from the positions, priorities and colours the scripts give.
#include "engine/builtins/Builtins.h"

#include "engine/process/GameProcess.h"
#include "engine/support/PictureLoop.h"
#include "graphics/items/AlphaMask.h"
#include "graphics/items/ColorSource.h"
#include "graphics/items/Image.h"
#include "graphics/items/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::engine {
namespace {

using platform::GraphicsBackend;
using testing::Events;
using testing::PictureLoop;
using testing::PngBytes;

// Entity paths are looked up for this thread, the one the scripts below run on.
constexpr std::uint32_t MainThread = 1;
// Packed as red, green, blue, alpha from the highest byte down, the order PixelAt uses. The
// script's "#000080" is therefore 0x000080FF here, with full alpha in the last byte.
constexpr std::uint32_t Red = 0xFF0000FF, Green = 0x00FF00FF, Blue = 0x0000FFFF, Navy = 0x000080FF,
                        Yellow = 0xFFFF00FF, Magenta = 0xFF00FFFF, Black = 0x000000FF;

// 16 x 16: the left half yellow, the right half magenta.
std::string Bands() { return PngBytes(16, 16, 0, {Yellow, Magenta}); }

// Null means that nothing was created under the path; callers cast the result to the item type
// they expect.
Entity* Find(PictureLoop& p, const std::string& path) {
    return p.loop.context->MainProcess()->World().GetByPath(MainThread, path);
}

// The parameter is the graphics backend. Each test hands it to PictureLoop, so the same pixels are
// demanded of all of them.
class VisualBuiltins : public ::testing::TestWithParam<GraphicsBackend> {};

// The text is only pointed to, which suits the string literals used here, and it appears in the
// message when a pixel differs.
struct Probe {
    std::uint32_t x, y, rgba;
    const char* what;
};

// Uses EXPECT, so one wrong pixel does not hide the rest. The image must have been checked for
// null before it is dereferenced for this call.
void ExpectPixels(const platform::Image& image, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(image.PixelAt(p.x, p.y), p.rgba) << p.what << " at (" << p.x << ", " << p.y << ")";
}

// Red is created before green yet must cover it, so priority decides and not creation order. They
// overlap at x 16 to 31 and y 12 to 23, where (20, 20) is probed.
TEST_P(VisualBuiltins, ColourSpritesDrawInPriorityOrderAtTheirAlignedPositions) {
    PictureLoop p(R"(
    CreateColor("back", 0, 0, 0, 96, 64, "#000080");
    CreateColor("red", 20, 0, 0, 32, 24, "#FF0000");
    CreateColor("green", 10, 16, 12, 32, 24, "#00FF00");
    CreateColor("blue", 30, Center, InBottom, 8, 8, "#0000FF");
    CreateColor("corner", 30, InRight, 0, 4, 4, "#FFFF00");
    Position("blue", $x, $y);
    log($x);
    log($y);
    Position("nothing", $x, $y);
    log($x);
    WaitKey();
)", {}, GetParam());
    // The third value is 0, not the 44 left in $x: Position on an unknown name overwrites the
    // variable.
    EXPECT_EQ(p.loop.Tick(), (Events{"[VM]: 44", "[VM]: 56", "[VM]: 0"}));
    p.Settle();
    const auto image = p.Frame(true);
    ASSERT_TRUE(image);
    // Last pixels sit at position plus size minus one: the blue square runs from (44, 56) to (51,
    // 63). Probes just outside the edges catch a shift by one pixel.
    ExpectPixels(*image, {
                             {1, 1, Red, "red alone"},
                             {20, 20, Red, "red over green (priority 20 over 10)"},
                             {40, 30, Green, "green alone"},
                             {60, 40, Navy, "background"},
                             {44, 56, Blue, "Center, InBottom: (96 / 2 - 8 / 2, 64 - 8)"},
                             {51, 63, Blue, "its last pixel"},
                             {43, 60, Navy, "left of it"},
                             {92, 0, Yellow, "InRight: 96 - 4"},
                             {91, 0, Navy, "left of the corner"},
                         });
}

// CreateTexture accepts a file path, an Image entity or a colour source, and all three must draw
// pixel for pixel. The size queries give 0 both for an unknown name and for an entity without a
// picture.
TEST_P(VisualBuiltins, ImagesClipsAndImageEntitiesDrawTheirPixelsAtExactPositions) {
    PictureLoop p(R"(
    LoadImage("img", "img/bands.png");
    log(ImageHorizon("img"));
    log(ImageVertical("img"));
    log(ImageHorizon("nothing"));
    CreateName("name");
    log(ImageVertical("name"));
    CreateTexture("pic", 1, 4, 2, "img/bands.png");
    CreateClipTexture("clip", 1, 30, 2, 8, 0, 8, 8, "img/bands.png");
    CreateTexture("copy", 1, 4, 26, "img");
    LoadColor("teal", 6, 5, "#008080");
    CreateTexture("solid", 1, 40, 30, "teal");
    WaitKey();
)", {{"content/img/bands.png", Bands()}}, GetParam());
    EXPECT_EQ(p.loop.Tick(), (Events{"[VM]: 16", "[VM]: 16", "[VM]: 0", "[VM]: 0"}));
    p.Settle();
    const auto image = p.Frame(true);
    ASSERT_TRUE(image);
    // The picture at (4, 2) covers x 4 to 19, so its colours meet at 4 + 8 = 12. The clip takes
    // source columns 8 to 15, the magenta half, and puts them at x 30 to 37.
    ExpectPixels(*image, {
                             {4, 2, Yellow, "image's first pixel"},
                             {11, 17, Yellow, "last yellow column"},
                             {12, 2, Magenta, "first magenta column"},
                             {19, 17, Magenta, "image's last pixel"},
                             {20, 2, Black, "right of the image"},
                             {4, 18, Black, "below the image"},
                             {30, 2, Magenta, "the clip shows the magenta half"},
                             {37, 9, Magenta, "clip's last pixel"},
                             {38, 2, Black, "right of the 8 x 8 clip"},
                             {30, 10, Black, "below the clip"},
                             {4, 26, Yellow, "a sprite of the Image entity"},
                             {19, 41, Magenta, "its last pixel"},
                             {40, 30, 0x008080FF, "the colour source's rectangle"},
                             {45, 34, 0x008080FF, "its last pixel"},
                             {46, 34, Black, "right of it"},
                             {45, 35, Black, "below it"},
                         });
}

// Each square sits over the same grey and uses one blend rule. Opacity runs to 1000, so 500 is
// half. The last argument of the timed fade makes the script wait, and "faded" must not be logged
// before the fade is over.
TEST_P(VisualBuiltins, FadesAndBlendModesCombineWithTheFrameByTheirRules) {
    // Over grey 0x80 (premultiplied source s, destination d): alpha 0.5 white gives s + d (1 - 0.5) = 0x80 + 0x40;
    // additive s + d; subtractive d - s (reverse subtraction); multiplicative s d + d (1 - 1) = s d.
    PictureLoop p(R"(
    CreateColor("back", 0, 0, 0, 64, 48, "#808080");
    CreateColor("half", 1, 0, 0, 8, 8, "#FFFFFF");
    Fade("half", 0, 500, null, 0);
    CreateColor("add", 1, 8, 0, 8, 8, "#400000");
    Request("add", AddRender);
    CreateColor("sub", 1, 16, 0, 8, 8, "#400000");
    Request("sub", SubRender);
    CreateColor("mul", 1, 24, 0, 8, 8, "#808080");
    Request("mul", MulRender);
    CreateColor("timed", 1, 32, 0, 8, 8, "#FFFFFF");
    Fade("timed", 0, 0, null, 0);
    Fade("timed", 1000, 1000, null, 1000);
    log("faded");
    WaitKey();
)", {}, GetParam());
    p.loop.Tick();
    p.Settle(1);
    // Compares red, green and blue with a tolerance of 2, for rounding differs between backends.
    // The loop starts at bit 8 and so leaves alpha out.
    auto near = [](std::uint32_t actual, std::uint32_t expected) {
        for (int shift = 8; shift < 32; shift += 8) {
            const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
            if (std::abs(a - e) > 2) return false;
        }
        return true;
    };
    const auto first = p.Frame(true);
    ASSERT_TRUE(first);
    // White at half alpha adds about 0x80, and the grey keeps half of its 0x80: 0x80 + 0x40 =
    // 0xC0.
    EXPECT_PRED2(near, first->PixelAt(2, 2), 0xC0C0C0FFu) << "half-faded white over grey";
    EXPECT_PRED2(near, first->PixelAt(10, 2), 0xC08080FFu) << "additive";
    EXPECT_PRED2(near, first->PixelAt(18, 2), 0x408080FFu) << "subtractive: destination minus source";
    // 0x80 x 0x80 is 16384, and divided by 255 that is about 64, or 0x40.
    EXPECT_PRED2(near, first->PixelAt(26, 2), 0x404040FFu) << "multiplicative: 0x80 x 0x80 / 0xFF";
    // The timed fade: its first frame shows the start value; 500 ms later it is half-way.
    const int start = static_cast<int>(first->PixelAt(34, 2) >> 24);
    // A fully transparent start would show the grey 0x80. The margin up to 0x90 leaves room for
    // the little time that passes before the capture.
    EXPECT_LE(start, 0x90);
    // With the captured frame below this makes 32 frames. Half-way, white over 0x80 gives about
    // 0xC0, the middle of the range allowed.
    for (int i = 0; i < 31; ++i) p.Frame();
    const auto half = p.Frame(true);
    const int halfway = static_cast<int>(half->PixelAt(34, 2) >> 24);
    EXPECT_GT(halfway, 0xA0);
    EXPECT_LT(halfway, 0xE0);
    Events printed;
    // Lines are collected after each frame, so a second "faded" would be noticed as well. Together
    // with the frames above, these run past the fade's 1000 ms.
    for (int i = 0; i < 40; ++i) {
        p.Frame();
        printed.insert(printed.end(), p.loop.console.begin(), p.loop.console.end());
    }
    EXPECT_EQ(printed, Events{"[VM]: faded"}) << "the wait on the fade ends";
    EXPECT_EQ(p.Frame(true)->PixelAt(34, 2), 0xFFFFFFFFu);
}

// The child "m/s" is created at (0, 0) but must appear at (8, 8), since the mask's last argument
// ties it to the mask's origin. The mask's white half then leaves x 8 to 15 visible.
TEST_P(VisualBuiltins, AMaskShapesTheSpritesBelowItAndATransitionEndsItsWait) {
    // The mask is white on its left half and black on its right: only the left half of the sprite shows.
    PictureLoop p(R"(
    CreateMask("m", 1, 8, 8, "img/halves.png", true);
    CreateColor("m/s", 2, 0, 0, 16, 16, "#FF0000");
    CreateColor("t", 1, 40, 8, 16, 16, "#00FF00");
    Fade("t", 0, 0, null, 0);
    DrawTransition("t", 200, 0, 1000, 0, null, "img/ramp.png", 200);
    log("transition over");
    WaitKey();
)",
                  {{"content/img/halves.png", PngBytes(16, 16, 0, {0xFFFFFFFF, 0x000000FF})},
                   {"content/img/ramp.png", PngBytes(16, 16, 0, {0x000000FF, 0xFFFFFFFF})}},
                  GetParam());
    p.loop.Tick();
    // The capture has to come early: the transition is timed, and the loop below still has to see
    // its wait end.
    p.Settle(1);
    const auto image = p.Frame(true);
    ASSERT_TRUE(image);
    ExpectPixels(*image, {
                             {8, 8, Red, "the flag places the child at the mask's origin"},
                             {15, 23, Red, "last pixel of the mask's white half"},
                             {16, 8, Black, "the mask's black half hides it"},
                             {7, 8, Black, "outside the mask"},
                         });
    Events printed;
    // Stops at the first output, so the exact frame does not matter, but a wait that hangs fails
    // after 20 frames instead of blocking the test.
    for (int i = 0; i < 20 && printed.empty(); ++i) {
        p.Frame();
        printed = p.loop.console;
    }
    EXPECT_EQ(printed, Events{"[VM]: transition over"});
    // "t" was faded to zero before the transition began, so green in both corners, (40, 8) and
    // (55, 23), comes from the transition itself.
    ExpectPixels(*p.Frame(true), {{40, 8, Green, "the transition's end shows the sprite"}, {55, 23, Green, "all of it"}});
}

// Both halves must have been drawn before "Screen" is captured, which is what Wait(32) in the
// script allows for. The sprites stay in the scene, so red still shows around the shrunken copy.
TEST_P(VisualBuiltins, ASpriteOfTheScreenShowsTheFrameDrawnBeforeIt) {
    PictureLoop p(R"(
    CreateColor("a", 1, 0, 0, 48, 64, "#FF0000");
    CreateColor("b", 1, 48, 0, 48, 64, "#0000FF");
    Wait(32);
    CreateTexture("shot", 5, 16, 0, "Screen");
    Zoom("shot", 0, 500, 500, null, 0);
    WaitKey();
)", {}, GetParam());
    // Enough frames to get past the script's wait, take the capture and draw it.
    for (int i = 0; i < 6; ++i) p.Frame();
    // The capture is scaled by a half about its centre (48, 32) and moved right by 16: a capture pixel (x, y) lands
    // at (40 + x / 2, 16 + y / 2), so its red half covers x 40..63 and its blue half 64..87, y 16..47.
    const auto image = p.Frame(true);
    ASSERT_TRUE(image);
    ExpectPixels(*image, {
                             {41, 17, Red, "the capture's red half"},
                             {63, 47, Red, "its last red pixel"},
                             {64, 17, Blue, "the capture's blue half"},
                             {87, 47, Blue, "its last pixel"},
                             {20, 50, Red, "the red sprite itself"},
                         });
    auto* shot = dynamic_cast<graphics::Sprite*>(Find(p, "shot"));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->Texture().Kind(), graphics::SpriteTextureKind::PooledTexture);
    // The size is that of the whole frame, 96 x 64: Zoom changes how the sprite is drawn, not the
    // size it reports.
    EXPECT_EQ(shot->GetSize(nullptr), (graphics::SizeF{96, 64}));
}

// Five of the pictures cannot be created at all, while the corrupt one fails only when its pixels
// are decoded. The script must reach its last log line in the first tick either way.
TEST_P(VisualBuiltins, BadPicturesCreateOrDrawNothingWithOneLogLineAndTheGameGoesOn) {
    // A 0x7FFFFFFF x 0x7FFFFFFF header: the decoder refuses it before allocating.
    std::string huge = PngBytes(1, 1, 0xFFFFFFFF);
    // In a PNG the width is stored at byte 16 and the height at byte 20, both with the highest
    // byte first, so 7F FF FF FF gives the largest signed 32-bit value.
    for (std::size_t at : {16u, 20u}) {
        huge[at] = 0x7F;
        huge[at + 1] = huge[at + 2] = huge[at + 3] = static_cast<char>(0xFF);
    }
    std::string corrupt = PngBytes(8, 8, 0xFFFFFFFF);
    // The signature takes 8 bytes, the header chunk 25, and the length and type of the data chunk
    // 8, so its data starts at 41. The closing chunk is the last 12 bytes and stays whole. Only
    // the compressed pixels and their checksum are spoiled.
    std::fill(corrupt.begin() + 41, corrupt.end() - 12, 'Z');
    PictureLoop p(R"(
    CreateTexture("missing", 1, 0, 0, "img/none.png");
    CreateTexture("outside", 1, 0, 0, "../outside.png");
    CreateTexture("huge", 1, 0, 0, "img/huge.png");
    CreateTexture("corrupt", 1, 0, 0, "img/corrupt.png");
    CreateMask("mask", 1, 0, 0, "img/none.png", false);
    CreateTexture("slash", 1, 0, 0, "//x");
    CreateColor("ok", 0, 16, 16, 8, 8, "#00FF00");
    log("going on");
    WaitKey();
)",
                  {{"outside.png", PngBytes(4, 4, 0xFFFFFFFF)},
                   {"content/img/huge.png", huge},
                   {"content/img/corrupt.png", corrupt}},
                  GetParam());
    EXPECT_EQ(p.loop.Tick(), Events{"[VM]: going on"});
    p.Settle();
    const auto image = p.Frame(true);
    ASSERT_TRUE(image);
    ExpectPixels(*image, {{0, 0, Black, "nothing of the bad pictures"}, {16, 16, Green, "the good sprite"}});
    // "corrupt" is left out on purpose; it is checked on the next line, because an item with a
    // readable header does get created.
    for (const char* gone : {"missing", "outside", "huge", "mask", "slash"}) EXPECT_EQ(Find(p, gone), nullptr) << gone;
    ASSERT_NE(Find(p, "corrupt"), nullptr) << "its header was fine: it exists and draws nothing";
    const std::vector<std::string> lines = p.LogLines();
    // Counts lines holding the quoted name, so the quotes keep one path from matching as part of
    // another.
    auto count = [&](const std::string& needle) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    };
    // "img/none.png" is asked for twice, by CreateTexture and by CreateMask, so two lines are due.
    // The others are asked for once.
    for (const char* name : {"img/none.png", "../outside.png", "img/huge.png", "img/corrupt.png", "//x"})
        EXPECT_EQ(count(std::string("'") + name + "'"), name == std::string("img/none.png") ? 2 : 1) << name;
    // More frames add no line.
    for (int i = 0; i < 3; ++i) p.Frame();
    // Compares the total, not only the lines about these names, so a failed decode may not be
    // logged again with each frame.
    EXPECT_EQ(p.LogLines().size(), lines.size());
}

// The wildcard request meets a sprite and a colour source together. The sprite takes both the
// filter and the blend mode; for the source the requests must pass without harm to it or the
// script.
TEST_P(VisualBuiltins, SmoothingAndBlendRequestsReachOnlyFlatItems) {
    PictureLoop p(R"(
    CreateColor("s", 1, 0, 0, 4, 4, "#FFFFFF");
    LoadColor("c", 4, 4, "#FFFFFF");
    Request("*", Smoothing);
    Request("s", MulRender);
    Request("c", AddRender);
    WaitKey();
)", {}, GetParam());
    p.loop.Tick();
    p.Frame();
    auto* s = dynamic_cast<graphics::Sprite*>(Find(p, "s"));
    ASSERT_NE(s, nullptr);
    // The sprite gets this through "*", not by name, so it also shows that the request goes on to
    // matching items when some of them have no filter.
    EXPECT_EQ(s->FilterMode, graphics::FilterMode::Linear);
    EXPECT_EQ(s->BlendMode, graphics::BlendMode::Multiplicative);
    EXPECT_NE(dynamic_cast<graphics::ColorSource*>(Find(p, "c")), nullptr);
}

// Each test runs once per backend. The backend's name becomes the end of the test name, so a
// failure tells which one drew differently and a filter can pick a single one.
INSTANTIATE_TEST_SUITE_P(Backends, VisualBuiltins,
                         ::testing::Values(GraphicsBackend::OpenGL, GraphicsBackend::OpenGLES, GraphicsBackend::Vulkan),
                         [](const auto& info) { return std::string(platform::ToString(info.param)); });

} // namespace
} // namespace kv::engine

// A game holding every picture kind saves and loads back to the same picture on a GL backend; a damaged save fails
// with one error and leaves the running game as it was.
#include "engine/save/GameSaveManager.h"

#include "common/Errors.h"
#include "engine/process/GameProcess.h"
#include "engine/support/PictureLoop.h"
#include "graphics/items/Image.h"
#include "graphics/items/Sprite.h"
#include "platform/imaging/ImageDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace kv::engine {
namespace {

using testing::PictureLoop;
using testing::PngBytes;

// Plays small scripts in a real game loop, saves and loads through the save manager, and compares
// rendered frames pixel by pixel. The usual path is script, Settle, reference frame, a queued Save
// and a Frame that carries it out; then the game or its files are altered and the slot is loaded.
// A queued operation does nothing until the loop runs, so each one is followed by Frame or Settle
// before its result is checked. Tests use different slot numbers and look entities up again after
// a successful load, because the load replaces the main process.
constexpr std::uint32_t MainThread = 1;

// The parameter is the backend, which each test passes on to PictureLoop with GetParam().
class PictureSave : public ::testing::TestWithParam<platform::GraphicsBackend> {};

TEST_P(PictureSave, AGameOfEveryPictureKindComesBackAsTheSamePicture) {
    // Zoom and Fade values are in thousandths: 600 gives alpha 0.6, and 250 shrinks the 96 x 64
    // capture to 24 x 16. The Wait puts the other items on screen before "shot" captures it.
    PictureLoop p(R"(
    CreateColor("back", 0, 0, 0, 96, 64, "#000080");
    CreateColor("red", 5, 4, 4, 16, 16, "#FF0000");
    Fade("red", 0, 600, null, 0);
    LoadImage("img", "img/bands.png");
    CreateTexture("copy", 5, 24, 4, "img");
    CreateClipTexture("clip", 5, 24, 24, 8, 0, 8, 8, "img/bands.png");
    LoadColor("teal", 8, 8, "#008080");
    CreateTexture("solid", 5, 44, 4, "teal");
    CreateMask("m", 5, 60, 4, "img/halves.png", true);
    CreateColor("m/s", 6, 0, 0, 16, 16, "#FFFF00");
    Wait(32);
    CreateTexture("shot", 4, 0, 0, "SCREEN");
    Zoom("shot", 0, 250, 250, null, 0);
    Move("shot", 0, 30, 20, null, 0);
    WaitKey();
)",
                  {{"content/img/bands.png", PngBytes(16, 16, 0, {0xFFFF00FF, 0xFF00FFFF})},
                   {"content/img/halves.png", PngBytes(16, 16, 0, {0xFFFFFFFF, 0x000000FF})}},
                  GetParam());
    p.Settle(6);
    const std::optional<platform::Image> before = p.Frame(true);
    ASSERT_TRUE(before);
    // A few pixels by the rules: the faded red (0xFF x 0.6 + navy's blue x 0.4), the mask's white half, and the
    // screen capture shrunk to a quarter about its centre (48, 32) at (30, 20): it spans (66, 44) to (90, 60), and
    // its pixel (1, 1) there is the capture's (4, 4), the faded red.
    EXPECT_EQ(before->PixelAt(5, 5) >> 8, 0x990033u) << "red at 0.6 over navy";
    // Pixels are packed as 0xRRGGBBAA, which is why the red checks shift the alpha byte away. The
    // mask is 16 wide from x = 60, so column 60 is the first of its white half and column 68 the
    // first of its black half.
    EXPECT_EQ(before->PixelAt(60, 4), 0xFFFF00FFu) << "the masked sprite's visible half";
    EXPECT_EQ(before->PixelAt(68, 4), 0x000080FFu) << "the mask's black half shows the background";
    EXPECT_EQ(before->PixelAt(67, 45) >> 8, 0x990033u) << "the capture shows the red sprite at its corner";

    GameSaveManager& saves = *p.loop.context->SaveManager();
    p.loop.context->QueueDeferredOperation(DeferredOperation::Save(1));
    // This frame carries out the queued save; the slot's files can't be checked before it.
    p.Frame();
    const std::filesystem::path slot = saves.SlotFolder(1);
    ASSERT_TRUE(std::filesystem::is_regular_file(slot / "0001.sav"));
    ASSERT_TRUE(std::filesystem::is_regular_file(slot / "0000.png")) << "the screen sprite's texture";
    // Only the screen capture needs a texture file of its own. The sprites made from an image file
    // or a loaded colour must not add a second one.
    EXPECT_FALSE(std::filesystem::exists(slot / "0001.png"));
    {
        std::ifstream in(slot / "thum.kvf", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        const platform::RgbaImage thumbnail = platform::DecodeImage(std::as_bytes(std::span(bytes)));
        EXPECT_EQ(thumbnail.Width, 128u);
        EXPECT_EQ(thumbnail.Height, 72u);
        // The thumbnail is the frame stretched to 128 x 72: the navy background at its bottom-left.
        const std::uint8_t* px = thumbnail.Pixels.data() + (70 * 128 + 2) * 4;
        // The offset (70 * 128 + 2) * 4 is row 70, column 2, at four bytes a pixel. That falls
        // near (2, 62) in the 96 x 64 frame, clear of every sprite. The bytes are widened to int
        // so that a failure prints numbers.
        EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{0, 0, 0x80}));
    }

    // The running game changes; the load brings the saved picture back.
    World& world = p.loop.context->MainProcess()->World();
    // This World belongs to the process that the load is about to replace, so the reference must
    // not be used after the load.
    for (const char* path : {"red", "shot", "m"}) world.Destroy(world.ResolvePath(MainThread, path));
    const std::optional<platform::Image> changed = p.Frame(true);
    // Without this check the comparison after the load could pass simply because nothing had
    // changed.
    EXPECT_NE(changed->Pixels, before->Pixels);
    p.loop.context->QueueDeferredOperation(DeferredOperation::Load(1));
    p.Settle(4);
    const std::optional<platform::Image> after = p.Frame(true);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->Pixels == before->Pixels) << "the loaded game shows the saved picture";
    // Goes through the context again, since the main process and its World are new after the load.
    auto* shot = dynamic_cast<graphics::Sprite*>(p.loop.context->MainProcess()->World().GetByPath(MainThread, "shot"));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->Texture().Kind(), graphics::SpriteTextureKind::OwnedTexture) << "from the save's 0000.png";
}

// Covers two entities that share one texture: the image holds the capture and the sprite only
// borrows it. Each must still come back with its picture.
TEST_P(PictureSave, AnImageOfTheScreenAndASpriteBorrowingItEachSaveTheirPicture) {
    PictureLoop p(R"(
    CreateColor("left", 1, 0, 0, 48, 64, "#FF0000");
    CreateColor("right", 1, 48, 0, 48, 64, "#00FF00");
    Wait(32);
    LoadImage("still", "SCREEN");
    CreateTexture("shown", 5, 0, 0, "still");
    Zoom("shown", 0, 500, 500, null, 0);
    WaitKey();
)", {}, GetParam());
    p.Settle(6);
    const std::optional<platform::Image> before = p.Frame(true);
    ASSERT_TRUE(before);
    // The borrowed capture at half size about (48, 32): its red half ends at x = 24 + 48 / 2.
    EXPECT_EQ(before->PixelAt(30, 20), 0xFF0000FFu);
    EXPECT_EQ(before->PixelAt(50, 20), 0x00FF00FFu);
    auto* sprite = dynamic_cast<graphics::Sprite*>(p.loop.context->MainProcess()->World().GetByPath(MainThread, "shown"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Texture().Kind(), graphics::SpriteTextureKind::BorrowedTexture);

    p.loop.context->QueueDeferredOperation(DeferredOperation::Save(4));
    p.Frame();
    const std::filesystem::path slot = p.loop.context->SaveManager()->SlotFolder(4);
    EXPECT_TRUE(std::filesystem::is_regular_file(slot / "0000.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(slot / "0001.png")) << "the image and the sprite each keep a copy";
    p.loop.context->QueueDeferredOperation(DeferredOperation::Load(4));
    p.Settle(2);
    EXPECT_TRUE(p.Frame(true)->Pixels == before->Pixels);
    auto* image = dynamic_cast<graphics::Image*>(p.loop.context->MainProcess()->World().GetByPath(MainThread, "still"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Texture().Kind(), graphics::SpriteTextureKind::OwnedTexture);
}

// The "shot" sprite is there so that the save depends on a texture file as well as the .sav file,
// giving two separate things to damage.
TEST_P(PictureSave, ADamagedSaveFailsWithOneErrorAndTheGameGoesOnAsItWas) {
    PictureLoop p(R"(
    CreateColor("back", 0, 0, 0, 96, 64, "#000080");
    Wait(32);
    CreateTexture("shot", 4, 0, 0, "SCREEN");
    WaitKey();
)", {}, GetParam());
    p.Settle(4);
    GameSaveManager& saves = *p.loop.context->SaveManager();
    p.loop.context->QueueDeferredOperation(DeferredOperation::Save(2));
    p.Frame();
    const std::filesystem::path slot = saves.SlotFolder(2);
    const std::filesystem::path sav = slot / "0002.sav";
    // Measured on the intact file, so the truncation leaves exactly half of a complete save.
    const auto size = std::filesystem::file_size(sav);
    const std::optional<platform::Image> before = p.Frame(true);

    struct Case {
        const char* name;
        // The lambdas capture the test's locals by reference, so they may only run inside this
        // test.
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"truncated save", [&] { std::filesystem::resize_file(sav, size / 2); }},
        {"saved texture deleted", [&] { std::filesystem::remove(slot / "0000.png"); }},
    };
    // Holding the old process keeps it alive, so IsDisposed can be asked even if a load had
    // replaced it, and no new process could appear at the same address and pass the pointer
    // comparison.
    std::shared_ptr<GameProcess> running = p.loop.context->MainProcess();
    for (const Case& c : cases) {
        // Put the save back, then damage it.
        p.loop.context->QueueDeferredOperation(DeferredOperation::Save(2));
        // Saving anew makes the cases independent: the second starts from a whole .sav file
        // although the first one cut it.
        p.Frame();
        c.damage();
        try {
            // Called directly instead of through the queue, so that the exception arrives in this
            // catch block.
            saves.Load(*p.loop.context, 2);
            ADD_FAILURE() << c.name << ": the load succeeded";
        } catch (const Exception& e) {
            EXPECT_FALSE(std::string(e.what()).empty()) << c.name;
        }
        // A load that swapped the process before it had read everything would fail here or in the
        // next two checks.
        EXPECT_EQ(p.loop.context->MainProcess(), running) << c.name;
        EXPECT_FALSE(running->IsDisposed()) << c.name;
        EXPECT_NE(running->World().GetByPath(MainThread, "shot"), nullptr) << c.name;
        const std::optional<platform::Image> now = p.Frame(true);
        EXPECT_TRUE(now->Pixels == before->Pixels) << c.name << ": the picture is as it was";
    }
}

// The transition runs from 0 to 800 thousandths, so its end alpha is 0.8. With the mask missing,
// the load must drop the transition and set that alpha at once.
TEST_P(PictureSave, ASavedTransitionWhoseMaskIsGoneEndsAtItsEndAlphaOnLoad) {
    PictureLoop p(R"(
    CreateColor("t", 1, 8, 8, 16, 16, "#00FF00");
    Fade("t", 0, 0, null, 0);
    DrawTransition("t", 5000, 0, 800, 0, null, "img/ramp.png", 0);
    WaitKey();
)",
                  {{"content/img/ramp.png", PngBytes(16, 16, 0, {0x000000FF, 0xFFFFFFFF})}}, GetParam());
    p.Settle(3);
    p.loop.context->QueueDeferredOperation(DeferredOperation::Save(3));
    // The save has to run while the transition and its mask still exist; only then are they taken
    // away.
    p.Frame();
    // The running sprite goes, and with it the last reference to the mask: the cache forgets it.
    World& world = p.loop.context->MainProcess()->World();
    world.Destroy(world.ResolvePath(MainThread, "t"));
    // Deleting the file is not enough while the mask is still cached, so the sprite is destroyed
    // first.
    std::filesystem::remove(p.loop.game.Path() / "content/img/ramp.png");
    p.loop.context->QueueDeferredOperation(DeferredOperation::Load(3));
    p.Settle(2);
    auto* sprite = dynamic_cast<graphics::Sprite*>(p.loop.context->MainProcess()->World().GetByPath(MainThread, "t"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Transition(), nullptr);
    EXPECT_FLOAT_EQ(sprite->Color.W, 0.8f);
    const std::vector<std::string> lines = p.LogLines();
    // The missing mask is reported once, not again on later frames. In the pixel below, 0.8 x 255
    // = 204 = 0xCC.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("'img/ramp.png'") != std::string::npos; }),
              1);
    // Green at 0.8 over black.
    EXPECT_EQ(p.Frame(true)->PixelAt(10, 10), 0x00CC00FFu);
}

// Runs every test once for each backend. The returned text becomes part of the test name, and
// GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, PictureSave,
                         ::testing::Values(platform::GraphicsBackend::OpenGL, platform::GraphicsBackend::OpenGLES,
                                           platform::GraphicsBackend::Vulkan),
                         [](const auto& info) { return std::string(platform::ToString(info.param)); });

} // namespace
} // namespace kv::engine

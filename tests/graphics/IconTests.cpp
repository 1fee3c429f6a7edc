/*
 * Checks how numbered PNG frames become one layered texture, how an animation picks the layer to
 * show, and how the icon is drawn as a textured quad. The fixture writes frames into a temporary
 * folder, and its Start then builds the content manager and the render context. The context loads
 * the icon while it is constructed, so the files have to be written before Start, and loading
 * errors come out of that call. Results are read back from a recording device, which gives texture
 * contents, the pending draw and finished submissions without a window.
 */
#include "graphics/RenderTestSupport.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "platform/imaging/PngEncoder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kv::graphics {
namespace {

using namespace kv::platform;

// A PNG of one colour; the red channel tells the frames apart.
std::string SolidPng(std::uint32_t width, std::uint32_t height, std::uint8_t red) {
    // Four bytes per pixel, rows without padding, hence the stride of width * 4: a 4 by 2 picture
    // has 32 bytes in rows of 16.
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {red, 20, 30, 255});
    std::vector<std::byte> png = EncodePng(width, height, pixels, std::size_t{width} * 4);
    // The length is passed along because PNG data contains zero bytes, at which a string built
    // from the pointer alone would end.
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

// The path carries a printf-style number and count says how many frames there are:
// "icon/wl%02d.png" with 3 stands for wl01, wl02 and wl03.
engine::IconPathPattern Pattern(std::string path, std::int32_t count) { return {std::move(path), count}; }

// A recording device, a content folder read through the imaging loader, and a render context over both.
struct IconFixture {
    IconFixture() : device(RecordingDeviceOptions{GraphicsBackend::OpenGL, 1, 64, 48}) {}

    // Kept apart from the constructor so that a test can write its frames first. Errors in the
    // pattern or the files are thrown from here, and WaitLine() may be used only afterwards.
    void Start(engine::IconPathPattern waitLine) {
        // The content root is a subfolder, which leaves room beside it for a file that exists but
        // lies outside the root.
        content = std::make_unique<content::ContentManager>((folder.Path() / "content").string(),
                                                             std::make_unique<content::ImagingTextureLoader>(device));
        engine::GameProfile profile = fakes::Profile(64, 48);
        profile.IconPathPatterns.WaitLine = std::move(waitLine);
        context = std::make_unique<RenderContext>(nullptr, profile, device, *device.MainSwapchain(), content.get(),
                                                  nullptr, nullptr);
    }
    void WriteFrame(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint8_t red) {
        folder.Write("content/" + name, SolidPng(w, h, red));
    }
    Icon& WaitLine() { return *context->Icons().WaitLine; }

    // Members are destroyed from the bottom up: the context goes before the content manager it
    // points to, and both go before the device they were built on.
    RecordingGraphicsDevice device;
    testing::TempFolder folder;
    std::unique_ptr<content::ContentManager> content;
    std::unique_ptr<RenderContext> context;
};

TEST(Icon, FramesNumberedFromOneFillTheLayersInOrder) {
    IconFixture f;
    // Red is ten times the file number, so a layer shows which file filled it: layer 0 holds 10,
    // layer 1 holds 20 and layer 2 holds 30.
    for (std::uint8_t i = 1; i <= 3; ++i) f.WriteFrame("icon/wl0" + std::to_string(i) + ".png", 4, 2, i * 10);
    f.WriteFrame("icon/wl04.png", 4, 2, 99); // beyond the count: never read
    f.Start(Pattern("icon/wl%02d.png", 3));

    Texture& texture = *f.WaitLine().Texture();
    EXPECT_EQ(texture.Width(), 4u);
    EXPECT_EQ(texture.Height(), 2u);
    EXPECT_EQ(texture.MipLevels(), 1u);
    EXPECT_EQ(texture.ArrayLayers(), 3u);
    EXPECT_EQ(texture.Format(), PixelFormat::R8G8B8A8UNorm);
    EXPECT_EQ(texture.Usage(), TextureUsage::Sampled);
    for (std::uint32_t layer = 0; layer < 3; ++layer) {
        std::span<const std::byte> bytes = f.device.Contents(texture, layer);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::to_integer<int>(bytes[0]), static_cast<int>(layer + 1) * 10) << "layer " << layer;
        // The last pixel too: the whole frame was copied, not a row.
        EXPECT_EQ(std::to_integer<int>(bytes[bytes.size() - 4]), static_cast<int>(layer + 1) * 10);
    }
    // The copies went out on a pooled list, and the staging frames wait until the device no longer needs them.
    EXPECT_GE(f.device.PendingDisposals(), 3u);
}

// One animation to step through: the number of frames and the duration expected from it, 120 ms
// per frame.
struct AnimationCase {
    std::int32_t frames;
    double durationMs;
    // Frame after each Update of 60 ms (the first update adds no time).
    std::vector<std::uint32_t> shown;
};

TEST(Icon, AnimationStepsEveryLayerFor120MsEachAndStartsOver) {
    // The values listed for three frames fit elapsed / 360 * 2 rounded down: 120 ms gives 0, 180
    // ms gives 1, 300 ms still 1 and 360 ms gives 2. The update after that starts over at 0. With
    // a single frame, start and end are both 0 and the icon stands still.
    const AnimationCase cases[] = {
        {3, 360, {0, 0, 0, 1, 1, 1, 2, 0, 0}},
        {1, 120, {0, 0, 0, 0, 0, 0}},
    };
    for (const AnimationCase& c : cases) {
        IconFixture f;
        for (std::int32_t i = 1; i <= c.frames; ++i) f.WriteFrame("f" + std::to_string(i) + ".png", 2, 2, 1);
        f.Start(Pattern("f%d.png", c.frames));
        engine::UIntAnimation& animation = f.WaitLine().Animation();
        EXPECT_DOUBLE_EQ(animation.DurationMilliseconds(), c.durationMs);
        EXPECT_TRUE(animation.Repeat);
        EXPECT_EQ(animation.Easing, 0);
        EXPECT_EQ(animation.Start, 0u);
        // End is the last layer itself, not one past it: 2 for three frames.
        EXPECT_EQ(animation.End, static_cast<std::uint32_t>(c.frames - 1));
        std::vector<std::uint32_t> shown;
        for (std::size_t k = 0; k < c.shown.size(); ++k) {
            // Update keeps returning true past the end of the duration, because the animation
            // repeats.
            EXPECT_TRUE(animation.Update(60));
            // Read from the icon and not from the animation, which also proves that the animation
            // writes to the icon's Frame.
            shown.push_back(f.WaitLine().Frame);
        }
        EXPECT_EQ(shown, c.shown) << c.frames << " frames";
    }
}

TEST(Icon, SeveralPagesOfOneFrameAdvanceTheSharedIconOnceAndARestartShowsTheFirstLayer) {
    IconFixture f;
    for (std::int32_t i = 1; i <= 3; ++i) f.WriteFrame("f" + std::to_string(i) + ".png", 2, 2, 1);
    f.Start(Pattern("f%d.png", 3));
    Icon& icon = f.WaitLine();
    // Three pages in each of three frames: the icon's time moves by one frame's time per frame (the animation's
    // first update only starts it).
    for (std::int64_t frame = 0; frame < 3; ++frame)
        for (int page = 0; page < 3; ++page) icon.AdvanceOnce(frame, 100);
    EXPECT_FLOAT_EQ(icon.Animation().Elapsed, 200.0f);
    EXPECT_EQ(icon.Frame, 1u);
    icon.Restart();
    EXPECT_EQ(icon.Frame, 0u);
    // Frame number 2 was already used before the restart, and the icon still stays on its first
    // layer.
    icon.AdvanceOnce(2, 10);
    EXPECT_EQ(icon.Frame, 0u);
}

TEST(Icon, DrawsOneUntintedQuadAtItsPixelSizeIntoTheMainBatch) {
    IconFixture f;
    f.WriteFrame("a1.png", 8, 6, 1);
    f.WriteFrame("a2.png", 8, 6, 2);
    f.Start(Pattern("a%d.png", 2));
    Icon& icon = f.WaitLine();
    // Set by hand, without the animation; the number has to turn up as Layer in all four vertices.
    icon.Frame = 1;

    f.context->BeginFrame({0, 0}, f.context->SwapchainTarget(), true);
    // Whatever batch the caller draws into, the icon goes to the main one.
    f.context->SecondaryBatch().Begin(f.context->SecondaryCommands(), f.context->CaptureTarget());
    icon.Draw(*f.context, {10.5f, 20});

    EXPECT_FALSE(f.context->SecondaryBatch().PendingDraw());
    // The draw is still pending before the frame ends, so its pipeline, bindings and ranges can be
    // looked at here.
    const std::optional<Draw>& draw = f.context->MainBatch().PendingDraw();
    ASSERT_TRUE(draw);
    IconShaderResources& shader = f.context->Shaders().Icon();
    ViewProjection& projection = f.context->OrthographicProjection();
    EXPECT_EQ(draw->Pipeline, &shader.Pipeline());
    // Set 0 holds the projection, set 1 the icon's texture with the linear sampler, and the third
    // set stays empty.
    ASSERT_TRUE(draw->ResourceSets[0]);
    EXPECT_EQ(*draw->ResourceSets[0],
              (ResourceBindings{&projection.Layout(), {&projection.Buffer(), nullptr, nullptr, nullptr}}));
    ASSERT_TRUE(draw->ResourceSets[1]);
    EXPECT_EQ(*draw->ResourceSets[1],
              (ResourceBindings{&shader.Layout(), {icon.Texture(), &f.device.LinearSampler(), nullptr, nullptr}}));
    EXPECT_FALSE(draw->ResourceSets[2]);
    EXPECT_EQ(draw->Buffers.InstanceData, nullptr);
    // The last number is the index count: two triangles of three indices for the four corners.
    EXPECT_EQ(draw->Params, DrawParams(0, 0, 0, 6));

    struct Corner { float x, y, u, v; };
    // Corners run top left, top right, bottom left, bottom right. With an 8 by 6 texture drawn at
    // (10.5, 20) the far edges are 10.5 + 8 = 18.5 and 20 + 6 = 26; the fraction is kept, not
    // rounded.
    const Corner expected[] = {{10.5f, 20, 0, 0}, {18.5f, 20, 1, 0}, {10.5f, 26, 0, 1}, {18.5f, 26, 1, 1}};
    std::span<const QuadVertexUV3> written = f.context->IconMeshes().Vertices().Written();
    ASSERT_EQ(written.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(written[k].X, expected[k].x) << k;
        EXPECT_EQ(written[k].Y, expected[k].y) << k;
        EXPECT_EQ(written[k].U, expected[k].u) << k;
        EXPECT_EQ(written[k].V, expected[k].v) << k;
        EXPECT_EQ(written[k].Layer, 1.0f) << k;
        EXPECT_THAT(written[k].Padding, ::testing::ElementsAre(0.0f, 0.0f, 0.0f));
    }

    // A second icon quad takes the next six indices of the same draw.
    icon.Draw(*f.context, {0, 0});
    EXPECT_EQ(f.context->MainBatch().PendingDraw()->Params, DrawParams(0, 0, 0, 12));
    // The test began this batch itself, so it also ends it before the frame does.
    f.context->SecondaryBatch().End();
    f.context->EndFrame();
    const std::vector<RecordedSubmission> submissions = f.device.Submissions();
    const RecordedDraw& recorded = submissions.back().Draws.at(0);
    EXPECT_TRUE(recorded.Indexed);
    EXPECT_EQ(recorded.IndexedDraw.IndexCount, 12u);
}

TEST(Icon, LoadFailuresEndTheContextsCreation) {
    // `expected` is a plain function pointer; the + before the lambdas below turns them into one.
    // The casts accept the named exception type and types derived from it.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        engine::IconPathPattern pattern;
        bool (*expected)(const Exception&);
    };
    auto notFound = +[](const Exception& e) { return dynamic_cast<const FileNotFoundException*>(&e) != nullptr; };
    auto outOfRange = +[](const Exception& e) { return dynamic_cast<const ArgumentOutOfRangeException*>(&e) != nullptr; };
    // Leaves open which exception a broken image raises, as long as it derives from Exception.
    auto any = +[](const Exception&) { return true; };
    const Case cases[] = {
        {"missing frame", {{"b1.png", SolidPng(2, 2, 1)}}, Pattern("b%d.png", 2), notFound},
        {"undecodable frame", {{"b1.png", "not an image"}}, Pattern("b%d.png", 1), any},
        // The count is checked against the files before it sizes the array texture.
        {"count far beyond the files", {{"b1.png", SolidPng(2, 2, 1)}}, Pattern("b%d.png", 1'000'000'000), notFound},
        {"outside the content folder", {{"c1.png", SolidPng(2, 2, 1)}}, Pattern("../c%d.png", 1), notFound},
        {"no frames", {}, Pattern("b%d.png", 0), outOfRange},
        // The array texture has the first frame's size; a smaller frame cannot fill a layer.
        {"later frame smaller", {{"b1.png", SolidPng(4, 4, 1)}, {"b2.png", SolidPng(2, 2, 1)}}, Pattern("b%d.png", 2), outOfRange},
    };
    for (const Case& c : cases) {
        IconFixture f;
        for (const auto& [name, bytes] : c.files) {
            // The file really is there, one level above the content root, so the expected
            // not-found error comes from the path leaving the root and not from a missing file.
            if (name[0] == 'c') f.folder.Write(name, bytes); // beside the content folder
            else f.folder.Write("content/" + name, bytes);
        }
        // Some cases write nothing into the content folder. Creating it anyway keeps a missing
        // folder from being the cause of their error.
        std::filesystem::create_directories(f.folder.Path() / "content");
        try {
            // If Start returns, the next line records the failure and the loop goes on, so one bad
            // case does not hide the others.
            f.Start(c.pattern);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(c.expected(e)) << c.name << ": " << e.what();
        }
    }
}

// The first frame sets the size of all layers. A larger one still fills its layer and loses the
// rest, whereas a smaller one is refused in the test above.
TEST(Icon, ALargerLaterFrameIsCutToTheFirstFramesSize) {
    IconFixture f;
    f.WriteFrame("d1.png", 2, 2, 1);
    f.WriteFrame("d2.png", 4, 4, 2);
    f.Start(Pattern("d%d.png", 2));
    EXPECT_EQ(f.WaitLine().Texture()->Width(), 2u);
    EXPECT_EQ(std::to_integer<int>(f.device.Contents(*f.WaitLine().Texture(), 1)[0]), 2);
}

// The Icon object outlives the disposal and only its texture becomes null, so it can still be
// asked. Disposing twice, and destroying the context afterwards, has to work as well.
TEST(Icon, DisposingTheContextReleasesTheIconTexture) {
    IconFixture f;
    f.WriteFrame("e1.png", 2, 2, 1);
    f.Start(Pattern("e%d.png", 1));
    f.context->Dispose();
    EXPECT_EQ(f.WaitLine().Texture(), nullptr);
    f.context->Dispose();
    f.context.reset();
}

// The icon pointer itself is null here, so code that may run without content has to check it
// before drawing.
TEST(Icon, AContextWithoutContentHasNoIcons) {
    fakes::RenderFixture f(false);
    EXPECT_EQ(f.context->Icons().WaitLine, nullptr);
}

} // namespace
} // namespace kv::graphics

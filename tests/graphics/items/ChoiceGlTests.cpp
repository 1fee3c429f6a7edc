// The pixel hit test of a choice's picture on the GL backends: the offscreen target the test reads holds the
// picture at full opacity, so a picture the choice has faded out is still hit where it has pixels.
#include "graphics/RenderItem2D.h"

#include "graphics/RenderTestSupport.h"
#include "platform/gpu/GlGraphicsDevice.h"
#include "support/GpuTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace kv::graphics {
namespace {

using namespace kv::platform;

// A 16×8 white picture that is pixel-tested, with its right half transparent.
class HalfPicture final : public RenderItem2D {
public:
    HalfPicture() : RenderItem2D(engine::EntityId("menu/MouseUsual/pic", 1), nullptr, 0) {}
    engine::EntityKind Kind() const override { return engine::EntityKind::Sprite; }
    SizeF GetSize(RenderContext*) const override { return {16, 8}; }
    // Makes the hit test read drawn pixels. The default used by a plain rectangular item would
    // count the empty right half as hit.
    bool UsesOffscreenTarget() const override { return true; }

protected:
    // Pulls the two right-hand vertices in to 8 units from the left edge while GetSize() still
    // reports 16. The item's rectangle therefore reaches past what is drawn, and a point in the
    // right half can only be refused by looking at pixels.
    void RenderCore(RenderContext& render, DrawBatch& batch) override {
        std::array<QuadVertex, 4> left = Vertices();
        left[1].X = left[0].X + 8;
        left[3].X = left[2].X + 8;
        batch.PushQuad(left, render.WhiteTexture(), render.WhiteTexture(), {0, 0}, BlendMode::Alpha, FilterMode::Point);
    }
};

class ChoiceHitTestGl : public ::testing::TestWithParam<GraphicsBackend> {
protected:
    static constexpr std::uint32_t Size = 32;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("hit", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Size, Size,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        device = CreateTestDevice(GraphicsDeviceOptions{},
                                        SwapchainDescription{{window}, Size, Size, std::nullopt, false, false}, GetParam());
        context = std::make_unique<RenderContext>(nullptr, fakes::Profile(Size, Size), *device, *device->MainSwapchain(),
                                                  nullptr, nullptr, nullptr);
    }
    // Runs even when an ASSERT in SetUp() fails, so each member may still be null. The context
    // goes before the device it draws with, and the device before the window it presents to.
    void TearDown() override {
        if (context) context->Dispose();
        context.reset();
        device.reset();
        if (window) SDL_DestroyWindow(window);
    }
    // Lays out before rendering so that the vertices carry the position and opacity the test has
    // just set. Nothing is presented, as the hit test does not read the window.
    void DrawFrame(RenderItem2D& item) {
        context->BeginFrame({0, 0}, context->SwapchainTarget(), true);
        item.Layout(*context);
        item.Render(*context, context->MainBatch());
        context->ResolveGlyphs();
        context->EndFrame();
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    std::unique_ptr<RenderContext> context;
};

TEST_P(ChoiceHitTestGl, AFadedOutPictureIsStillHitOnItsPixels) {
    HalfPicture picture;
    // The item now covers x 4 to 20 and y 4 to 12, with pixels only for x 4 to 12. So (11.9, 11.9)
    // falls in picture pixel (7, 7), and x = 12 is the first empty column.
    picture.ItemTransform.Position = {4, 4, 0};
    for (float opacity : {1.0f, 0.0f}) {
        SCOPED_TRACE(opacity);
        picture.Color.W = opacity;
        DrawFrame(picture);
        EXPECT_TRUE(picture.HitTest(*context, {5, 5}));
        EXPECT_TRUE(picture.HitTest(*context, {11.9f, 11.9f})) << "the last opaque column and row";
        EXPECT_FALSE(picture.HitTest(*context, {12, 5})) << "the transparent half";
        EXPECT_FALSE(picture.HitTest(*context, {3, 5})) << "outside the picture";
        // Hit testing draws at full opacity, so both the colour and the laid-out vertices are
        // checked for a leftover 1.0 in the faded pass.
        EXPECT_FLOAT_EQ(picture.Color.W, opacity) << "the item keeps its own opacity";
        EXPECT_FLOAT_EQ(picture.Vertices()[0].A, opacity);
    }
    // Releases the picture while the context and device still exist; TearDown() destroys them
    // after the test body.
    picture.Dispose();
}

INSTANTIATE_TEST_SUITE_P(Backends, ChoiceHitTestGl, platform::AllBackends(), platform::BackendName);

} // namespace
} // namespace kv::graphics

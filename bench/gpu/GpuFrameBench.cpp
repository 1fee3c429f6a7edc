// The same 1080p frame of a visual-novel scene on each backend with Mesa's software drivers, side by side: a
// background, three character sprites, a translucent text box and about 160 glyphs of dialogue, drawn through the
// render context, presented, and waited for. Vulkan runs on lavapipe, OpenGL on llvmpipe.
#include "engine/settings/GameProfile.h"
#include "graphics/RenderContext.h"
#include "graphics/TextRenderContext.h"
#include "platform/async/ThreadPool.h"
#include "platform/gpu/GraphicsDevice.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace kv;
using namespace kv::platform;

// Renders a fixed scene in a hidden window and times whole frames, once per graphics backend.
// Scene builds the window, device, render context, textures and text layout up front, and Frame
// then records, presents and waits for one frame. One frame is drawn before timing starts, so the
// loop sees textures and glyphs already in place. Both wall time and the CPU time of the whole
// process are reported. main picks SDL's video driver before a Scene can initialise SDL.
constexpr std::uint32_t Width = 1920, Height = 1080;

const char16_t* Dialogue[] = {
    u"「ねえ、聞いてる？」彼女は窓の外を見たまま、小さな声で言った。",
    u"\"I was only thinking about the letter,\" he said at last. \"The one you never sent.\"",
    u"雨はまだ止まない。二人の間に置かれた紅茶は、もうすっかり冷めていた。時計の音だけが響く。",
};

struct Scene {
    explicit Scene(GraphicsBackend backend) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        device = CreateGraphicsDevice({}, {{window}, Width, Height, std::nullopt, false, false}, backend);
        rasterizer.AddFontAsync("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf").Get();
        engine::GameProfile profile;
        profile.DesignWidth = Width;
        profile.DesignHeight = Height;
        // The context is given plain references and pointers to the device, swapchain and
        // rasteriser owned here, so it has to be torn down before them.
        context = std::make_unique<graphics::RenderContext>(nullptr, profile, *device, *device->MainSwapchain(), nullptr,
                                                            &rasterizer, nullptr);
        background = Upload(Width, Height, {90, 120, 160, 255});
        // Green steps through 150, 180 and 210, giving each sprite its own colour; the largest
        // still fits a byte.
        for (std::uint8_t i = 0; i < 3; ++i) sprites.push_back(Upload(600, 1000, {200, std::uint8_t(150 + 30 * i), 140, 255}));
        text::TextRun run;
        std::u16string all;
        for (const char16_t* line : Dialogue) all += line;
        run.Text = text::TextSlice(all);
        run.Font = {"VL Gothic", text::FontStyle::Regular};
        // 2800 / 64 = 43.75 points, counting in 64ths of a point.
        run.Size = text::PtFontSize(2800);
        run.TextColor = {1, 1, 1, 1};
        text = all;
        // The wrap width matches the box drawn in Frame: text starts at x = 200, and 200 + 1560 =
        // 1760 is the right edge of a box 1600 wide that starts at 160.
        layout = std::make_unique<text::TextLayout>(1560);
        // Points the run at the member string, which lives as long as the layout, instead of the
        // local one that ends with the constructor. Before a :: only namespaces and types are
        // looked up, so the member named text does not hide the namespace.
        run.Text = text::TextSlice(text);
        layout->Append(rasterizer, std::span<const text::TextRun>(&run, 1));
    }
    ~Scene() {
        // The GPU must have finished before anything it uses is released. Textures and context go
        // next, then the device that made them, and the window last because the device was created
        // on it. Leaving this to the members' reverse order would destroy the device after the
        // rasteriser and pool but would not wait first.
        device->WaitForIdle();
        background.reset();
        sprites.clear();
        context->Dispose();
        context.reset();
        device.reset();
        SDL_DestroyWindow(window);
    }

    // A sampled texture of one colour, with a darker band so that sampling matters.
    std::unique_ptr<Texture> Upload(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
        ResourceFactory& factory = device->ResourceFactory();
        auto staging = factory.CreateTexture(TextureDescription::Texture2D(w, h, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging));
        MappedResource mapped = device->Map(*staging, MapMode::Write);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // Rows are found through RowPitch, since a mapped texture's rows may be padded
                // beyond w * 4 bytes.
                auto* p = reinterpret_cast<std::uint8_t*>(mapped.Data + std::size_t{y} * mapped.RowPitch + std::size_t{x} * 4);
                // Bands are 64 rows high: rows 0 to 63 are darkened to three quarters, 64 to 127
                // keep the full colour, and so on. A red of 200 becomes 150, while alpha is left
                // alone.
                bool band = (y / 64) % 2 == 0;
                for (int c = 0; c < 4; ++c) p[c] = c < 3 && band ? static_cast<std::uint8_t>(rgba[c] * 3 / 4) : rgba[c];
            }
        device->Unmap(*staging);
        auto texture = factory.CreateTexture(TextureDescription::Texture2D(w, h, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
        auto list = factory.CreateCommandList();
        list->Begin();
        list->CopyTexture(*staging, *texture);
        list->End();
        device->SubmitCommands(*list);
        // The staging texture and command list are locals, so the copy has to be complete before
        // they are destroyed on return.
        device->WaitForIdle();
        return texture;
    }

    void Quad(Texture& texture, float x, float y, float w, float h, float alpha) {
        // Corners run top left, top right, bottom left, bottom right. Putting alpha in all four
        // colour components gives white in premultiplied form: 0.6 becomes (0.6, 0.6, 0.6, 0.6).
        const std::array<graphics::QuadVertex, 4> quad{{{x, y, 0, 0, alpha, alpha, alpha, alpha},
                                                        {x + w, y, 1, 0, alpha, alpha, alpha, alpha},
                                                        {x, y + h, 0, 1, alpha, alpha, alpha, alpha},
                                                        {x + w, y + h, 1, 1, alpha, alpha, alpha, alpha}}};
        context->MainBatch().PushQuad(quad, texture, context->WhiteTexture(), {0, 0}, graphics::BlendMode::Alpha,
                                      graphics::FilterMode::Linear);
    }

    void Frame(std::int64_t n) {
        graphics::RenderContext& c = *context;
        c.BeginFrame({n, n}, c.SwapchainTarget(), true);
        // Glyphs are requested and resolved before the text is drawn, so that Render finds them
        // ready.
        c.TextRenderer()->RequestGlyphs(*layout);
        c.ResolveGlyphs();
        // Later quads cover earlier ones, so the order is background, sprites, text box, text.
        Quad(*background, 0, 0, Width, Height, 1);
        // Left edges fall at 160, 720 and 1280, so the last sprite ends at 1880, and 80 + 1000
        // puts their feet on the bottom edge of the frame.
        for (int i = 0; i < 3; ++i) Quad(*sprites[i], 160.0f + 560.0f * i, 80, 600, 1000, 1);
        Quad(c.WhiteTexture(), 160, 760, 1600, 280, 0.6f);
        graphics::Matrix4x4 transform;
        // Indices count from one, and the translation sits in the fourth row. The text moves to
        // (200, 800), 40 pixels in from the box's top left corner at (160, 760).
        transform.At(4, 1) = 200;
        transform.At(4, 2) = 800;
        c.TextRenderer()->Render(c, c.MainBatch(), *layout, {0, static_cast<std::uint32_t>(layout->GlyphRuns().size())},
                                 transform, 1);
        c.EndFrame();
        device->SwapBuffers(*device->MainSwapchain());
        // Waiting here charges each frame its full rendering cost and keeps frames from
        // overlapping; otherwise the loop could time little more than queueing work.
        device->WaitForIdle();
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    // Declared before the rasteriser, which is built on it, and so destroyed after it.
    ThreadPool pool{2};
    text::GlyphRasterizer rasterizer{pool, 2};
    std::unique_ptr<graphics::RenderContext> context;
    std::unique_ptr<Texture> background;
    std::vector<std::unique_ptr<Texture>> sprites;
    std::u16string text;
    std::unique_ptr<text::TextLayout> layout;
};

void VisualNovelFrame(benchmark::State& state, GraphicsBackend backend) {
    // Skipping before a Scene exists avoids creating a Vulkan device where there is none.
    if (backend == GraphicsBackend::Vulkan && !IsBackendSupported(GraphicsBackend::Vulkan)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Scene scene(backend);
    std::int64_t frame = 0;
    scene.Frame(frame++); // glyphs rasterised and uploaded before timing
    // The drivers rasterise on threads of their own: the process's CPU time per frame counts all of them, and is
    // steadier than wall time on a busy machine.
    auto processSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    double start = processSeconds();
    for (auto _ : state) scene.Frame(frame++);
    // Taking at least 1 as the divisor avoids dividing by zero when no iteration ran. For example,
    // 3 seconds of CPU time over 100 frames reports 30.
    state.counters["process_cpu_ms_per_frame"] =
        (processSeconds() - start) * 1000.0 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["glyphs"] = static_cast<double>(scene.layout->Glyphs().size());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(VisualNovelFrame, OpenGL, GraphicsBackend::OpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(VisualNovelFrame, Vulkan, GraphicsBackend::Vulkan)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a driver already set in the environment, so a run can choose another one.
    // It must happen before SDL's video subsystem starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

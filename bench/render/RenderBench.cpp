// A frame of quads through the main draw batch on the recording device: one texture (the quads merge into one draw)
// and two alternating textures (every quad is its own draw), beside the reference of writing the same vertices into
// a plain array.
#include "engine/settings/GameProfile.h"
#include "graphics/RenderContext.h"
#include "platform/gpu/RecordingGraphicsDevice.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using namespace kv;
using namespace kv::platform;

// Measures the cost of pushing a frame of quads through a render context on a recording device.
// Each benchmark builds one scene before timing starts, then repeats whole frames from begin to
// end, so the cost of opening and closing a frame is part of the result. The reference does the
// vertex and index writing alone, without context or device, and the same quad counts let the
// rates be compared directly.
struct Scene {
    Scene() : device(RecordingDeviceOptions{GraphicsBackend::OpenGL, 1, 64, 48}) {
        engine::GameProfile profile;
        profile.DesignWidth = 64;
        profile.DesignHeight = 48;
        context = std::make_unique<graphics::RenderContext>(nullptr, profile, device, *device.MainSwapchain(), nullptr,
                                                            nullptr, nullptr);
        other = device.ResourceFactory().CreateTexture(
            TextureDescription::Texture2D(1, 1, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
    }
    // Declared before the context and the texture, which are built from it: members are destroyed
    // in reverse order, so the device outlives both.
    RecordingGraphicsDevice device;
    std::unique_ptr<graphics::RenderContext> context;
    std::unique_ptr<Texture> other;
};

void Frame(benchmark::State& state, bool alternate) {
    Scene scene;
    graphics::RenderContext& c = *scene.context;
    const std::array<graphics::QuadVertex, 4> quad{};
    std::int64_t frame = 0;
    for (auto _ : state) {
        c.BeginFrame({frame, frame}, c.SwapchainTarget(), true);
        ++frame;
        for (int i = 0; i < state.range(0); ++i) {
            // With alternate set, quads 0, 2, 4 use the white texture and 1, 3, 5 the other one,
            // so neighbours never share a texture.
            Texture& texture = alternate && (i & 1) ? *scene.other : c.WhiteTexture();
            c.MainBatch().PushQuad(quad, texture, c.WhiteTexture(), {0, 0}, graphics::BlendMode::Alpha,
                                   graphics::FilterMode::Linear);
        }
        c.EndFrame();
        // Runs once per frame inside the timed loop, so the log does not carry over from one
        // iteration to the next; its cost counts too.
        scene.device.ClearLog();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MergedQuads(benchmark::State& state) { Frame(state, false); }
void SplitQuads(benchmark::State& state) { Frame(state, true); }

void ReferenceVertexWrites(benchmark::State& state) {
    std::vector<graphics::QuadVertex> vertices;
    std::vector<std::uint16_t> indices;
    const std::array<graphics::QuadVertex, 4> quad{};
    for (auto _ : state) {
        // clear() keeps the capacity, so only the first iteration pays for growing the vectors.
        vertices.clear();
        indices.clear();
        for (int i = 0; i < state.range(0); ++i) {
            // Indices are 16 bits wide: 2048 quads make 8192 vertices and a last base of 8188,
            // which fits. More than 16384 quads would wrap.
            const auto base = static_cast<std::uint16_t>(vertices.size());
            vertices.insert(vertices.end(), quad.begin(), quad.end());
            for (std::uint16_t k : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(base + k));
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(MergedQuads)->Arg(256)->Arg(2048);
BENCHMARK(SplitQuads)->Arg(256)->Arg(2048);
BENCHMARK(ReferenceVertexWrites)->Arg(256)->Arg(2048);

} // namespace

BENCHMARK_MAIN();

// A frame of quads through the quad mesh list (map, appends into mapped staging memory, unmap into a command list)
// beside the same vertices and indices pushed into two reused std::vectors as the reference.
#include "graphics/core/MeshList.h"
#include "graphics/core/VertexTypes.h"
#include "platform/gpu/RecordingGraphicsDevice.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using namespace kv;
using namespace kv::graphics;

// Builds a frame of textured quads in two ways: through MeshList on a recording device, and by
// appending to two plain vectors. Both take their vertices from the same generator, so its cost is
// in both timings. The mesh list must be mapped before quads are appended, and unmapped while the
// command list is still open.
std::array<QuadVertex, 4> Quad(int i) {
    // Lays quads out 64 to a row, 8 units apart: quad 65 lands at (8, 8).
    float x = static_cast<float>(i % 64) * 8, y = static_cast<float>(i / 64) * 8;
    return {{{x, y, 0, 0, 1, 1, 1, 1}, {x + 8, y, 1, 0, 1, 1, 1, 1}, {x, y + 8, 0, 1, 1, 1, 1, 1},
             {x + 8, y + 8, 1, 1, 1, 1, 1, 1}}};
}

void MeshListFrame(benchmark::State& state) {
    platform::RecordingGraphicsDevice device;
    // Both sizes correspond to 512 quads: 2048 / 4 vertices and 3072 / 6 indices. The run of 256
    // stays within that; the run of 4096 needs 16,384 vertices.
    MeshList<QuadVertex> quads(GpuList<QuadVertex>(device, platform::BufferUsage::VertexBuffer, 2048),
                               GpuList<std::uint16_t>(device, platform::BufferUsage::IndexBuffer, 3072),
                               MeshList<QuadVertex>::QuadTemplate(), 4);
    auto commands = device.CreateCommandList();
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        commands->Begin();
        quads.Map(true);
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(quads.Append(Quad(i)).FirstIndex);
        quads.Unmap(*commands);
        commands->End();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void ReferenceVectors(benchmark::State& state) {
    std::vector<QuadVertex> vertices;
    std::vector<std::uint16_t> indices;
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Clearing keeps the capacity, so once the vectors have grown, later frames do not
        // allocate.
        vertices.clear();
        indices.clear();
        for (int i = 0; i < n; ++i) {
            auto quad = Quad(i);
            auto base = static_cast<std::uint16_t>(vertices.size());
            vertices.insert(vertices.end(), quad.begin(), quad.end());
            // Two triangles sharing the edge between corners 1 and 2. Quad 3 has base 12 and gives
            // 12, 13, 14, 14, 13, 15. With 4096 quads the highest index is 16,383, which fits 16
            // bits.
            for (std::uint16_t t : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<std::uint16_t>(base + t));
        }
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(MeshListFrame)->Arg(256)->Arg(4096);
BENCHMARK(ReferenceVectors)->Arg(256)->Arg(4096);

} // namespace

BENCHMARK_MAIN();

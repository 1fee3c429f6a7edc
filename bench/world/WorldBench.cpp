// The per-frame re-sort of the render items, beside a plain sort of a vector of keys as the reference.
#include "engine/World.h"
#include "graphics/RenderItem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kv;

class Item final : public graphics::RenderItem {
public:
    Item(engine::EntityId id, std::int32_t priority) : RenderItem(std::move(id), nullptr, priority) {}
    engine::EntityKind Kind() const override { return engine::EntityKind::Sprite; }
    bool IsIdle() const override { return true; }
};

void SortedActive(benchmark::State& state) {
    engine::World world;
    std::mt19937 rng(7);
    for (int i = 0; i < state.range(0); ++i)
        world.Add(std::make_unique<Item>(engine::EntityId("item" + std::to_string(i), 1),
                                         static_cast<std::int32_t>(rng() % 100)),
                  world.RenderItems(), true);
    // Applied before the loop, so the cost of adding the items is not timed.
    world.FlushEntityCommands();
    for (auto _ : state) benchmark::DoNotOptimize(world.RenderItems().SortedActive().data());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ReferenceSortOfKeys(benchmark::State& state) {
    std::mt19937 rng(7);
    std::vector<graphics::RenderItemKey> keys;
    for (int i = 0; i < state.range(0); ++i) keys.push_back({static_cast<std::int32_t>(rng() % 100), i});
    std::vector<graphics::RenderItemKey> buffer;
    for (auto _ : state) {
        // Restores the unsorted order; without it, every iteration after the first would sort
        // sorted keys. The copy is timed as well.
        buffer = keys;
        std::stable_sort(buffer.begin(), buffer.end());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(SortedActive)->Arg(64)->Arg(1024);
BENCHMARK(ReferenceSortOfKeys)->Arg(64)->Arg(1024);

} // namespace

BENCHMARK_MAIN();

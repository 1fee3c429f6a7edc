// Operand-stack style copies of script values beside copies of a plain 16-byte record (the reference),
// and entity query matching.
#include "script/primitives/ConstantValue.h"
#include "script/primitives/EntityQuery.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kv::script::ConstantValue;

// Times element-by-element copies between two vectors of 1024 elements, once for a plain struct
// and once each for numeric and string script values, so the difference shows what copying a
// script value adds. Sources and targets are built before the timed loop, and rates are given per
// element. A separate benchmark runs one parsed query over a fixed list of paths and reports paths
// per second.
struct PlainRecord {
    const void* object;
    std::uint32_t payload;
    std::uint8_t type;
    std::uint16_t slot;
};

void BM_CopyPlainRecords(benchmark::State& state) {
    std::vector<PlainRecord> source(1024, PlainRecord{nullptr, 1, 2, 0xFFFF});
    std::vector<PlainRecord> target(source.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < source.size(); ++i) target[i] = source[i];
        // Makes the target's storage observable, so the compiler cannot drop the copies as unused.
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_CopyPlainRecords);

void BM_CopyNumericValues(benchmark::State& state) {
    std::vector<ConstantValue> source(1024, ConstantValue::Numeric(1.5f));
    std::vector<ConstantValue> target(source.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < source.size(); ++i) target[i] = source[i];
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_CopyNumericValues);

void BM_CopyStringValues(benchmark::State& state) {
    // The string is built once, outside the timing; the vector is filled with copies of that one
    // value.
    std::vector<ConstantValue> source(1024, ConstantValue::String(std::string(40, 'x')));
    std::vector<ConstantValue> target(source.size());
    for (auto _ : state) {
        // From the second iteration on, each assignment replaces a string value left by the pass
        // before, not a default one.
        for (std::size_t i = 0; i < source.size(); ++i) target[i] = source[i];
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_CopyStringValues);

void BM_QueryMatch(benchmark::State& state) {
    auto query = kv::script::EntityQuery::Parse("bg/layer*/sprite*");
    std::vector<std::string> paths;
    // The paths vary where the query has its asterisks: i = 9 gives "bg/layer2/sprite9".
    for (int i = 0; i < 256; ++i) paths.push_back("bg/layer" + std::to_string(i % 7) + "/sprite" + std::to_string(i));
    for (auto _ : state) {
        int hits = 0;
        for (const auto& p : paths) hits += query.Matches(p) ? 1 : 0;
        // Using the sum keeps the match calls from being optimized away.
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_QueryMatch);

} // namespace

BENCHMARK_MAIN();

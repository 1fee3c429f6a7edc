// Line-breaking throughput of LineBreaker beside ICU's line break iterator, over the same generated dialogue text
// (Japanese with ruby-free punctuation, English prose, digits and symbols), measured in the same run.
#include "text/LineBreaker.h"

#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace {

// Walks all line break opportunities in one large generated text, once with LineBreaker and once
// with ICU's iterator. The text is a static built on the first call, which both benchmarks make
// before their loops, so building it is not timed. Each loop adds up what the breaker returns and
// hands the sum to the benchmark library, which stops the walk from being optimised away.
const std::u16string& Corpus() {
    static const std::u16string text = [] {
        const std::u16string pieces[] = {
            u"\u300C\u3053\u3093\u306B\u3061\u306F\u3001\u4E16\u754C\uFF01\u300D\u3068\u5F7C\u5973\u306F\u8A00\u3063\u305F\u3002",
            u"The quick brown fox, it said, \"jumps over\" the lazy dog; really? ",
            u"\u30B3\u30FC\u30D2\u30FC\u3092\u98F2\u307F\u307E\u3057\u3087\u3046\u304B\u2026\u2026\n",
            u"Prices rose 12.5% to $1,024.00 in 2017-18 (or so). ",
            u"\u6B21\u306E\u884C\u3067\u3059\u3002\u4E8C\u3064\u76EE\u306E\u53F0\u8A5E\u3002\r\n",
        };
        std::u16string t;
        // The shift binds tighter than the comparison, so the text grows to at least 1,048,576
        // UTF-16 units, or 2 MiB, in whole sets of pieces.
        while (t.size() < 1u << 20) {
            for (const auto& p : pieces) t += p;
        }
        return t;
    }();
    return text;
}

void BM_LineBreaker(benchmark::State& state) {
    const auto& text = Corpus();
    for (auto _ : state) {
        // Made anew for each pass, because MoveNext uses the breaker up.
        kv::text::LineBreaker breaker(text);
        std::int64_t sum = 0;
        while (breaker.MoveNext()) sum += breaker.Current().Position;
        benchmark::DoNotOptimize(sum);
    }
    // Two bytes per UTF-16 unit.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size() * 2));
}
BENCHMARK(BM_LineBreaker)->Unit(benchmark::kMillisecond);

void BM_IcuLineBreakIterator(benchmark::State& state) {
    const auto& text = Corpus();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU line break iterator unavailable");
        return;
    }
    icu::UnicodeString str(false, text.data(), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        // Also puts the iterator back at the start, so the first next() returns the first boundary
        // after 0.
        it->setText(str);
        std::int64_t sum = 0;
        // Reading the rule status as well makes ICU report the kind of each break, not just its
        // position.
        for (int32_t pos = it->next(); pos != icu::BreakIterator::DONE; pos = it->next()) sum += pos + it->getRuleStatus();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size() * 2));
}
BENCHMARK(BM_IcuLineBreakIterator)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

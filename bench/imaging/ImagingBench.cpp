// PNG decoding through our imaging layer beside libpng's own simplified reader on the same file, both to RGBA.
#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/PngEncoder.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <random>

namespace {

using namespace kv::platform;

// A 1280 x 720 background-like picture: gradients with a little noise, so it compresses like real art.
const std::vector<std::byte>& SamplePng() {
    // Built once, on the first call. The benchmarks call this ahead of their loops, so generating
    // and encoding the picture is not timed, and the fixed seed gives the same noise on every run.
    static const std::vector<std::byte> png = [] {
        RgbaImage image{1280, 720, {}};
        image.Pixels.resize(image.RowPitch() * image.Height);
        std::mt19937 random(7);
        for (std::uint32_t y = 0; y < image.Height; ++y)
            for (std::uint32_t x = 0; x < image.Width; ++x) {
                std::uint8_t* p = &image.Pixels[(y * image.Width + x) * 4];
                // One draw of 0 to 7 per pixel is added to all three colour channels, so the noise
                // changes brightness more than hue.
                int noise = static_cast<int>(random() % 8);
                p[0] = static_cast<std::uint8_t>(x * 255 / image.Width + noise);
                p[1] = static_cast<std::uint8_t>(y * 255 / image.Height + noise);
                p[2] = static_cast<std::uint8_t>((x + y) / 8 + noise);
                p[3] = 255;
            }
        return EncodePng(image);
    }();
    return png;
}

void BM_DecodePng(benchmark::State& state) {
    const auto& png = SamplePng();
    ImageInfo info = ReadImageInfo(png);
    // Allocated once, outside the timing. Widening to size_t first keeps the product from being
    // computed in 32 bits; here it is 1280 * 720 * 4 = 3,686,400 bytes.
    std::vector<std::uint8_t> pixels(std::size_t{info.Width} * info.Height * 4);
    for (auto _ : state) {
        DecodeImage(png, info, pixels, std::size_t{info.Width} * 4);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Throughput counts decoded RGBA bytes, not the PNG's size, as in the libpng case.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_DecodePngLibpngReference(benchmark::State& state) {
    const auto& png = SamplePng();
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // A failed decode ends the program, so it can never be reported as a fast one.
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) std::abort();
        // Set after the header is read, because that call fills in the file's own format, and
        // before PNG_IMAGE_SIZE, which depends on it.
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) std::abort();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
}
BENCHMARK(BM_DecodePngLibpngReference)->Unit(benchmark::kMillisecond);

// Times the header read alone, the step BM_DecodePng does before its loop.
void BM_ReadPngHeader(benchmark::State& state) {
    const auto& png = SamplePng();
    for (auto _ : state) benchmark::DoNotOptimize(ReadImageInfo(png));
}
BENCHMARK(BM_ReadPngHeader);

} // namespace

BENCHMARK_MAIN();

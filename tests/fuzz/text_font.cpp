// Loads arbitrary bytes as a font file and measures, rasterises and strokes a few glyphs of every face: FreeType
// failures must come out as FreeTypeException, and nothing may read or write outside its buffers.
#include "common/Errors.h"
#include "text/FontContext.h"
#include "text/FontFace.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace kv::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(data, data + size);
    FontContext context;
    LoadedFontFile loaded = context.LoadFontMemory(*bytes, bytes);
    int faces = 0;
    for (auto& [key, face] : loaded.Faces) {
        if (++faces > 4) break;
        const PtFontSize size(12 * 64);
        try {
            face->GetVerticalMetrics(size);
            for (char32_t c : {U'A', U'g', U'\u3042'}) face->GetCharIndex(c);
        } catch (const kv::FreeTypeException&) {
            continue;
        }
        for (std::uint32_t g = 0; g < 6; ++g) {
            try {
                GlyphDimensions dims = face->GetGlyphDimensions(size, g);
                // A hostile outline can span the whole coordinate range; such a bitmap only measures memory.
                if (std::uint64_t{dims.Width} * dims.Height > 1u << 20) continue;
                RasterizedGlyph glyph = face->Rasterize(size, g);
                if (glyph.Bytes.size() != std::size_t{glyph.Width} * glyph.Height) __builtin_trap();
                NativeBitmapGlyph stroke = face->Stroke(context, size, g, 1);
                stroke.View();
            } catch (const kv::FreeTypeException&) {
            }
        }
    }
    return 0;
}

// The registry entry of one loaded face: the face in the main context and its caches. Game thread only.
#pragma once

#include "text/FontMetrics.h"
#include "text/GlyphCache.h"
#include "text/PtFontSize.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace kv::text {

class FontContext;
class FontFace;

class FontData {
public:
    FontData(FontContext& context, FontFace& face) : context_(&context), face_(&face) {}

    FontContext& Context() const { return *context_; }
    FontFace& Face() const { return *face_; }

    // The glyph index of a code point, 0 when the face has none.
    std::uint32_t GetGlyphIndex(char32_t codePoint);
    GlyphDimensions GetGlyphDimensions(std::uint32_t glyphIndex, PtFontSize size);
    VerticalMetrics GetVerticalMetrics(PtFontSize size);

    // Writable access counts as a change of the glyph caches (GlyphCacheChanges).
    std::unordered_map<GlyphCacheKey, GlyphCacheEntry>& GlyphCache() {
        NoteGlyphCacheChange();
        return glyphCache_;
    }
    const std::unordered_map<GlyphCacheKey, GlyphCacheEntry>& GlyphCache() const { return glyphCache_; }

    // A number that moves whenever an entry of any font's glyph cache may have changed, so what a drawer derived
    // from the entries stays good while it holds still.
    static std::uint64_t GlyphCacheChanges() noexcept { return changes_.load(std::memory_order_relaxed); }
    static void NoteGlyphCacheChange() noexcept { changes_.fetch_add(1, std::memory_order_relaxed); }

private:
    friend class GlyphRasterizer;
    // The rasteriser's own access, which notes its changes itself.
    std::unordered_map<GlyphCacheKey, GlyphCacheEntry>& Entries() { return glyphCache_; }

    static inline std::atomic<std::uint64_t> changes_{0};

    struct DimensionsKey {
        std::uint32_t Index;
        PtFontSize Size;
        friend bool operator==(const DimensionsKey&, const DimensionsKey&) = default;
    };
    struct DimensionsKeyHash {
        std::size_t operator()(const DimensionsKey& key) const noexcept {
            return std::hash<GlyphCacheKey>()({key.Index, key.Size});
        }
    };

    FontContext* context_;
    FontFace* face_;
    std::unordered_map<char32_t, std::uint32_t> glyphIndices_;
    std::unordered_map<DimensionsKey, GlyphDimensions, DimensionsKeyHash> dimensions_;
    std::unordered_map<GlyphCacheKey, GlyphCacheEntry> glyphCache_;
};

} // namespace kv::text

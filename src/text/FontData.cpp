/*
 * Answers glyph index and dimension queries from caches filled by the face on first use, while
 * vertical metrics are asked of the face each time.
 */
#include "text/FontData.h"

#include "text/FontFace.h"

namespace kv::text {

std::uint32_t FontData::GetGlyphIndex(char32_t codePoint) {
    auto [it, inserted] = glyphIndices_.try_emplace(codePoint, 0);
    // A result of 0 is cached too, so a missing character is looked up once.
    if (inserted) it->second = face_->GetCharIndex(codePoint);
    return it->second;
}

GlyphDimensions FontData::GetGlyphDimensions(std::uint32_t glyphIndex, PtFontSize size) {
    DimensionsKey key{glyphIndex, size};
    if (auto it = dimensions_.find(key); it != dimensions_.end()) return it->second;
    // A failed load stays uncached and raises again next time.
    GlyphDimensions dimensions = face_->GetGlyphDimensions(size, glyphIndex);
    dimensions_.emplace(key, dimensions);
    return dimensions;
}

VerticalMetrics FontData::GetVerticalMetrics(PtFontSize size) { return face_->GetVerticalMetrics(size); }

} // namespace kv::text

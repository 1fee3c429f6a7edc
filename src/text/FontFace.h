// One FreeType face opened in a FontContext, with the character size last set on it.
#pragma once

#include "text/FontFaceKey.h"
#include "text/FontMetrics.h"
#include "text/NativeBitmapGlyph.h"
#include "text/PtFontSize.h"
#include "text/RasterizedGlyph.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace kv::text {

class FontContext;

// Used by one thread at a time, like the context it belongs to.
class FontFace {
public:
    // Takes ownership of `face`; `bytes` keeps the memory the face reads from alive.
    FontFace(FT_Library library, FT_Face face, std::shared_ptr<const void> bytes);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& FamilyName() const { return familyName_; }
    FontStyle Style() const { return style_; }
    FontFaceKey Key() const { return {familyName_, style_}; }
    // The size last set on this face; 0 until one is set.
    PtFontSize CurrentSize() const { return currentSize_; }
    FT_Face Handle() const { return face_; }

    // FT_Get_Char_Index: 0 when the face has no glyph for the code point.
    std::uint32_t GetCharIndex(char32_t codePoint) const;

    VerticalMetrics GetVerticalMetrics(PtFontSize size);
    GlyphDimensions GetGlyphDimensions(PtFontSize size, std::uint32_t glyphIndex);
    // The glyph's coverage, its box starting at the origin: rows top to bottom, `Bottom` 0.
    RasterizedGlyph Rasterize(PtFontSize size, std::uint32_t glyphIndex);
    // The glyph stroked with round caps and joins of `radius` pixels, in the same frame as Rasterize's bitmap.
    NativeBitmapGlyph Stroke(FontContext& context, PtFontSize size, std::uint32_t glyphIndex, std::int32_t radius);

private:
    void SetSize(PtFontSize size);
    // Loads the outline and moves it so that its pixel box starts at (0, 0).
    void LoadTranslated(std::uint32_t glyphIndex);

    FT_Library library_;
    FT_Face face_;
    std::shared_ptr<const void> bytes_;
    std::string familyName_;
    FontStyle style_;
    PtFontSize currentSize_;
};

} // namespace kv::text

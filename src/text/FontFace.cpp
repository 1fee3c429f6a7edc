/*
 * Measures, draws and strokes the glyphs of one FreeType face. Each of those calls sets the size
 * first and then loads the glyph into the face's one slot, so values must be read before another
 * load replaces them. Rasterize and Stroke both go through LoadTranslated, which gives their
 * results a common origin. A FreeType error leaves these methods as an exception.
 */
#include "text/FontFace.h"

#include "common/Errors.h"
#include "text/FontContext.h"
#include "text/FreeTypeError.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <cstring>

namespace kv::text {
namespace {

// Copies one rendered FreeType bitmap into `out` (width × rows, row 0 at the top), reading no further than the
// bitmap's own rows and pitch: 1-bit pixels become 0 or 255.
void CopyBitmap(const FT_Bitmap& bitmap, std::uint32_t width, std::uint32_t rows, std::vector<std::uint8_t>& out) {
    // With nothing to copy, `out` stays as the caller filled it, and `rows - 1` below cannot wrap
    // around.
    if (bitmap.buffer == nullptr || bitmap.rows == 0) return;
    std::uint32_t w = std::min<std::uint32_t>(width, bitmap.width);
    std::uint32_t h = std::min<std::uint32_t>(rows, bitmap.rows);
    auto pitch = static_cast<std::ptrdiff_t>(bitmap.pitch);
    const std::uint8_t* top = bitmap.buffer;
    // A negative pitch means the buffer begins with the bottom row. With a pitch of -4 and 3 rows,
    // the top row is at buffer + 8 and each later row 4 bytes before the last.
    if (pitch < 0) top -= pitch * static_cast<std::ptrdiff_t>(bitmap.rows - 1);
    for (std::uint32_t j = 0; j < h; ++j) {
        const std::uint8_t* src = top + pitch * static_cast<std::ptrdiff_t>(j);
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(j) * width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Eight pixels share a byte, highest bit first: k = 10 tests bit 0x20 of byte 1.
            for (std::uint32_t k = 0; k < w; ++k) dst[k] = (src[k >> 3] & (0x80 >> (k & 7))) ? 255 : 0;
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(dst, src, w);
        } else {
            ThrowFreeTypeError(FT_Err_Invalid_Argument);
        }
    }
}

} // namespace

FontFace::FontFace(FT_Library library, FT_Face face, std::shared_ptr<const void> bytes)
    : library_(library), face_(face), bytes_(std::move(bytes)),
      // A face may carry no family name at all.
      familyName_(face->family_name ? face->family_name : ""),
      style_(FontStyleFromFaceFlags((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0,
                                    (face->style_flags & FT_STYLE_FLAG_BOLD) != 0)) {}

// Runs before the members are destroyed, so `bytes_` still holds the memory the face reads.
FontFace::~FontFace() { FT_Done_Face(face_); }

std::uint32_t FontFace::GetCharIndex(char32_t codePoint) const {
    return FT_Get_Char_Index(face_, static_cast<FT_ULong>(codePoint));
}

// Skips FreeType when the size is unchanged. At 72 dpi a point is a pixel, so a 26.6 value of 1536
// means 24 pixels. `currentSize_` keeps the requested size, not the clamped one, and is set last
// so that a failed call is tried again.
void FontFace::SetSize(PtFontSize size) {
    if (size == currentSize_) return;
    // Sizes reach here from markup and ruby multipliers; FreeType rejects the extremes.
    CheckFreeType(FT_Set_Char_Size(face_, 0, size.Clamped().Value, 72, 72));
    currentSize_ = size;
}

VerticalMetrics FontFace::GetVerticalMetrics(PtFontSize size) {
    SetSize(size);
    const FT_Size_Metrics& m = face_->size->metrics;
    // FreeType gives these in 26.6 fixed point: 1280 / 64 is 20 pixels.
    return {static_cast<float>(m.ascender) / 64.0f, static_cast<float>(m.descender) / 64.0f,
            static_cast<float>(m.height) / 64.0f};
}

GlyphDimensions FontFace::GetGlyphDimensions(PtFontSize size, std::uint32_t glyphIndex) {
    SetSize(size);
    CheckFreeType(FT_Load_Glyph(face_, glyphIndex, FT_LOAD_NO_BITMAP));
    FT_GlyphSlot slot = face_->glyph;
    // Loading alone fills in the box the bitmap would have; nothing is rendered.
    return {slot->bitmap_top, slot->bitmap_left, slot->bitmap.width, slot->bitmap.rows,
            static_cast<float>(slot->advance.x) / 64.0f};
}

void FontFace::LoadTranslated(std::uint32_t glyphIndex) {
    CheckFreeType(FT_Load_Glyph(face_, glyphIndex, FT_LOAD_NO_BITMAP));
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) ThrowFreeTypeError(FT_Err_Invalid_Glyph_Format);
    auto rows = static_cast<FT_Pos>(slot->bitmap.rows);
    // With left 2, top 10 and 13 rows the box starts at y = -3, so the outline moves by (-128,
    // 192) in 1/64 pixels. The slot's bitmap_left keeps its old value, which Rasterize returns as
    // Left.
    FT_Outline_Translate(&slot->outline, -static_cast<FT_Pos>(slot->bitmap_left) * 64,
                         (rows - static_cast<FT_Pos>(slot->bitmap_top)) * 64);
}

RasterizedGlyph FontFace::Rasterize(PtFontSize size, std::uint32_t glyphIndex) {
    SetSize(size);
    LoadTranslated(glyphIndex);
    FT_GlyphSlot slot = face_->glyph;
    RasterizedGlyph glyph;
    glyph.Left = slot->bitmap_left;
    glyph.Width = slot->bitmap.width;
    glyph.Height = slot->bitmap.rows;
    glyph.Bottom = 0;
    std::size_t count = static_cast<std::size_t>(glyph.Width) * glyph.Height;
    if (count == 0) return glyph;
    // Drawing leaves pixels outside the outline unwritten, so the buffer must start at 0.
    glyph.Bytes.assign(count, 0);

    if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // The render replaces the slot's bitmap; whatever depth it has, copy only what it holds.
        CheckFreeType(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL));
        CopyBitmap(slot->bitmap, glyph.Width, glyph.Height, glyph.Bytes);
        return glyph;
    }
    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.rows = glyph.Height;
    target.width = glyph.Width;
    // A positive pitch puts the top row first.
    target.pitch = static_cast<int>(glyph.Width);
    target.buffer = glyph.Bytes.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    CheckFreeType(FT_Outline_Get_Bitmap(library_, &slot->outline, &target));
    return glyph;
}

NativeBitmapGlyph FontFace::Stroke(FontContext& context, PtFontSize size, std::uint32_t glyphIndex,
                                   std::int32_t radius) {
    SetSize(size);
    LoadTranslated(glyphIndex);
    FT_Glyph glyph = nullptr;
    CheckFreeType(FT_Get_Glyph(face_->glyph, &glyph));
    // Stroking and rendering replace `glyph` only when they succeed, so one guard on it covers every step.
    struct Guard {
        // A reference, so that the guard frees whichever glyph the variable holds at the end.
        FT_Glyph& Glyph;
        ~Guard() {
            if (Glyph) FT_Done_Glyph(Glyph);
        }
    } guard{glyph};
    FT_Stroker_Set(context.Stroker(), static_cast<FT_Fixed>(radius) * 64, FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    CheckFreeType(FT_Glyph_Stroke(&glyph, context.Stroker(), 1));
    CheckFreeType(FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1));

    auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    if (bitmapGlyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmapGlyph->bitmap.rows != 0)
        ThrowFreeTypeError(FT_Err_Invalid_Argument);
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    NativeBitmapGlyph result(glyph, bitmapGlyph->left, static_cast<std::int32_t>(bitmapGlyph->bitmap.width),
                             static_cast<std::int32_t>(bitmapGlyph->bitmap.rows), static_cast<std::int32_t>(box.yMin));
    // `result` now has the glyph, so the guard must not free it.
    glyph = nullptr;
    return result;
}

} // namespace kv::text

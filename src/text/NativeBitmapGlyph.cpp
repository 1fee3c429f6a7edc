/*
 * Frees, moves and exposes one FreeType glyph. A move nulls the source's handle, so the glyph is
 * released once. The view borrows FreeType's buffer and must not be used after the glyph is
 * disposed.
 */
#include "text/NativeBitmapGlyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

namespace kv::text {

NativeBitmapGlyph& NativeBitmapGlyph::operator=(NativeBitmapGlyph&& other) noexcept {
    if (this != &other) {
        Dispose();
        glyph_ = std::exchange(other.glyph_, nullptr);
        left_ = other.left_;
        width_ = other.width_;
        height_ = other.height_;
        bottom_ = other.bottom_;
    }
    return *this;
}

void NativeBitmapGlyph::Dispose() noexcept {
    if (glyph_) FT_Done_Glyph(glyph_);
    glyph_ = nullptr;
}

GrayBitmapView NativeBitmapGlyph::View() const {
    GrayBitmapView view;
    view.Left = left_;
    view.Bottom = bottom_;
    if (!glyph_) return view;
    const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph_)->bitmap;
    if (bitmap.buffer == nullptr || bitmap.rows == 0 || bitmap.width == 0) return view;
    view.Width = bitmap.width;
    view.Height = bitmap.rows;
    view.Pitch = bitmap.pitch;
    // With pitch -8 and 3 rows, the adjustment below moves Pixels 16 bytes forward to the top row,
    // and Row() then steps back 8 bytes per row.
    view.Pixels = bitmap.buffer;
    // A negative pitch stores the bottom row first.
    if (bitmap.pitch < 0) view.Pixels -= static_cast<std::ptrdiff_t>(bitmap.pitch) * (bitmap.rows - 1);
    return view;
}

} // namespace kv::text

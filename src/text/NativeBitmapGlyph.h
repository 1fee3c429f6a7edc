// A stroked glyph rendered by FreeType to a bitmap glyph; owns the FreeType glyph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

typedef struct FT_GlyphRec_* FT_Glyph;

namespace kv::text {

// One bitmap's pixels as the outline composer reads them: 8-bit rows `Pitch` bytes apart, row 0 at the top.
struct GrayBitmapView {
    const std::uint8_t* Pixels = nullptr;
    std::ptrdiff_t Pitch = 0;
    std::int32_t Left = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Bottom = 0;

    const std::uint8_t* Row(std::uint32_t j) const { return Pixels + static_cast<std::ptrdiff_t>(j) * Pitch; }
};

class NativeBitmapGlyph {
public:
    NativeBitmapGlyph() = default;
    // Takes ownership of a bitmap glyph.
    NativeBitmapGlyph(FT_Glyph glyph, std::int32_t left, std::int32_t width, std::int32_t height, std::int32_t bottom)
        : glyph_(glyph), left_(left), width_(width), height_(height), bottom_(bottom) {}
    ~NativeBitmapGlyph() { Dispose(); }
    NativeBitmapGlyph(NativeBitmapGlyph&& other) noexcept { *this = std::move(other); }
    NativeBitmapGlyph& operator=(NativeBitmapGlyph&& other) noexcept;
    NativeBitmapGlyph(const NativeBitmapGlyph&) = delete;
    NativeBitmapGlyph& operator=(const NativeBitmapGlyph&) = delete;

    std::int32_t Left() const { return left_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Bottom() const { return bottom_; }
    FT_Glyph Handle() const { return glyph_; }

    // The coverage bytes; an empty view when there are none.
    GrayBitmapView View() const;

    // FT_Done_Glyph; safe to call twice.
    void Dispose() noexcept;

private:
    FT_Glyph glyph_ = nullptr;
    std::int32_t left_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bottom_ = 0;
};

} // namespace kv::text

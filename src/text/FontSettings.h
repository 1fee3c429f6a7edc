// The font settings of a game process: default and italic faces, size, text and outline colours, ruby size.
#pragma once

#include "common/Vector.h"
#include "text/FontFaceKey.h"
#include "text/PtFontSize.h"

#include <optional>

namespace kv::platform {
class MsgPackReader;
class MsgPackWriter;
}

namespace kv::text {

// Colours are RGBA in X, Y, Z, W.
class FontSettings {
public:
    FontFaceKey DefaultFont;
    std::optional<FontFaceKey> ItalicFont;
    PtFontSize DefaultFontSize;
    Vector4 DefaultTextColor;
    std::optional<Vector4> DefaultOutlineColor;
    float RubyFontSizeMultiplier = 0.4f;

    friend bool operator==(const FontSettings&, const FontSettings&) = default;

    // An array of 6: [default font, italic font or nil, size (26.6), text colour, outline colour or nil, ruby
    // multiplier]; a font is [family name, style], a colour four float32.
    void Write(platform::MsgPackWriter& writer) const;
    // Every count, the style flags and the multiplier are checked: a save is outside data.
    static FontSettings Read(platform::MsgPackReader& reader);
};

} // namespace kv::text

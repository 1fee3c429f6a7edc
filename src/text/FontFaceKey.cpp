/*
 * Writes font styles and font keys as readable text, which GlyphRasterizer puts in its message for
 * a font that is not loaded.
 */
#include "text/FontFaceKey.h"

namespace kv::text {

std::string ToString(FontStyle style) {
    auto bits = static_cast<std::int32_t>(style);
    if (bits == 0) return "None";
    // A bit outside the three flags has no name, so 9 gives "9" while 6 gives "Italic, Bold".
    if ((bits & ~7) != 0) return std::to_string(bits);
    std::string text;
    for (auto [flag, name] : {std::pair{FontStyle::Regular, "Regular"}, std::pair{FontStyle::Italic, "Italic"},
                              std::pair{FontStyle::Bold, "Bold"}}) {
        if (!HasFlag(style, flag)) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

std::string FontFaceKey::ToString() const {
    return "FontFaceKey { FamilyName = " + FamilyName + ", Style = " + text::ToString(Style) + " }";
}

} // namespace kv::text

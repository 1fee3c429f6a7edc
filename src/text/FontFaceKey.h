// The name of one loaded font face: its family name and style.
#pragma once

#include "text/FontStyle.h"

#include <cstddef>
#include <functional>
#include <string>

namespace kv::text {

struct FontFaceKey {
    std::string FamilyName;
    FontStyle Style = FontStyle::Regular;

    friend bool operator==(const FontFaceKey&, const FontFaceKey&) = default;

    // "FontFaceKey { FamilyName = VL Gothic, Style = Regular }"
    std::string ToString() const;
};

} // namespace kv::text

template <>
struct std::hash<kv::text::FontFaceKey> {
    std::size_t operator()(const kv::text::FontFaceKey& key) const noexcept {
        return std::hash<std::string>()(key.FamilyName) * 31 + static_cast<std::size_t>(key.Style);
    }
};

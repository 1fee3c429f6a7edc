#include "engine/host/FontStartup.h"

#include "common/Errors.h"
#include "platform/fs/SystemFontLookup.h"
#include "text/FontSettings.h"
#include "text/GlyphRasterizer.h"

namespace kv::engine {

LoadedFonts LoadGameFonts(const GameProfile& profile, const std::vector<std::filesystem::path>& fontFiles) {
    LoadedFonts fonts;
    fonts.Rasterizer = std::make_shared<text::GlyphRasterizer>();
    auto settings = std::make_shared<text::FontSettings>();
    settings->DefaultFont = {profile.FontFamily, text::FontStyle::Regular};
    settings->DefaultFontSize = profile.FontSize;
    settings->DefaultTextColor = {1, 1, 1, 1};
    settings->DefaultOutlineColor = Vector4{0, 0, 0, 1};
    settings->RubyFontSizeMultiplier = 0.4f;
    fonts.Settings = std::move(settings);
    fonts.Rasterizer->AddFontsAsync(fontFiles).Get();
    // Not among the game's own files: the system's fonts may have it. A game whose family is nowhere fails here,
    // once, rather than at its first line of text.
    const text::FontFaceKey family = fonts.Settings->DefaultFont;
    if (!family.FamilyName.empty() && !fonts.Rasterizer->TryGetFont(family)) {
        fonts.Rasterizer->AddFontsAsync(platform::FindSystemFontFiles(family.FamilyName)).Get();
        if (!fonts.Rasterizer->TryGetFont(family))
            throw FileNotFoundException("The font family '" + family.FamilyName +
                                            "' is neither in the game's Fonts folder nor installed on this system.",
                                        family.FamilyName);
    }
    return fonts;
}

} // namespace kv::engine

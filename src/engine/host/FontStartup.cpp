#include "engine/host/FontStartup.h"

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
    return fonts;
}

} // namespace kv::engine

#include "engine/host/FontStartup.h"
#include "text/FontSettings.h"
#include "text/GlyphRasterizer.h"

#include <gtest/gtest.h>

namespace kv::engine {
namespace {

TEST(FontStartup, AddsTheFilesAndMakesTheDefaultSettings) {
    GameProfile profile;
    profile.FontFamily = "VL Gothic";
    profile.FontSize = text::PtFontSize(24 * 64);
    LoadedFonts fonts = LoadGameFonts(
        profile, {"\\Fonts\\msgothic.ttc", "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"});
    ASSERT_NE(fonts.Rasterizer, nullptr);
    ASSERT_NE(fonts.Settings, nullptr);
    const text::FontSettings& s = *fonts.Settings;
    EXPECT_EQ(s.DefaultFont, (text::FontFaceKey{"VL Gothic", text::FontStyle::Regular}));
    EXPECT_FALSE(s.ItalicFont.has_value());
    EXPECT_EQ(s.DefaultFontSize, text::PtFontSize(1536));
    EXPECT_EQ(s.RubyFontSizeMultiplier, 0.4f);
    EXPECT_TRUE(s.DefaultOutlineColor.has_value());
    // The default font is there to measure with.
    EXPECT_NE(fonts.Rasterizer->GetFont(s.DefaultFont).GetGlyphIndex(U'あ'), 0u);
    EXPECT_EQ(fonts.Rasterizer->FontCount(), 1u);
}

} // namespace
} // namespace kv::engine

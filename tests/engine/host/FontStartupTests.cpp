/*
 * Checks that LoadGameFonts turns a profile and a list of font files into a rasterizer and
 * matching default settings. A family that the listed files lack is looked up among the system's
 * fonts, and one found nowhere ends in a FileNotFoundException that names it. The tests need the
 * VL Gothic font installed on the machine.
 */
#include "engine/host/FontStartup.h"
#include "common/Errors.h"
#include "text/FontSettings.h"
#include "text/GlyphRasterizer.h"

#include <gtest/gtest.h>

namespace kv::engine {
namespace {

TEST(FontStartup, AddsTheFilesAndMakesTheDefaultSettings) {
    GameProfile profile;
    profile.FontFamily = "VL Gothic";
    // Sizes are held in 64ths of a point: 24 × 64 = 1536, the value checked below.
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
    // Two paths went in and one font came out, so a listed file that cannot be found does not stop
    // the load.
    EXPECT_EQ(fonts.Rasterizer->FontCount(), 1u);
}

TEST(FontStartup, AFamilyMissingFromTheGameFilesIsTakenFromTheSystemOrNamedInOneError) {
    GameProfile profile;
    profile.FontSize = text::PtFontSize(20 * 64);
    profile.FontFamily = "VL Gothic"; // installed (fonts-vlgothic), given in no file of the game
    LoadedFonts fonts = LoadGameFonts(profile, {"\\Fonts\\msgothic.ttc"});
    EXPECT_NE(fonts.Rasterizer->GetFont({"VL Gothic", text::FontStyle::Regular}).GetGlyphIndex(U'a'), 0u);

    profile.FontFamily = "No Such Family 9";
    try {
        // The file itself loads, but its family is not the one asked for.
        LoadGameFonts(profile, {"/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"});
        FAIL() << "a family found nowhere must fail the start-up";
    } catch (const FileNotFoundException& e) {
        EXPECT_NE(std::string(e.what()).find("'No Such Family 9'"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace kv::engine

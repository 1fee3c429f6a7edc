/*
 * Loads real font files through a FontContext and checks the faces it hands out, from their keys
 * and metrics to filled and stroked glyph bitmaps. A context holds one face per key, so loading a
 * file again lists the same faces and marks nothing as new. A face has a current size, which
 * measuring and drawing calls move to the size they are given; several tests therefore mix sizes
 * or faces to show that earlier results still hold.
 */
#include "support/TempFolder.h"
#include "common/Errors.h"
#include "support/TestFonts.h"
#include "text/FontContext.h"
#include "text/FontData.h"
#include "text/FontFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

namespace kv::text {
namespace {

using testing::BuildCollection;
using testing::kIpaGothic;
using testing::kVlGothic;
using testing::kVlPGothic;
using testing::TempFolder;

const FontFaceKey kVlGothicKey{"VL Gothic", FontStyle::Regular};
// In 64ths of a point: 1600 / 64 = 25.
constexpr PtFontSize k25pt(1600);

// The face stays with the context after the local list is gone, so the reference is good for as
// long as the context lives. It throws because GoogleTest's ASSERT macros work only in functions
// that return void.
FontFace& LoadOne(FontContext& context, const std::filesystem::path& path) {
    LoadedFontFile loaded = context.LoadFontFile(path);
    if (loaded.Faces.size() != 1) throw std::runtime_error("expected one face in " + path.string());
    return *loaded.Faces[0].second;
}

TEST(FontContextLoading, SingleFaceFileAndReload) {
    FontContext context;
    LoadedFontFile first = context.LoadFontFile(kVlGothic);
    EXPECT_TRUE(first.AnyNew);
    ASSERT_EQ(first.Faces.size(), 1u);
    EXPECT_EQ(first.Faces[0].first, kVlGothicKey);
    EXPECT_EQ(first.Faces[0].second->FamilyName(), "VL Gothic");
    // A fresh face has no size yet; the first measuring or drawing call sets one.
    EXPECT_EQ(first.Faces[0].second->CurrentSize(), PtFontSize(0));

    LoadedFontFile again = context.LoadFontFile(kVlGothic);
    EXPECT_FALSE(again.AnyNew);
    ASSERT_EQ(again.Faces.size(), 1u);
    // The second load still lists the face, and it is the same object, so pointers from the first
    // load stay valid.
    EXPECT_EQ(again.Faces[0].second, first.Faces[0].second);
    EXPECT_EQ(context.FaceCount(), 1u);
    EXPECT_EQ(context.TryGetFace(kVlGothicKey), first.Faces[0].second);
}

// The font fuzz target's seed is a real font of its own making: it must load and draw, or the fuzzer's mutations
// would stop at the header checks.
TEST(FontContextLoading, TheFuzzSeedFontLoadsAndDraws) {
    FontContext context;
    FontFace& face = LoadOne(context, std::filesystem::path(KV_SOURCE_DIR) / "tests/fixtures/fuzz/text_font/seed-tiny.ttf");
    EXPECT_EQ(face.FamilyName(), "KvTiny");
    // Index 0 stands for a missing glyph, so each character must map to something else.
    for (char32_t c : {U'A', U'g', U'\u3042'}) EXPECT_NE(face.GetCharIndex(c), 0u) << static_cast<std::uint32_t>(c);
    const RasterizedGlyph glyph = face.Rasterize(k25pt, face.GetCharIndex(U'A'));
    EXPECT_GT(glyph.Width, 0u);
    EXPECT_GT(std::count_if(glyph.Bytes.begin(), glyph.Bytes.end(), [](auto b) { return b != 0; }), 0);
}

TEST(FontContextLoading, CollectionAddsEveryFaceOnce) {
    TempFolder folder;
    std::vector<std::uint8_t> ttc = BuildCollection({kVlGothic, kVlPGothic, kIpaGothic});
    // The length is passed explicitly because font data contains zero bytes, which would cut short
    // a C string.
    auto path = folder.Write("three.ttc", std::string_view(reinterpret_cast<const char*>(ttc.data()), ttc.size()));

    FontContext context;
    LoadedFontFile first = context.LoadFontFile(path);
    EXPECT_TRUE(first.AnyNew);
    ASSERT_EQ(first.Faces.size(), 3u);
    EXPECT_EQ(first.Faces[0].first.FamilyName, "VL Gothic");
    EXPECT_EQ(first.Faces[1].first.FamilyName, "VL PGothic");
    EXPECT_EQ(first.Faces[2].first.FamilyName, "IPAGothic");
    EXPECT_EQ(context.FaceCount(), 3u);

    LoadedFontFile again = context.LoadFontFile(path);
    EXPECT_FALSE(again.AnyNew);
    EXPECT_EQ(again.Faces.size(), 3u);
    EXPECT_EQ(context.FaceCount(), 3u);

    // A face already held from another file is listed, and only the new ones count.
    FontContext other;
    // One of the collection's three faces is already held, so loading it adds two: the total is 3,
    // not 4.
    other.LoadFontFile(kVlPGothic);
    LoadedFontFile mixed = other.LoadFontFile(path);
    EXPECT_TRUE(mixed.AnyNew);
    EXPECT_EQ(other.FaceCount(), 3u);
}

TEST(FontContextLoading, UnreadableFilesLoadNothing) {
    TempFolder folder;
    // Each of these has to end in an empty result and not in an exception, and must leave no face
    // behind in the context.
    const std::filesystem::path paths[] = {
        folder.Path() / "missing.ttf",
        folder.Write("empty.ttf", ""),
        folder.Write("notes.txt", "not a font at all"),
        folder.Path(),  // a folder
        "\\Fonts\\msgothic.ttc",
    };
    FontContext context;
    for (const auto& path : paths) {
        LoadedFontFile loaded = context.LoadFontFile(path);
        EXPECT_FALSE(loaded.AnyNew) << path;
        EXPECT_TRUE(loaded.Faces.empty()) << path;
    }
    EXPECT_EQ(context.FaceCount(), 0u);
}

TEST(FontFaceMeasuring, MetricsAndDimensionsFollowTheSize) {
    FontContext context;
    FontFace& face = LoadOne(context, kVlGothic);
    VerticalMetrics small = face.GetVerticalMetrics(k25pt);
    EXPECT_EQ(face.CurrentSize(), k25pt);
    EXPECT_GT(small.Ascender, 0);
    EXPECT_LT(small.Descender, 0);
    // The descender is negative, so subtracting it adds the depth below the baseline. The 1 allows
    // for rounding: an ascender of 22 and a descender of -4 need a line height of at least 25.
    EXPECT_GE(small.LineHeight, small.Ascender - small.Descender - 1);
    VerticalMetrics large = face.GetVerticalMetrics(PtFontSize(3200));
    // Twice the size should give twice the ascender; the tolerance takes up the rounding of both
    // values.
    EXPECT_NEAR(large.Ascender, 2 * small.Ascender, 2);

    std::uint32_t a = face.GetCharIndex(U'A');
    ASSERT_NE(a, 0u);
    GlyphDimensions dims = face.GetGlyphDimensions(k25pt, a);
    EXPECT_GT(dims.Width, 0u);
    EXPECT_GT(dims.Height, 0u);
    EXPECT_GT(dims.Top, 0);
    EXPECT_GT(dims.Advance, 0);
    EXPECT_LE(static_cast<float>(dims.Top), small.Ascender + 1);
    GlyphDimensions big = face.GetGlyphDimensions(PtFontSize(3200), a);
    EXPECT_GT(big.Width, dims.Width);
    EXPECT_NEAR(big.Advance, 2 * dims.Advance, 1);

    // A private-use code point that the font does not cover, so the lookup gives 0.
    EXPECT_EQ(face.GetCharIndex(U'\U0010FFFD'), 0u);
}

TEST(FontFaceMeasuring, FontDataCachesWhatTheFaceAnswers) {
    FontContext context;
    FontFace& face = LoadOne(context, kVlGothic);
    FontData data(context, face);
    std::uint32_t kanji = data.GetGlyphIndex(U'漢');
    EXPECT_NE(kanji, 0u);
    EXPECT_EQ(data.GetGlyphIndex(U'漢'), kanji);
    GlyphDimensions dims = data.GetGlyphDimensions(kanji, k25pt);
    EXPECT_EQ(dims, face.GetGlyphDimensions(k25pt, kanji));
    // The cached answer stands even after the face moved to another size.
    face.GetVerticalMetrics(PtFontSize(640));
    // Asks for the 25-point answer while the face stands at 10 points, so an answer measured at
    // the current size would differ.
    EXPECT_EQ(data.GetGlyphDimensions(kanji, k25pt), dims);
}

TEST(FontFaceRendering, GlyphBitmapMatchesItsDimensions) {
    FontContext context;
    FontFace& face = LoadOne(context, kVlGothic);
    // A capital, a letter with a descender, a dense kanji and a small mark low in its cell, so
    // that boxes of very different shape and position are covered.
    for (char32_t c : {U'A', U'g', U'漢', U'。'}) {
        std::uint32_t g = face.GetCharIndex(c);
        GlyphDimensions dims = face.GetGlyphDimensions(k25pt, g);
        RasterizedGlyph glyph = face.Rasterize(k25pt, g);
        EXPECT_EQ(glyph.Width, dims.Width);
        EXPECT_EQ(glyph.Height, dims.Height);
        EXPECT_EQ(glyph.Left, dims.Left);
        EXPECT_EQ(glyph.Bottom, 0);
        // One byte per pixel and no padding between rows, which the row arithmetic below relies
        // on.
        ASSERT_EQ(glyph.Bytes.size(), std::size_t{glyph.Width} * glyph.Height);
        EXPECT_EQ(*std::max_element(glyph.Bytes.begin(), glyph.Bytes.end()), 255) << static_cast<int>(c);
        // The box is tight: ink touches the first and last rows.
        auto rowInk = [&](std::uint32_t row) {
            auto begin = glyph.Bytes.begin() + static_cast<std::ptrdiff_t>(row * glyph.Width);
            // The starting value is an int, so the sum does not wrap around at 255 as a byte
            // would.
            return std::accumulate(begin, begin + glyph.Width, 0);
        };
        EXPECT_GT(rowInk(0), 0);
        EXPECT_GT(rowInk(glyph.Height - 1), 0);
    }
}

TEST(FontFaceRendering, EmptyOutlineGivesNoBytes) {
    FontContext context;
    FontFace& face = LoadOne(context, kVlGothic);
    // A space has a glyph but no outline, so an empty bitmap is a normal result and not an error.
    RasterizedGlyph space = face.Rasterize(k25pt, face.GetCharIndex(U' '));
    EXPECT_EQ(space.Width, 0u);
    EXPECT_EQ(space.Height, 0u);
    EXPECT_TRUE(space.Bytes.empty());
    NativeBitmapGlyph stroked = face.Stroke(context, k25pt, face.GetCharIndex(U' '), 2);
    // The product is 0 as soon as either side is, so the check does not care which one is empty.
    EXPECT_EQ(stroked.Width() * stroked.Height(), 0);
}

TEST(FontFaceRendering, FacesOfOneContextKeepTheirOwnSizes) {
    FontContext context;
    FontFace& gothic = LoadOne(context, kVlGothic);
    FontFace& pgothic = LoadOne(context, kVlPGothic);
    std::uint32_t a = gothic.GetCharIndex(U'A');
    std::uint32_t pa = pgothic.GetCharIndex(U'A');
    RasterizedGlyph first = gothic.Rasterize(k25pt, a);
    // Draws with the second face at 50 points in between; if the faces shared one size, the first
    // face's repeated drawing below could come out different.
    RasterizedGlyph other = pgothic.Rasterize(PtFontSize(3200), pa);
    RasterizedGlyph same = pgothic.Rasterize(k25pt, pa);
    EXPECT_EQ(gothic.CurrentSize(), k25pt);
    EXPECT_EQ(pgothic.CurrentSize(), k25pt);
    EXPECT_GT(other.Height, same.Height);
    EXPECT_EQ(gothic.Rasterize(k25pt, a), first);
    EXPECT_EQ(same.Height, first.Height);
}

TEST(FontFaceRendering, StrokeSurroundsTheGlyph) {
    FontContext context;
    FontFace& face = LoadOne(context, kVlGothic);
    std::uint32_t g = face.GetCharIndex(U'A');
    RasterizedGlyph fill = face.Rasterize(k25pt, g);
    for (std::int32_t radius : {1, 2}) {
        NativeBitmapGlyph stroke = face.Stroke(context, k25pt, g, radius);
        // The stroke is in the fill's frame, whose box starts at the origin.
        EXPECT_LE(stroke.Left(), -radius + 1) << radius;
        EXPECT_LE(stroke.Bottom(), -radius + 1) << radius;
        EXPECT_GE(stroke.Width(), static_cast<std::int32_t>(fill.Width) + 2 * radius - 1) << radius;
        EXPECT_GE(stroke.Height(), static_cast<std::int32_t>(fill.Height) + 2 * radius - 1) << radius;
        GrayBitmapView view = stroke.View();
        ASSERT_NE(view.Pixels, nullptr);
        EXPECT_EQ(view.Width, static_cast<std::uint32_t>(stroke.Width()));
        int peak = 0;
        for (std::uint32_t j = 0; j < view.Height; ++j)
            for (std::uint32_t k = 0; k < view.Width; ++k) peak = std::max<int>(peak, view.Row(j)[k]);
        EXPECT_EQ(peak, 255);
    }
}

TEST(FontFaceRendering, FreeTypeFailuresRaise) {
    FontContext context;
    FontFace& face = LoadOne(context, kVlGothic);
    // TrueType glyph indices have 16 bits, so no glyph can have this number.
    const std::uint32_t beyond = 10'000'000;
    EXPECT_THROW(face.GetGlyphDimensions(k25pt, beyond), FreeTypeException);
    // Caught by hand and not with EXPECT_THROW, because the message text is checked as well.
    try {
        face.Rasterize(k25pt, beyond);
        FAIL() << "no exception";
    } catch (const FreeTypeException& e) {
        EXPECT_STREQ(e.what(), "FreeType error: Invalid argument.");
    }
    EXPECT_THROW(face.Stroke(context, k25pt, beyond, 2), FreeTypeException);
    // Sizes outside the profile's range are clamped into it: one below a point is a point, a huge one the largest.
    face.GetVerticalMetrics(k25pt);
    EXPECT_EQ(face.GetVerticalMetrics(PtFontSize(std::numeric_limits<std::int32_t>::max())),
              face.GetVerticalMetrics(PtFontSize(PtFontSize::MaxPoints * 64)));
    // -6400 is -100 points and must measure like 64, which is one point.
    EXPECT_EQ(face.GetVerticalMetrics(PtFontSize(-6400)), face.GetVerticalMetrics(PtFontSize(64)));
}

} // namespace
} // namespace kv::text

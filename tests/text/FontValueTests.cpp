/*
 * Checks the small font value types: their text forms, style flags, equality and hashing, the
 * raising of FreeType errors, and the MessagePack record of FontSettings. The record tests share
 * three helpers: FullSettings fills in both optional fields, Write turns settings into bytes, and
 * Read turns bytes back while checking that none are left over. Bad records are made by patching
 * or cutting a good one, so those tests rely on the fixed positions of its fields.
 */
#include "common/Errors.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"
#include "text/FontFaceKey.h"
#include "text/FontMetrics.h"
#include "text/FontSettings.h"
#include "text/FreeTypeError.h"
#include "text/PtFontSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace kv::text {
namespace {

TEST(FontValues, TextForms) {
    struct Case {
        std::string actual, expected;
    };
    // A size is held in 64ths of a point and its text drops the fraction: 1632 / 64 is 25.5 and
    // prints 25. A style with an unnamed bit, such as 9 = 1 + 8, prints as a number. LineGap is
    // derived as LineHeight - (Ascender - Descender): 27 - (20 + 5) = 2, and 24 - (18.5 + 4.25) =
    // 1.25.
    const Case cases[] = {
        {PtFontSize(1600).ToString(), "25pt"},
        {PtFontSize(1632).ToString(), "25pt"},
        {PtFontSize(63).ToString(), "0pt"},
        {PtFontSize(-64).ToString(), "-1pt"},
        {ToString(FontStyle::None), "None"},
        {ToString(FontStyle::Regular), "Regular"},
        {ToString(FontStyle::Italic | FontStyle::Bold), "Italic, Bold"},
        {ToString(FontStyle::Regular | FontStyle::Bold), "Regular, Bold"},
        {ToString(static_cast<FontStyle>(9)), "9"},
        {FontFaceKey{"VL Gothic", FontStyle::Regular}.ToString(),
         "FontFaceKey { FamilyName = VL Gothic, Style = Regular }"},
        {FontFaceKey{"A B", FontStyle::Italic}.ToString(), "FontFaceKey { FamilyName = A B, Style = Italic }"},
        {VerticalMetrics{20, -5, 27}.ToString(),
         "VerticalMetrics { Ascender = 20, Descender = -5, LineHeight = 27, LineGap = 2 }"},
        {VerticalMetrics{18.5f, -4.25f, 24}.ToString(),
         "VerticalMetrics { Ascender = 18.5, Descender = -4.25, LineHeight = 24, LineGap = 1.25 }"},
        {FreeTypeErrorText(6), "Invalid argument."},
        {FreeTypeErrorText(0), "No error."},
        {FreeTypeErrorText(1), "Cannot open resource."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(FontValues, StyleFromFaceFlags) {
    // Regular stands for "neither flag"; as soon as one flag is set, the Regular bit is absent
    // from the result.
    EXPECT_EQ(FontStyleFromFaceFlags(false, false), FontStyle::Regular);
    EXPECT_EQ(FontStyleFromFaceFlags(true, false), FontStyle::Italic);
    EXPECT_EQ(FontStyleFromFaceFlags(false, true), FontStyle::Bold);
    EXPECT_EQ(FontStyleFromFaceFlags(true, true), FontStyle::Italic | FontStyle::Bold);
}

TEST(FontValues, KeysCompareByNameAndStyle) {
    std::unordered_set<FontFaceKey> keys{{"VL Gothic", FontStyle::Regular}, {"VL Gothic", FontStyle::Bold},
                                         {"VL PGothic", FontStyle::Regular}, {"VL Gothic", FontStyle::Regular}};
    // The first and last keys are equal, so hash and equality together must reduce the four to
    // three.
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_TRUE(keys.contains({"VL Gothic", FontStyle::Bold}));
}

TEST(FontValues, FreeTypeErrorsRaiseWithFreeTypeText) {
    try {
        CheckFreeType(6);
        // Reached only if the call returns normally. An exception of another type passes the catch
        // below and fails the test as well.
        FAIL() << "no exception";
    } catch (const FreeTypeException& e) {
        EXPECT_STREQ(e.what(), "FreeType error: Invalid argument.");
        EXPECT_EQ(e.ErrorCode(), 6);
    }
    EXPECT_NO_THROW(CheckFreeType(0));
}

FontSettings FullSettings() {
    FontSettings s;
    s.DefaultFont = {"VL Gothic", FontStyle::Regular};
    s.ItalicFont = FontFaceKey{"VL Gothic", FontStyle::Italic};
    s.DefaultFontSize = PtFontSize(1600);
    s.DefaultTextColor = {1.0f, 0.5f, 0.25f, 1.0f};
    s.DefaultOutlineColor = Vector4{0, 0, 0, 1};
    s.RubyFontSizeMultiplier = 0.4f;
    return s;
}

std::vector<std::uint8_t> Write(const FontSettings& s) {
    platform::MsgPackWriter writer;
    s.Write(writer);
    return writer.TakeBuffer();
}

FontSettings Read(const std::vector<std::uint8_t>& bytes) {
    platform::MsgPackReader reader(bytes);
    FontSettings s = FontSettings::Read(reader);
    // A reader that stopped early could still return plausible settings, so the end of the buffer
    // is checked too.
    EXPECT_TRUE(reader.IsAtEnd());
    return s;
}

TEST(FontSettingsRecord, ExactBytesWithoutOptionalValues) {
    FontSettings s;
    s.DefaultFont = {"AB", FontStyle::Bold};
    s.DefaultFontSize = PtFontSize(1600);
    s.DefaultTextColor = {1, 1, 1, 1};
    s.RubyFontSizeMultiplier = 0.5f;
    // Literal bytes, used in both directions, catch a change made alike in writer and reader,
    // which a round trip would miss. Numbers are big-endian: 0x06 0x40 is 6 * 256 + 64 = 1600.
    const std::vector<std::uint8_t> expected{
        0x96,                                  // array of 6
        0x92, 0xA2, 'A', 'B', 0x04,            // [family, style]
        0xC0,                                  // no italic font
        0xCD, 0x06, 0x40,                      // 1600
        0x94, 0xCA, 0x3F, 0x80, 0, 0, 0xCA, 0x3F, 0x80, 0, 0, 0xCA, 0x3F, 0x80, 0, 0, 0xCA, 0x3F, 0x80, 0, 0,
        0xC0,                                  // no outline colour
        0xCA, 0x3F, 0x00, 0, 0,                // 0.5f
    };
    EXPECT_EQ(Write(s), expected);
    EXPECT_EQ(Read(expected), s);
}

TEST(FontSettingsRecord, RoundTrips) {
    FontSettings full = FullSettings();
    EXPECT_EQ(Read(Write(full)), full);

    FontSettings changed = full;
    changed.DefaultOutlineColor.reset();
    // Shows that equality looks at the outline colour; otherwise the next check could pass with
    // that field lost.
    EXPECT_NE(changed, full);
    EXPECT_EQ(Read(Write(changed)), changed);
}

TEST(FontSettingsRecord, NilFamilyReadsAsNoName) {
    std::vector<std::uint8_t> bytes = Write(FullSettings());
    // Replace the default font's family "VL Gothic" (fixstr of 9 after 0x96 0x92) with nil.
    ASSERT_EQ(bytes[2], 0xA9);
    // Removes bytes 2 to 11, the string header and its nine letters. Nil takes one byte, so the
    // later fields move nine places forward.
    bytes.erase(bytes.begin() + 2, bytes.begin() + 12);
    bytes.insert(bytes.begin() + 2, 0xC0);
    EXPECT_EQ(Read(bytes).DefaultFont, (FontFaceKey{"", FontStyle::Regular}));
}

TEST(FontSettingsRecord, RejectsMalformedRecords) {
    const std::vector<std::uint8_t> good = Write(FullSettings());
    struct Case {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> replacement; // replaces one byte at `at`
    };
    // Positions in the good record: 0 is the outer array header, 1 the default key's header, 2 to
    // 11 its name, 12 its style, 13 to 24 the italic key, 25 to 27 the size, and 28 the text
    // colour header. 0xFF encodes -1 and 0xA0 an empty string. A font name of another length in
    // FullSettings would shift these.
    const Case cases[] = {
        {"five fields", 0, {0x95}},
        {"key of three", 1, {0x93}},
        {"style out of range", 12, {0x08}},
        {"negative style", 12, {0xFF}},
        {"colour of three", 28, {0x93}},
        {"size as text", 25, {0xA0}},
    };
    // Confirms two of the positions before patching; with a shifted layout the cases would damage
    // other fields and could still throw.
    ASSERT_EQ(good[12], 0x01);  // default style
    ASSERT_EQ(good[28], 0x94);  // text colour header
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        bytes[c.at] = c.replacement[0];
        platform::MsgPackReader reader(bytes);
        EXPECT_THROW(FontSettings::Read(reader), FormatException) << c.name;
    }

    // Tries each proper prefix, from no bytes at all to one byte short, so running out is reported
    // as FormatException inside headers, names and numbers alike.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        platform::MsgPackReader reader(bytes);
        EXPECT_THROW(FontSettings::Read(reader), FormatException) << "cut at " << cut;
    }

    // NaN passes through the writer and is refused on reading, so the record is well formed and
    // only its value is at fault.
    FontSettings nan = FullSettings();
    nan.RubyFontSizeMultiplier = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::uint8_t> bytes = Write(nan);
    platform::MsgPackReader reader(bytes);
    EXPECT_THROW(FontSettings::Read(reader), FormatException);
}

} // namespace
} // namespace kv::text

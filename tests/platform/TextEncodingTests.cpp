/*
 * Checks decoding, encoding and detection of text as tables of raw bytes against expected UTF-16
 * or UTF-8. Malformed input is expected to turn into U+FFFD while the valid characters around it
 * survive. The detection test encodes a Japanese text with EncodeCp932 and decodes it again, so it
 * covers both directions at once.
 */
#include "platform/encoding/TextEncoding.h"

#include <gtest/gtest.h>

using namespace kv::platform;
using namespace std::string_literals;

TEST(TextEncoding, Cp932DecodesAsciiRangeAndDoubleBytes) {
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    // The last row splits its literal because a hex escape takes as many hex digits as follow it:
    // "\x5Cb" would be read as one escape.
    const Case cases[] = {
        {"\x5C", u"\\"},                       // not the yen sign
        {"\x7E", u"~"},                        // not the overline
        {"\x87\x40", u"\u2460"},               // NEC special row: circled one
        {"\x82\xA0", u"\u3042"},               // hiragana a
        {"\x88\x9F", u"\u4E9C"},               // first level-1 kanji
        {"\xB1", u"\uFF71"},                   // half-width katakana
        {"a\x5C" "b", u"a\\b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextEncoding::ShiftJis().DecodeToUtf16(c.bytes), c.expected) << c.bytes;
    }
    EXPECT_EQ(TextEncoding::ShiftJis().DecodeToUtf8("\x87\x40"s), "\xE2\x91\xA0");
}

TEST(TextEncoding, InvalidBytesBecomeReplacement) {
    struct Case {
        TextEncoding encoding;
        std::string bytes;
        std::u16string expected;
    };
    // The number of replacements matters as well as their place. 0xED cannot be followed by 0xA0
    // in UTF-8, so the encoded surrogate yields one U+FFFD for each of its three bytes. A lone
    // UTF-16 surrogate yields one, and the "B" after it is still decoded.
    const Case cases[] = {
        {TextEncoding::ShiftJis(), "\x82", u"\uFFFD"},              // lead byte cut off at the end
        {TextEncoding::ShiftJis(), "\x82" "A", u"\uFFFDA"},         // bad trail byte is kept as its own character
        {TextEncoding::ShiftJis(), "a\xFF" "b", u"a\uFFFDb"},
        {TextEncoding::Utf8(), "a\xC3(b", u"a\uFFFD(b"},
        {TextEncoding::Utf8(), "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {TextEncoding::Utf16LE(), "A\0\0\xD8" "B\0"s, u"A\uFFFDB"},    // lone high surrogate
        {TextEncoding::Utf16LE(), "A\0B"s, u"A\uFFFD"},               // odd trailing byte
        {TextEncoding::Utf16BE(), "\0A\xDC\0"s, u"A\uFFFD"},          // lone low surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.encoding.DecodeToUtf16(c.bytes), c.expected) << c.encoding.Name();
    }
}

TEST(TextEncoding, Utf16BothOrdersAndPairs) {
    // "=" is byte 0x3D, so the little-endian bytes 3D D8 00 DE form the pair D83D DE00, which is
    // U+1F600.
    EXPECT_EQ(TextEncoding::Utf16LE().DecodeToUtf16("A\0=\xD8\x00\xDE"s), u"A\U0001F600");
    EXPECT_EQ(TextEncoding::Utf16BE().DecodeToUtf16("\0A\xD8=\xDE\x00"s), u"A\U0001F600");
    EXPECT_EQ(TextEncoding::Utf16BE().DecodeToUtf8("\x30\x42"s), "\xE3\x81\x82");
}

TEST(TextEncoding, ByteOrderMarkWinsOverFallback) {
    struct Case {
        std::string bytes;
        std::u16string expected;
    };
    // The fallback passed below is Shift_JIS, so the marked rows show the mark overriding it and
    // being dropped from the text.
    const Case cases[] = {
        {"\xEF\xBB\xBF" "a\\", u"a\\"},
        {"\xFF\xFE" "a\0"s, u"a"},
        {"\xFE\xFF\0a"s, u"a"},
        {"\x82\xA0", u"\u3042"}, // no mark: the fallback decodes
        {"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeTextToUtf16(AsBytes(c.bytes), TextEncoding::ShiftJis()), c.expected);
    }
    auto bom = DetectByteOrderMark(AsBytes("\xEF\xBB\xBFx"));
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->Length, 3u);
    EXPECT_EQ(bom->Encoding, TextEncoding::Utf8());
    // Two of the three UTF-8 mark bytes are not a mark.
    EXPECT_FALSE(DetectByteOrderMark(AsBytes("\xEF\xBB")));
}

TEST(TextEncoding, DetectorFindsShiftJisAndUtf8) {
    std::string japanese = "これは日本語の文章です。吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
                           "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。";
    auto utf8 = DetectEncoding(AsBytes(japanese));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->Kind(), TextEncodingKind::Utf8);

    std::string sjis = EncodeCp932(japanese);
    auto detected = DetectEncoding(AsBytes(sjis));
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->Kind(), TextEncodingKind::ShiftJis);
    // Comparing the decoded text catches a wrong table that the encoding kind alone would not
    // show.
    EXPECT_EQ(detected->DecodeToUtf8(sjis), japanese);

    // Empty input gives no answer rather than a default.
    EXPECT_FALSE(DetectEncoding({}));
}

TEST(TextEncoding, FromNameNeverPicksTheYenVariant) {
    // Different spellings must all lead to the one CP932 decoder, which maps 0x5C to a backslash.
    for (const char* name : {"SHIFT_JIS", "shift-jis", "CP932", "windows-31j"}) {
        auto e = TextEncoding::FromName(name);
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(e->Name(), "CP932");
    }
    EXPECT_EQ(TextEncoding::FromName("ascii"), TextEncoding::Utf8());
    EXPECT_FALSE(TextEncoding::FromName("NO-SUCH-CHARSET"));
    auto euc = TextEncoding::FromName("EUC-JP");
    ASSERT_TRUE(euc);
    EXPECT_EQ(euc->DecodeToUtf16("\xA4\xA2"s), u"\u3042");
}

TEST(TextEncoding, EncodeCp932RoundTripsAndReplacesUnmappable) {
    EXPECT_EQ(EncodeCp932(u"\\~\u2460\u3042"), "\\~\x87\x40\x82\xA0");
    // The emoji takes four bytes in UTF-8 but is replaced by a single "?", so replacement works
    // per character, not per byte.
    EXPECT_EQ(EncodeCp932(std::string_view("a\xF0\x9F\x98\x80" "b")), "a?b");
    EXPECT_EQ(EncodeCp932(std::string_view("?")), "?");
}

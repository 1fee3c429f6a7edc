/*
 * Checks the small shared helpers: number conversions, UTF-8 and UTF-16 transcoding, exception
 * messages and the stopwatch. The conversion tests centre on the edges of the target type and on
 * NaN. The transcoding tests first fix the results for chosen good and bad input, then compare the
 * bulk functions with a loop over the single code point functions, so both paths must agree on
 * replacements too.
 */
#include "common/Checked.h"
#include "common/Clock.h"
#include "common/ThrowHelper.h"
#include "common/Utf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv {
namespace {

TEST(Checked, TruncateTable) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row { double in; std::optional<int32_t> out; };
    // The range applies to the truncated value: 2147483647.9 is cut to 2147483647 and fits, while
    // 2147483648.0 does not. The minimum is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    const Row rows[] = {
        {0.0, 0}, {-0.0, 0}, {1.9, 1}, {-1.9, -1}, {2147483647.0, 2147483647}, {2147483647.9, 2147483647},
        {2147483648.0, std::nullopt}, {-2147483648.0, -2147483647 - 1}, {-2147483649.0, std::nullopt},
        {std::nan(""), std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(TryTruncate<int32_t>(r.in), r.out) << r.in;
}

TEST(Checked, SaturateAndThrow) {
    EXPECT_EQ(SaturatingTruncate<int32_t>(1e20f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(SaturatingTruncate<int32_t>(-1e20f), std::numeric_limits<int32_t>::min());
    // NaN lies towards neither end of the range, so it becomes 0.
    EXPECT_EQ(SaturatingTruncate<int32_t>(std::nanf("")), 0);
    EXPECT_EQ(SaturatingTruncate<uint8_t>(300.0), 255);
    EXPECT_THROW(CheckedTruncate<int64_t>(1e300), ArgumentOutOfRangeException);
    EXPECT_EQ(CheckedTruncate<int64_t>(-5.5), -5);
    // 70000 is above 65535, the largest uint16_t, and must throw instead of wrapping to 4464.
    EXPECT_THROW((CheckedNarrow<uint16_t>(70000)), ArgumentOutOfRangeException);
}

TEST(Utf, RoundTripAndReplacement) {
    // One character each of 1, 2, 3 and 4 bytes. The last needs a surrogate pair, so 10 bytes
    // become 5 UTF-16 units.
    const std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80";
    std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"a\u00E9\u3042\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(wide), text);

    struct Row { std::string in; std::u16string out; };
    // After a bad sequence decoding resumes one byte further on, so each byte of it yields its own
    // U+FFFD: three for the encoded surrogate, four for the value past U+10FFFF.
    const Row rows[] = {
        {"\xFF", u"\uFFFD"},                 // never a lead byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xE3\x81", u"\uFFFD\uFFFD"},       // truncated
        {"x\xF4\x90\x80\x80", u"x\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
    };
    for (const auto& r : rows) EXPECT_EQ(Utf8ToUtf16(r.in), r.out);
    // A high surrogate without its partner becomes U+FFFD, three bytes in UTF-8, and the unit
    // after it is kept.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD" "a");
}

// The bulk conversions copy ASCII runs word by word: a multi-byte sequence, a bad byte or a surrogate at every
// position of a run must give what decoding one code point at a time gives.
TEST(Utf, BulkConversionsMatchOneCodePointAtATime) {
    // Three valid sequences, then a byte that never leads, a sequence cut short and a lone
    // continuation byte.
    const std::string pieces[] = {"\xC3\xA9", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "\xFF", "\xE3\x81", "\x80"};
    const std::u16string units[] = {u"\u00E9", u"\u3042", u"\U0001F600", std::u16string(1, char16_t(0xDC00)),
                                    std::u16string(1, char16_t(0xD83D))};
    // The first piece starts at offsets 0 to 18, which covers each position in an 8-byte word at
    // least twice. The second copy ends the text, so a cut sequence also meets the end of input.
    for (std::size_t at = 0; at < 19; ++at) {
        for (const auto& piece : pieces) {
            const std::string text = std::string(at, 'a') + piece + std::string(19 - at, 'b') + piece;
            std::u16string expected;
            // DecodeUtf8 moves pos forward itself, hence no increment in the loop header.
            for (std::size_t pos = 0; pos < text.size();) AppendUtf16(expected, DecodeUtf8(text, pos));
            EXPECT_EQ(Utf8ToUtf16(text), expected) << at;
        }
        for (const auto& unit : units) {
            const std::u16string text = std::u16string(at, u'a') + unit + std::u16string(19 - at, u'b') + unit;
            std::string expected;
            for (std::size_t pos = 0; pos < text.size();) AppendUtf8(expected, DecodeUtf16(text, pos));
            EXPECT_EQ(Utf16ToUtf8(text), expected) << at;
        }
    }
}

enum class Sample { A };

TEST(ThrowHelper, Messages) {
    try {
        ThrowHelper::Unreachable();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "This program location is expected to be unreachable.");
    }
    try {
        ThrowHelper::UnexpectedValue(Sample::A);
    } catch (const InvalidOperationException& e) {
        // The message names the type without its namespace and leaves out the value.
        EXPECT_STREQ(e.what(), "Unexpected value of type Sample.");
    }
    try {
        ThrowHelper::ThrowArgumentOutOfRange("length");
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "length");
        EXPECT_STREQ(e.what(), "Specified argument was out of the range of valid values. (Parameter 'length')");
    }
}

TEST(Clock, ManualStopwatch) {
    // Time moves only when the test advances it, so the elapsed values are exact and nothing
    // sleeps.
    ManualClock clock;
    Stopwatch watch = Stopwatch::StartNew(clock);
    clock.AdvanceMilliseconds(16);
    EXPECT_DOUBLE_EQ(watch.ElapsedMilliseconds(), 16.0);
    watch.Stop();
    clock.AdvanceMilliseconds(5);
    // The 5 ms after Stop do not count: 16, not 21.
    EXPECT_DOUBLE_EQ(watch.ElapsedMilliseconds(), 16.0);
}

} // namespace
} // namespace kv

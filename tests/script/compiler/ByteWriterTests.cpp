/*
 * Tests the growable little-endian byte buffer and the table that numbers distinct items in order
 * of first use. The buffer tests write fields, then check bytes, length and errors through Written
 * and Length. The token tests add items up to the 16-bit limit and look them up again.
 */
#include "script/compiler/ByteWriter.h"
#include "script/compiler/TokenMap.h"

#include "script/vm/HexBytes.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using test::ToHex;

TEST(ByteWriter, LittleEndianFieldsAndGrowth) {
    ByteWriter w(16);
    w.WriteU8(0xAB);
    w.WriteU16(0x1234);
    w.WriteU32(0xDEADBEEF);
    w.WriteI64(-2);
    w.WriteF32(100.0f);
    // The fields take 1 + 2 + 4 + 8 + 4 = 19 bytes, the offset used below.
    EXPECT_EQ(ToHex(w.Written()), "AB 34 12 EF BE AD DE FE FF FF FF FF FF FF FF 00 00 C8 42");
    // Growth past the first array keeps what was written.
    for (int i = 0; i < 1000; ++i) w.WriteU8(static_cast<std::uint8_t>(i));
    EXPECT_EQ(w.Length(), 19u + 1000u);
    EXPECT_EQ(w.Written()[19 + 999], static_cast<std::uint8_t>(999));
    EXPECT_EQ(w.Written()[0], 0xAB);
    w.PatchU16(1, 0xBEEF);
    EXPECT_EQ(w.Written()[1], 0xEF);
    // Two bytes are needed but only one is left before the end.
    EXPECT_THROW(w.PatchU16(w.Length() - 1, 0), ArgumentOutOfRangeException);
}

TEST(ByteWriter, SetLengthZeroFillsEvenOnReusedArrays) {
    {
        // Filled with FF so that leftovers in a reused array would be seen.
        ByteWriter dirty(64);
        for (int i = 0; i < 64; ++i) dirty.WriteU8(0xFF);
    } // its array returns to the pool
    ByteWriter w(64);
    w.WriteU8(1);
    w.SetLength(40);
    for (std::size_t i = 1; i < 40; ++i) ASSERT_EQ(w.Written()[i], 0) << i;
    w.SetLength(1);
    EXPECT_EQ(w.Length(), 1u);
}

TEST(ByteWriter, FixedSpanCannotGrow) {
    std::uint8_t storage[4];
    ByteWriter w{std::span<std::uint8_t>(storage)};
    w.WriteU32(1);
    try {
        w.WriteU8(0);
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "The underlying buffer is not expandable.");
    }
}

TEST(TokenMap, FirstUseOrderAndOverflow) {
    TokenMap<std::string> map;
    EXPECT_EQ(map.GetOrAdd("b"), 0);
    EXPECT_EQ(map.GetOrAdd("a"), 1);
    EXPECT_EQ(map.GetOrAdd("b"), 0);
    EXPECT_EQ(map.Items(), (std::deque<std::string>{"b", "a"}));
    TokenMap<int> big;
    for (int i = 0; i < 65536; ++i) big.GetOrAdd(i);
    // With all 65536 tokens taken, known items are still found; only a new one throws.
    EXPECT_EQ(big.GetOrAdd(65535), 65535);
    EXPECT_THROW(big.GetOrAdd(65536), InvalidOperationException);
}

// Views of equal text are one item wherever they point; every token survives the table growing and a clear.
TEST(TokenMap, EqualViewsShareATokenAcrossGrowthAndClear) {
    std::vector<std::u16string> texts;
    // The last code unit is i itself, which makes every text unique.
    for (int i = 0; i < 65536; ++i) texts.push_back(u"line " + std::u16string(static_cast<std::size_t>(i % 7), u'x') + std::u16string(1, static_cast<char16_t>(i)));
    TokenMap<std::u16string_view> map{4};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 65536; ++i) ASSERT_EQ(map.GetOrAdd(texts[i]), i);
        for (int i = 0; i < 65536; i += 97) {
            // The copy dies with each pass, so the map must not keep a view of it.
            const std::u16string copy = texts[i];
            EXPECT_EQ(map.GetOrAdd(copy), i);
            EXPECT_EQ(map.TryGet(copy), i);
        }
        EXPECT_FALSE(map.Contains(u"line "));
        EXPECT_EQ(map.Count(), 65536u);
        map.Clear();
        EXPECT_EQ(map.Count(), 0u);
    }
}

} // namespace
} // namespace kv::script

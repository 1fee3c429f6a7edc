#include "common/Utf.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(Utf, DecodeUtf16ReadsPairsAndReplacesLoneSurrogates) {
    struct Row {
        std::u16string in;
        std::u32string out;
    };
    const Row rows[] = {
        {u"a\u3042\U0001F600", U"a\u3042\U0001F600"},
        {std::u16string{char16_t(0xD83D)}, U"\uFFFD"},                  // high surrogate at the end
        {std::u16string{char16_t(0xD83D), u'x'}, U"\uFFFDx"},           // high surrogate before a non-surrogate
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, U"\uFFFD\uFFFD"}, // low before high
    };
    for (const Row& r : rows) {
        std::u32string decoded;
        for (std::size_t pos = 0; pos < r.in.size();) decoded.push_back(DecodeUtf16(r.in, pos));
        EXPECT_EQ(decoded, r.out);
    }
}

} // namespace
} // namespace kv

#include "common/AsciiCase.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(ToLowerAscii(std::string_view("Lib/Main_01.KVX")), "lib/main_01.kvx");
    // Non-ASCII letters stay as they are, in both widths.
    EXPECT_EQ(ToLowerAscii(std::string_view("\xC3\x84" "B")), "\xC3\x84" "b");
    EXPECT_EQ(ToLowerAscii(std::u16string_view(u"FONT \u00C4\uFF21")), u"font \u00C4\uFF21");
    EXPECT_EQ(AsciiLower('@'), '@');
    EXPECT_EQ(AsciiLower('['), '[');
}

TEST(AsciiCase, ComparesIgnoringAsciiCase) {
    EXPECT_TRUE(EqualsIgnoreAsciiCase("Center", "cENTER"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("Center", "Centre"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("abc", "abcd"));
    EXPECT_TRUE(EqualsIgnoreAsciiCase(u"InColor", u"incolor"));
    // '@' and '`' sit next to the letters: they must not fold onto each other.
    EXPECT_FALSE(EqualsIgnoreAsciiCase("@", "`"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00C4", u"\u00E4"));
}

} // namespace
} // namespace kv

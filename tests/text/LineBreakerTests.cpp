/*
 * Checks the line breaker in three ways: against hand-written cases, against the data and layout
 * of its tables, and against ICU on ordinary prose. Breaks runs the breaker over a text and joins
 * the results into one string, which the cases and the ICU comparison both use. IcuBreaks produces
 * the same form from ICU's iterator, converting its positions to code points. The table tests
 * bypass the breaker's iteration and look up classes or raw table bytes directly.
 */
#include "text/LineBreaker.h"
#include "text/LineBreakTables.h"

#include "common/Errors.h"
#include "common/Utf.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kv::text {
namespace {

std::string Breaks(std::u16string_view text) {
    LineBreaker breaker(text);
    std::string out;
    // Current is read only after MoveNext has returned true, which is how the breaker is meant to
    // be stepped.
    while (breaker.MoveNext()) {
        if (!out.empty()) out += ' ';
        out += breaker.Current().ToString();
    }
    return out;
}

struct BreakCase {
    // Also becomes the GoogleTest name of the case, so it must be unique and made of letters and
    // digits only.
    const char* name;
    std::u16string text;
    const char* breaks;
};

class LineBreakerCases : public testing::TestWithParam<BreakCase> {};

// The end of the text is itself reported as a break: soft as a rule, or hard when the text ends in
// a line terminator, as in "ab\n", which gives <3, Hard> and no further soft break. Even an empty
// text gives one break, at 0. CR LF counts as two positions but one break, so "a\r\nb" breaks at 3
// and never at 2. An unpaired surrogate takes one position.
TEST_P(LineBreakerCases, ReportsBreaks) {
    EXPECT_EQ(Breaks(GetParam().text), GetParam().breaks) << GetParam().name;
}

// Classes named in comments. Positions count code points, not UTF-16 units.
INSTANTIATE_TEST_SUITE_P(Rules, LineBreakerCases, testing::Values(
    BreakCase{"EmptyText", u"", "<0, Soft>"},
    BreakCase{"OneLetter", u"a", "<1, Soft>"},
    BreakCase{"SpaceBetweenWords", u"a b", "<2, Soft> <3, Soft>"},
    BreakCase{"SpacesRun", u"ab  cd", "<4, Soft> <6, Soft>"},
    BreakCase{"TrailingLineFeed", u"ab\n", "<3, Hard>"},
    BreakCase{"CarriageReturnLineFeed", u"a\r\nb", "<3, Hard> <4, Soft>"},
    BreakCase{"TrailingCarriageReturn", u"a\r", "<2, Hard>"},
    BreakCase{"LineSeparator", u"a\u2028b", "<2, Hard> <3, Soft>"},
    BreakCase{"NextLine", u"a\u0085b", "<2, Hard> <3, Soft>"},
    BreakCase{"IdeographsBreakBetween", u"\u4E00\u4E8C\u4E09", "<1, Soft> <2, Soft> <3, Soft>"},
    BreakCase{"SmallKanaAfterIdeograph", u"\u4E00\u3041", "<2, Soft>"},                // ID CJ
    BreakCase{"ProlongedSoundMark", u"\u30AB\u30FC\u30C9", "<2, Soft> <3, Soft>"},     // ID CJ ID
    BreakCase{"NoBreakBeforeIdeographicFullStop", u"\u4E00\u3002\u4E00", "<2, Soft> <3, Soft>"},
    BreakCase{"CurrencyAndDecimals", u"$12.34", "<6, Soft>"},                          // PR NU NU IS NU NU
    BreakCase{"FlagsPairUp", u"\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8", "<2, Soft> <4, Soft>"},
    BreakCase{"OddFlagIndicator", u"\U0001F1EF\U0001F1F5\U0001F1FA", "<2, Soft> <3, Soft>"},
    BreakCase{"CombiningMarkInsideFlag", u"\U0001F1EF\u0301\U0001F1F5\U0001F1FA", "<3, Soft> <4, Soft>"},
    BreakCase{"EmojiModifier", u"\U0001F466\U0001F3FB", "<2, Soft>"},                  // EB EM
    BreakCase{"ZwjThenIdeograph", u"\u200D\u4E00", "<1, Soft> <2, Soft>"},
    BreakCase{"ZwjSequenceBreaksAfterJoiner", u"\U0001F466\u200D\U0001F466", "<2, Soft> <3, Soft>"},
    BreakCase{"SupplementaryCountsOnce", u"\U0001F600a", "<1, Soft> <2, Soft>"},        // ID AL
    BreakCase{"UnpairedSurrogateIsReplacement", u"a\xD800" u"b", "<3, Soft>"},          // U+FFFD is AI
    BreakCase{"LoneLowSurrogate", u"\xDC00", "<1, Soft>"},
    BreakCase{"AfterScriptOfLaterUnicode", u"a\U00011800b", "<3, Soft>"},               // XX behaves as AL
    BreakCase{"ZeroWidthSpace", u"a\u200B b", "<3, Soft> <4, Soft>"},                   // ZW SP* ÷
    BreakCase{"ZeroWidthSpaceBeforeClose", u"a\u200B)", "<2, Soft> <3, Soft>"},
    BreakCase{"OpenThenSpaces", u"(  a", "<4, Soft>"},
    BreakCase{"CombiningMarkJoinsOpen", u"(\u0301 a", "<4, Soft>"},
    BreakCase{"CombiningMarkAfterSpace", u"a \u0301", "<2, Soft> <3, Soft>"},
    BreakCase{"CombiningMarkAtStart", u"\u0301a", "<2, Soft>"},                         // CM as AL
    BreakCase{"QuotationSpaceOpen", u"\" (a", "<4, Soft>"},                             // QU SP OP
    BreakCase{"QuotationSpaceLetter", u"x\" a", "<3, Soft> <4, Soft>"},
    BreakCase{"CloseSpaceNonstarter", u") \u3005", "<3, Soft>"},                        // CL SP NS
    BreakCase{"CloseParenSpaceNonstarter", u"a) \u30FC", "<4, Soft>"},                  // CP SP CJ
    BreakCase{"CloseSpaceLetter", u") a", "<2, Soft> <3, Soft>"},
    BreakCase{"DashSpaceDash", u"\u2014 \u2014", "<3, Soft>"},                          // B2 SP B2
    BreakCase{"DashSpaceLetter", u"\u2014 a", "<2, Soft> <3, Soft>"},
    BreakCase{"HebrewHyphen", u"\u05D0-\u05D1", "<3, Soft>"},                          // HL HY HL
    BreakCase{"LatinHyphen", u"a-b", "<2, Soft> <3, Soft>"},
    BreakCase{"HyphenBeforeNumber", u"a -1", "<2, Soft> <4, Soft>"},                    // HY NU
    BreakCase{"NoBreakSpace", u"a\u00A0b", "<3, Soft>"},
    BreakCase{"SpaceBeforeGlue", u"a \u00A0b", "<2, Soft> <4, Soft>"},
    BreakCase{"HyphenBeforeGlue", u"a-\u00A0b", "<2, Soft> <4, Soft>"},
    BreakCase{"WordJoiner", u"\u4E00\u2060\u4E00", "<3, Soft>"},
    BreakCase{"ContingentBreak", u"a\uFFFCb", "<1, Soft> <2, Soft> <3, Soft>"},
    BreakCase{"HangulJamo", u"\u1100\u1161\u11A8", "<3, Soft>"},                        // JL JV JT
    BreakCase{"HangulSyllables", u"\uAC00\uAC00", "<1, Soft> <2, Soft>"},               // H2 H2
    BreakCase{"ThaiIsAlphabetic", u"\u0E01\u0E32a", "<3, Soft>"},                      // SA as AL
    BreakCase{"LetterBeforeParen", u"f(x)", "<4, Soft>"},
    BreakCase{"ClosingParenBeforeLetter", u"(s)he", "<5, Soft>"},
    BreakCase{"Percent", u"50% off", "<4, Soft> <7, Soft>"},
    BreakCase{"Exclamation", u"Hi! yes", "<4, Soft> <7, Soft>"},
    BreakCase{"MandatoryBreakThenMark", u"a\n\u0301", "<2, Hard> <3, Soft>"}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

TEST(LineBreakTest, TextForm) {
    EXPECT_EQ((LineBreak{12, LineBreakKind::Hard}).ToString(), "<12, Hard>");
    EXPECT_EQ((LineBreak{0, LineBreakKind::Soft}).ToString(), "<0, Soft>");
}

TEST(LineBreakerTest, EndsAfterTheLastBreak) {
    LineBreaker breaker(u"a b");
    ASSERT_TRUE(breaker.MoveNext());
    ASSERT_TRUE(breaker.MoveNext());
    EXPECT_EQ(breaker.Current(), (LineBreak{3, LineBreakKind::Soft}));
    // Calling MoveNext again after the end must keep returning false, and Current must keep the
    // last break instead of being reset.
    EXPECT_FALSE(breaker.MoveNext());
    EXPECT_FALSE(breaker.MoveNext());
    EXPECT_EQ(breaker.Current(), (LineBreak{3, LineBreakKind::Soft}));
}

struct ClassCase {
    char32_t codePoint;
    LineBreakClass expected;
};

TEST(LineBreakerTest, ClassesAcrossTheTables) {
    using enum LineBreakClass;
    // The values include both sides of table boundaries, such as 0x07FF and 0x0800 or 0xFFFF and
    // 0x10000, and the last code point, 0x10FFFF. Classes come back unresolved: XX, SA and CJ are
    // reported as they are, although the breaking rules treat them like other classes. A surrogate
    // passed directly gives SG, while one met in a text is first replaced by U+FFFD.
    const ClassCase cases[] = {
        {0x0000, CM},    {0x0009, BA},    {0x000A, LF},     {0x0020, SP},    {0x0024, PR},    {0x0061, AL},
        {0x07FF, XX},    {0x0800, AL},    {0x0E01, SA},     {0x1100, JL},    {0x200B, ZW},    {0x200D, ZWJ},
        {0x2028, BK},    {0x3041, CJ},    {0x4E00, ID},     {0xAC00, H2},    {0xAC01, H3},    {0xD800, SG},
        {0xFFFD, AI},    {0xFFFF, XX},    {0x10000, AL},    {0x11800, XX},   {0x1F1E6, RI},   {0x1F3FB, EM},
        {0x1F466, EB},   {0x20000, ID},   {0x2FFFD, ID},    {0x3FFFD, ID},   {0xE0001, CM},   {0x10FFFF, XX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineBreaker::GetBreakClass(c.codePoint), c.expected) << std::hex << static_cast<std::uint32_t>(c.codePoint);
    }
    // 0x110000 is the first value past Unicode. The second value checks that a very large number
    // is caught too, rather than wrapping round into the tables.
    EXPECT_THROW(LineBreaker::GetBreakClass(0x110000), IndexOutOfRangeException);
    EXPECT_THROW(LineBreaker::GetBreakClass(0xFFFFFFFF), IndexOutOfRangeException);
}

// Every code point's class equals the one in the data the tables were generated from.
TEST(LineBreakerTest, ClassesMatchTheSourceData) {
    // The order must match the numeric values of LineBreakClass, because a name's index is
    // compared with the class cast to int. SP, for example, is at index 26.
    static const char* names[] = {"XX", "AI", "AL", "B2", "BA", "BB", "BK", "CB", "CL", "CM", "CR", "EX", "GL", "HY", "ID",
                                  "IN", "IS", "LF", "NS", "NU", "OP", "PO", "PR", "QU", "SA", "SG", "SP", "SY", "ZW", "NL",
                                  "WJ", "H2", "H3", "JL", "JT", "JV", "CP", "CJ", "HL", "RI", "EB", "EM", "ZWJ"};
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tools/linebreak-tables/line-break-10.0.0.txt");
    ASSERT_TRUE(in) << "missing class data";
    std::string line;
    // The code point the next line has to start with; it turns the file into a check of complete
    // coverage.
    char32_t next = 0;
    int mismatches = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Lines have the form "0030..0039;NU" or "0030;NU". In the first, dots is 4 and semi is
        // 10, so the end of the range is the 10 - 4 - 2 = 4 characters from position 6. Without
        // dots, find returns npos, which is not below semi, and the range is one code point. The
        // name runs to the end of the line, so a trailing space would make it unknown.
        auto semi = line.find(';');
        auto dots = line.find("..");
        std::uint32_t first = std::stoul(line.substr(0, std::min(semi, dots)), nullptr, 16);
        std::uint32_t last = dots < semi ? std::stoul(line.substr(dots + 2, semi - dots - 2), nullptr, 16) : first;
        std::string name = line.substr(semi + 1);
        int cls = 0;
        while (cls < 43 && name != names[cls]) ++cls;
        // Reaching 43 means the name was not found; going on would compare with a class that does
        // not exist.
        ASSERT_LT(cls, 43) << line;
        // Fails on overlaps and unsorted ranges as well as on gaps.
        ASSERT_EQ(first, next) << "gap before " << line;
        for (std::uint32_t cp = first; cp <= last; ++cp) {
            // The count rises only on a mismatch, and only the first nine are printed, so a badly
            // wrong table does not flood the log. The total is still checked at the end.
            if (static_cast<int>(LineBreaker::GetBreakClass(cp)) != cls && ++mismatches < 10) {
                ADD_FAILURE() << std::hex << cp << " expected " << name;
            }
        }
        next = last + 1;
    }
    // Proves that the data reached the last code point; a file cut short, or one with comments
    // only, would otherwise pass.
    EXPECT_EQ(next, 0x110000u);
    EXPECT_EQ(mismatches, 0);
}

TEST(LineBreakerTest, PairTableEntriesNameStates) {
    using T = LineBreakTables;
    // The table has one row per state and one column per class. With the top bit set, the state is
    // in the low six bits; without it, the whole byte is the state. Each must be below StateCount,
    // since it selects the row for the next character.
    for (std::size_t i = 0; i < T::StateCount * T::ClassCount; ++i) {
        std::uint8_t entry = T::Data[T::PairTableOffset + i];
        if (entry & 0x80) {
            EXPECT_LT(entry & 0x3F, static_cast<int>(T::StateCount)) << i;
        } else {
            EXPECT_LT(entry, T::StateCount) << i;
        }
    }
    // Between the pair table and T3Offset there may be only zero padding.
    for (std::size_t i = T::PairTableOffset + T::StateCount * T::ClassCount; i < T::T3Offset; ++i) EXPECT_EQ(T::Data[i], 0);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(T::Data[T::SupplementaryIndexOffset + i], 255);
    // 0x800 / 64 is 32, so this covers the first 32 entries of the index.
    for (std::size_t i = 0; i < 0x800 / 64; ++i) EXPECT_EQ(T::Data[T::BmpIndexOffset + i], 255);
    // The state after one character is that character's class: a break between two spaces never happens.
    EXPECT_EQ(T::Data[T::PairTableOffset + 26 * T::ClassCount + 26], 26);
}

// On ordinary prose the rules here and ICU's agree; the texts avoid the places where later Unicode versions differ.
std::string IcuBreaks(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    EXPECT_TRUE(U_SUCCESS(status));
    // This constructor only refers to the caller's characters and does not copy them, so they must
    // stay alive and unchanged until the loop ends. The false says that no terminating zero is
    // promised, which a string_view cannot guarantee.
    icu::UnicodeString str(false, text.data(), static_cast<int32_t>(text.size()));
    it->setText(str);
    std::string out;
    // Starts with next and not first, because position 0 is a boundary for ICU but not a break
    // that the breaker reports.
    for (int32_t pos = it->next(); pos != icu::BreakIterator::DONE; pos = it->next()) {
        // ICU gives rule statuses in ranges, and those from UBRK_LINE_HARD upward are mandatory
        // breaks.
        bool hard = it->getRuleStatus() >= UBRK_LINE_HARD;
        if (!out.empty()) out += ' ';
        // ICU counts UTF-16 units while LineBreak counts code points. After one supplementary
        // character, for instance, ICU says 2 and countChar32 gives 1.
        out += LineBreak{str.countChar32(0, pos), hard ? LineBreakKind::Hard : LineBreakKind::Soft}.ToString();
    }
    return out;
}

TEST(LineBreakerTest, AgreesWithIcuOnProse) {
    // Together the texts mix Latin punctuation, numbers and prices, Japanese, Korean, Hebrew with
    // a hyphen, combining accents and special spaces. They hold line feed, CR LF and U+2028, so
    // hard breaks are compared as well as soft ones.
    const std::u16string texts[] = {
        u"The quick brown fox, it said, \"jumps over\" the lazy dog; really?\nYes - twice (or thrice).",
        u"Prices rose 12.5% to $1,024.00 in 2017-18, e.g. 3/4 of them.",
        u"\u300C\u3053\u3093\u306B\u3061\u306F\u3001\u4E16\u754C\uFF01\u300D\u3068\u5F7C\u5973\u306F\u8A00\u3063\u305F\u3002",
        u"\u30B3\u30FC\u30D2\u30FC\u3092\u98F2\u307F\u307E\u3057\u3087\u3046\u304B\u2026\u2026\r\n\u306F\u3044\u3002",
        u"Mixed \u65E5\u672C\u8A9E text \u3068 English\u3002 \uD55C\uAD6D\uC5B4 \uBB38\uC7A5.",
        u"\u05E9\u05DC\u05D5\u05DD-\u05E2\u05D5\u05DC\u05DD and caf\u00E9\u0301 na\u00EFve\u2014done",
        u"tab\there\u2028next\u00A0line \u200Bzero",
    };
    for (const auto& text : texts) EXPECT_EQ(Breaks(text), IcuBreaks(text)) << Utf16ToUtf8(text);
}

} // namespace
} // namespace kv::text

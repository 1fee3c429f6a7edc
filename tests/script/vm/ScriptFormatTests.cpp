/*
 * Checks FormatScriptString with a table of formats, arguments and expected texts, then with input
 * that has to throw. A conversion that is malformed, unsupported, too large or short of arguments
 * must give FormatException. An argument whose text does not convert to the number asked for must
 * give KvxCallDispatchException.
 */
#include "common/Errors.h"
#include "script/vm/KvxCallDispatchException.h"
#include "script/vm/ScriptFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::script {
namespace {

using V = ConstantValue;

TEST(FormatScriptString, ConversionsTakeTheirArgumentByLetter) {
    struct Row { const char* Format; std::vector<V> Args; const char* Expected; };
    // 42.9 under %d gives 42, so the fraction is dropped, not rounded. The text " 3 " counts as
    // the number 3, and -1 under %u wraps to 4294967295.
    const std::vector<Row> rows = {
        {"plain", {}, "plain"},
        {"%d%%", {V::Numeric(42.9f)}, "42%"},
        {"%05d|%-4d|%+d", {V::Numeric(7), V::String(" 3 "), V::Numeric(5)}, "00007|3   |+5"},
        {"%x %X %o %u", {V::Numeric(255), V::Numeric(255), V::Numeric(8), V::Numeric(-1)}, "ff FF 10 4294967295"},
        {"%.2f %e %g", {V::Numeric(1.005f), V::Numeric(1500), V::Boolean(true)}, "1.00 1.500000e+03 1"},
        {"%s and %s", {V::Numeric(0.5f), V::BuiltInConstant(BuiltInConstant::Center)}, "0.5 and Center"},
        {"%5s|%.2s", {V::String("ab"), V::String("xyz")}, "   ab|xy"},
        {"%c%c", {V::Numeric(65), V::Numeric(0x3042)}, "A\xE3\x81\x82"},
        {"%ld %lld", {V::Numeric(1), V::Numeric(2)}, "1 2"},
        {"%d", {V::Null()}, "0"},
    };
    for (const auto& row : rows) EXPECT_EQ(FormatScriptString(row.Format, row.Args), row.Expected) << row.Format;
}

TEST(FormatScriptString, UnsafeOrBrokenFormatsAreRefused) {
    const std::vector<V> one{V::Numeric(1)};
    for (const char* format : {"%n", "%s %s", "%*d", "%.*f", "%1025d", "%.2000f", "%q", "%", "%5", "%p"})
        EXPECT_THROW(FormatScriptString(format, one), FormatException) << format;
    EXPECT_THROW(FormatScriptString("%d", std::vector<V>{V::String("1.5")}), KvxCallDispatchException);
    EXPECT_THROW(FormatScriptString("%f", std::vector<V>{V::String("x")}), KvxCallDispatchException);
    // Together with "%1025d" above, this pins the width limit from both sides.
    EXPECT_EQ(FormatScriptString("%1024d", one).size(), 1024u);
}

} // namespace
} // namespace kv::script

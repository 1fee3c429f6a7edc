#include "script/vm/ValueStack.h"

#include "common/Errors.h"
#include "script/primitives/ConstantValue.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::script {
namespace {

std::string Texts(const ValueStack<ConstantValue>& s) {
    std::string out;
    for (const auto& v : s.Items()) out += v.ConvertToString() + ",";
    return out;
}

// Strings hold shared objects, so a slot that growth or a pop failed to move or destroy shows up here (and under
// the sanitizers) as a wrong text, a leak or a double release.
TEST(ValueStack, GrowsPopsAndCopiesWithoutLosingValues) {
    ValueStack<ConstantValue> s;
    for (int i = 0; i < 20; ++i) s.Push(ConstantValue::String("s" + std::to_string(i)));
    EXPECT_EQ(s.Count(), 20u);
    EXPECT_EQ(s.Pop().Text(), "s19");
    ConstantValue target;
    s.PopInto(target);
    EXPECT_EQ(target.Text(), "s18");
    s.DropTop();
    EXPECT_EQ(s.Peek().Text(), "s16");
    EXPECT_EQ(s.FromTop(16).Text(), "s0");

    ValueStack<ConstantValue> copy(s);
    copy.Push(ConstantValue::Numeric(1));
    EXPECT_EQ(Texts(copy), Texts(s) + "1,");
    ValueStack<ConstantValue> moved(std::move(copy));
    EXPECT_EQ(moved.Count(), 18u);
    copy = moved;
    EXPECT_EQ(Texts(copy), Texts(moved));
    EXPECT_EQ(s.Top(2)[0].Text(), "s15");
    EXPECT_EQ(s.Top(99).size(), 17u);
}

TEST(ValueStack, PushingItsOwnItemAcrossGrowth) {
    ValueStack<ConstantValue> s;
    s.Push(ConstantValue::String("a"));
    while (s.Count() < 8) s.Push(s.Peek());
    s.Push(s.Peek()); // full: the copy must be taken before the items move
    s.Push(std::move(s.FromTop(0)));
    EXPECT_EQ(s.Count(), 10u);
    EXPECT_EQ(s.FromTop(0).Text(), "a");
    EXPECT_EQ(s.FromTop(2).Text(), "a");
}

TEST(ValueStack, EmptyStackErrors) {
    ValueStack<ConstantValue> s;
    EXPECT_THROW(s.Pop(), InvalidOperationException);
    EXPECT_THROW(s.Peek(), InvalidOperationException);
    s.Push(ConstantValue::Numeric(1));
    s.Push(ConstantValue::Numeric(2));
    try {
        s.Drop(3);
        FAIL() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Stack is empty.");
    }
    EXPECT_TRUE(s.Empty());
}

} // namespace
} // namespace kv::script

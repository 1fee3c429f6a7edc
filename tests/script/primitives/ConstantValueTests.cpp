/*
 * Covers the value type that scripts compute with: what it stores, how it copies, how it reads as
 * number, truth or text, and how it compares, hashes and combines. The number and truth views
 * underlie much of the rest, because mixed-type equality follows the number and the logical
 * operators follow the truth. A value also carries the slot it was loaded from, which equality and
 * hashing ignore and freshly computed results do not have. Failing operations are checked by exact
 * message, since operator errors name the operand types.
 */
#include "script/primitives/CompositeBezier.h"
#include "script/primitives/ConstantValue.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <unordered_set>
#include <variant>

namespace kv::script {
namespace {

using CV = ConstantValue;
using C = BuiltInConstant;

constexpr float Inf = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Each call builds a new curve with the same content, which lets the tests tell equality of the
// curves from equality of the values that hold them.
CompositeBezier OneSegmentCurve() {
    BezierControlPoint p{KvCoordinate::FromValue(1, false), KvCoordinate::FromConstant(C::Center)};
    return CompositeBezier({CubicBezierSegment{p, p, p, p}});
}

// A trace label that never raises (Uninitialized and curves have no text form).
std::string Describe(const CV& v) {
    std::string label(BuiltInTypeName(v.Type()));
    if (v.Type() != BuiltInType::Uninitialized && v.Type() != BuiltInType::BezierCurve) label += " " + v.ToString();
    return label;
}

// Both limits are checked while compiling, so a violation stops the build and the body does
// nothing at run time.
TEST(ConstantValueTest, LayoutIsSmall) {
    static_assert(sizeof(ConstantValue) <= 24);
    // Copying a value must not throw, so code that moves values around needs no error path for it.
    static_assert(std::is_nothrow_copy_constructible_v<ConstantValue>);
}

TEST(ConstantValueTest, DefaultAndConstructedSlots) {
    ConstantValue v{};
    EXPECT_EQ(v.Type(), BuiltInType::Uninitialized);
    EXPECT_EQ(v.RawPayload(), 0u);
    // A default value has slot 0, whereas the factories below give NoSlot, so the two must not be
    // treated as the same.
    EXPECT_EQ(v.Slot(), 0);
    for (const CV& c : {CV::Null(), CV::Numeric(1), CV::DeltaNumeric(1), CV::Boolean(true), CV::String("x"),
                        CV::BuiltInConstant(C::Center), CV::BezierCurve(OneSegmentCurve())})
        EXPECT_EQ(c.Slot(), CV::NoSlot) << Describe(c);
    EXPECT_EQ(CV::Boolean(true).RawPayload(), 1u);
    EXPECT_EQ(CV::Boolean(false).RawPayload(), 0u);
    // The payload of a constant is its code, 71 for Heavy.
    EXPECT_EQ(CV::BuiltInConstant(C::Heavy).RawPayload(), 71u);
}

// Text and curves live in an object shared between copies. The test drops holders one after
// another and checks that the remaining copy still reads its data.
TEST(ConstantValueTest, CopiesShareTheObjectAndSurviveTheOriginal) {
    // Declared outside the block so that it outlives both the original and the value moved from
    // it.
    CV copy;
    {
        CV original = CV::String("shared text");
        copy = original;
        CV moved = std::move(original);
        EXPECT_EQ(moved.Text(), "shared text");
        // Equal addresses prove that copy and move share one buffer; equal text alone would not.
        EXPECT_EQ(copy.Text().data(), moved.Text().data()); // no new allocation
    }
    EXPECT_EQ(copy.Text(), "shared text");
    CV curve = CV::BezierCurve(OneSegmentCurve());
    CV curveCopy = curve;
    // Overwriting one holder must release only its own share, leaving the copy intact.
    curve = CV::Null();
    ASSERT_NE(curveCopy.Curve(), nullptr);
    EXPECT_EQ(*curveCopy.Curve(), OneSegmentCurve());
    // The value is now the last holder of the curve, so an assignment that released the old object
    // before taking the new one would destroy it.
    curveCopy = curveCopy; // self-assignment keeps the object alive
    EXPECT_EQ(curveCopy.Curve()->Size(), 1u);
}

TEST(ConstantValueTest, SlotTravelsButIsIgnoredByEquality) {
    CV loaded = CV::Numeric(5).WithSlot(12);
    EXPECT_EQ(loaded.Slot(), 12);
    EXPECT_TRUE(loaded.HasSlot());
    EXPECT_FALSE(CV::Numeric(5).HasSlot());
    EXPECT_TRUE(loaded.Equals(CV::Numeric(5)));
    // Values that compare equal must hash alike, so the slot has to stay out of the hash as well.
    EXPECT_EQ(loaded.GetHashCode(), CV::Numeric(5).GetHashCode());
}

TEST(ConstantValueTest, Views) {
    struct Row {
        CV value;
        std::optional<float> number;
        std::optional<bool> truth;
    };
    // A number is true only above zero, so -1 is false. The empty string reads as 0, but "1" is
    // not parsed and has no number. Constants read as their code, 32 for Red. Constants and
    // strings have no truth, and deltas, null, curves and uninitialized values have neither view.
    const Row rows[] = {
        {CV(), {}, {}},
        {CV::Null(), {}, {}},
        {CV::Numeric(2.5f), 2.5f, true},
        {CV::Numeric(0), 0.0f, false},
        {CV::Numeric(-1), -1.0f, false},
        {CV::DeltaNumeric(3), {}, {}},
        {CV::Boolean(true), 1.0f, true},
        {CV::Boolean(false), 0.0f, false},
        {CV::String(""), 0.0f, {}},
        {CV::String("1"), {}, {}},
        {CV::BuiltInConstant(C::Red), 32.0f, {}},
        {CV::BezierCurve(OneSegmentCurve()), {}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(BuiltInTypeName(r.value.Type()));
        // Compares optionals, so a view that is absent does not pass for 0 or false.
        EXPECT_EQ(r.value.AsNumber(), r.number);
        EXPECT_EQ(r.value.AsBool(), r.truth);
    }
    // Kept out of the table because NaN is unequal to itself and the number check there would
    // fail.
    EXPECT_EQ(CV::Numeric(NaN).AsBool(), false);
}

TEST(ConstantValueTest, TextForms) {
    struct Row {
        CV value;
        // The text used when a value is joined to a string, as the + operator does.
        const char* converted;
        // The display text; in these rows it differs only for strings, which gain quotes.
        const char* shown;
    };
    // Numbers use the shortest text that still identifies the float: 0.1 stays "0.1" and a third
    // ends at "0.33333334". 16777216 is written out without an exponent. A delta puts @ before the
    // sign, giving "@-0.5".
    const Row rows[] = {
        {CV::Null(), "null", "null"},
        {CV::Numeric(1), "1", "1"},
        {CV::Numeric(0.5f), "0.5", "0.5"},
        {CV::Numeric(-12.25f), "-12.25", "-12.25"},
        {CV::Numeric(0.1f), "0.1", "0.1"},
        {CV::Numeric(16777216.0f), "16777216", "16777216"},
        {CV::Numeric(1.0f / 3.0f), "0.33333334", "0.33333334"},
        {CV::Numeric(Inf), "Infinity", "Infinity"},
        {CV::DeltaNumeric(3), "@3", "@3"},
        {CV::DeltaNumeric(-0.5f), "@-0.5", "@-0.5"},
        {CV::Boolean(true), "true", "true"},
        {CV::Boolean(false), "false", "false"},
        {CV::String("abc"), "abc", "\"abc\""},
        {CV::String(""), "", "\"\""},
        {CV::BuiltInConstant(C::Center), "Center", "Center"},
        {CV::BuiltInConstant(C::_None), "_None", "_None"},
        {CV::BuiltInConstant(C::Xxx), "Xxx", "Xxx"},
        {CV::BuiltInConstant(C::FirstSpeaker), "Speaker81", "Speaker81"},
        {CV::BuiltInConstant(C::LastSpeaker), "Speaker110", "Speaker110"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.value.ConvertToString(), r.converted);
        EXPECT_EQ(r.value.ToString(), r.shown);
    }
}

// Puts a decimal comma into the C++ locale without needing any locale installed on the machine.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Number text must not follow the C or C++ global locale (a comma separator would reach scripts).
TEST(ConstantValueTest, NumberTextIgnoresTheLocale) {
    // The locale takes ownership of the facet and deletes it with its last reference, so the bare
    // new needs no matching delete.
    std::locale previousGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    // If none of these names is installed, the C locale stays as it was and the test exercises the
    // C++ facet alone.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) break; // used when installed
    std::string text = CV::Numeric(0.5f).ConvertToString();
    std::string delta = CV::DeltaNumeric(-1.25f).ConvertToString();
    // Both locales are restored before the checks, so a failed expectation is reported, and later
    // tests run, under the original settings.
    std::setlocale(LC_NUMERIC, saved.c_str());
    std::locale::global(previousGlobal);
    EXPECT_EQ(text, "0.5");
    EXPECT_EQ(delta, "@-1.25");
}

TEST(ConstantValueTest, TextFormErrors) {
    for (const CV& v : {CV(), CV::BezierCurve(OneSegmentCurve())}) {
        try {
            (void)v.ConvertToString();
            FAIL() << "expected an error";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "This program location is expected to be unreachable.");
        }
    }
    // A code past the table (from a malformed module or save) raises instead of reading past it.
    CV bad = CV::BuiltInConstant(static_cast<C>(111));
    // Building the constant with code 111 succeeds, and the error comes only when its name is
    // needed. FromRawPayload below is stricter and refuses the same code at once.
    EXPECT_THROW((void)bad.ConvertToString(), ArgumentOutOfRangeException);
    EXPECT_THROW((void)CV::BuiltInConstant(static_cast<C>(255)).ToString(), ArgumentOutOfRangeException);
    EXPECT_THROW((void)CV::FromRawPayload(BuiltInType::BuiltInConstant, 111), ArgumentOutOfRangeException);
}

// Type and payload are compared separately instead of using equality, because uninitialized and
// delta values are not equal even to themselves.
TEST(ConstantValueTest, RawPayloadRoundTrip) {
    for (const CV& v : {CV(), CV::Null(), CV::Numeric(-3.5f), CV::DeltaNumeric(2), CV::Boolean(true),
                        CV::BuiltInConstant(C::LastSpeaker)}) {
        CV back = CV::FromRawPayload(v.Type(), v.RawPayload());
        EXPECT_EQ(back.Type(), v.Type());
        EXPECT_EQ(back.RawPayload(), v.RawPayload());
        // The slot is not part of the payload, so a rebuilt value has none.
        EXPECT_EQ(back.Slot(), CV::NoSlot);
    }
    // A string keeps its text in an object, which a plain number cannot restore.
    EXPECT_THROW((void)CV::FromRawPayload(BuiltInType::String, 0), ArgumentException);
}

// Equality checked in both directions, with the hash property for every equal pair.
TEST(ConstantValueTest, EqualityTable) {
    struct Row {
        CV a;
        CV b;
        bool equal;
    };
    // Different types are equal when their number views match: Center has code 1, so it equals
    // both 1 and true, and the empty string equals 0 and false. "1" has no number view and equals
    // neither. Null equals only null. Uninitialized values, deltas, curves and NaN are unequal
    // even to an identical value, so equality is not reflexive and such values cannot be found
    // again in a hash set.
    const Row rows[] = {
        {CV::Numeric(1), CV::Boolean(true), true},
        {CV::Numeric(0), CV::String(""), true},
        {CV::String(""), CV::Boolean(false), true},
        {CV::Numeric(0.0f), CV::Numeric(-0.0f), true},
        {CV::BuiltInConstant(C::Center), CV::Numeric(1), true},
        {CV::BuiltInConstant(C::Center), CV::Boolean(true), true},
        {CV::Numeric(2), CV::Numeric(2), true},
        {CV::String("a"), CV::String("a"), true},
        {CV::String("a"), CV::String("A"), false},
        {CV::String("1"), CV::Numeric(1), false},
        {CV::Null(), CV::Null(), true},
        {CV::Null(), CV::Numeric(0), false},
        {CV::Null(), CV::String(""), false},
        {CV::Null(), CV(), false},
        {CV(), CV(), false},
        {CV::DeltaNumeric(3), CV::DeltaNumeric(3), false},
        {CV::DeltaNumeric(3), CV::Numeric(3), false},
        {CV::Numeric(NaN), CV::Numeric(NaN), false},
        {CV::BezierCurve(OneSegmentCurve()), CV::BezierCurve(OneSegmentCurve()), false},
        {CV::Boolean(false), CV::Boolean(true), false},
        {CV::Numeric(1).WithSlot(3), CV::Numeric(1), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(Describe(r.a) + " vs " + Describe(r.b));
        EXPECT_EQ(r.a.Equals(r.b), r.equal);
        EXPECT_EQ(r.b.Equals(r.a), r.equal);
        EXPECT_EQ(r.a == r.b, r.equal);
        // Only equal pairs are held to matching hashes; unequal values are allowed to collide.
        if (r.equal) {
            EXPECT_EQ(r.a.GetHashCode(), r.b.GetHashCode());
        }
    }
}

TEST(ConstantValueTest, HashFixedValuesAndNaN) {
    EXPECT_EQ(CV().GetHashCode(), -1);
    EXPECT_EQ(CV::Null().GetHashCode(), 0);
    // Negating NaN changes its sign bit, so the hash must treat all NaN patterns alike and not use
    // the raw bits.
    EXPECT_EQ(CV::Numeric(NaN).GetHashCode(), CV::Numeric(-NaN).GetHashCode());
    // The second string is assembled at run time in its own buffer, so the hash has to come from
    // the characters and not from the address.
    EXPECT_EQ(CV::String("abc").GetHashCode(), CV::String(std::string("ab") + "c").GetHashCode());
    EXPECT_EQ(CV::BezierCurve(OneSegmentCurve()).GetHashCode(), OneSegmentCurve().GetHashCode());
    // A hash set keyed by values finds equal values of other types.
    std::unordered_set<CV> set{CV::Numeric(1), CV::String("x")};
    // Works because 1 and true agree in both hash and equality; a hash that mixed in the type
    // would miss it.
    EXPECT_EQ(set.count(CV::Boolean(true)), 1u);
    EXPECT_EQ(set.count(CV::String("x")), 1u);
    EXPECT_EQ(set.count(CV::String("X")), 0u);
}

struct Err {
    const char* message;
};
using Expected = std::variant<CV, Err>;

// Used for the trace label only. Once the value alternative is ruled out the variant can hold just
// the error, so the std::get cannot throw.
std::string ExpectText(const Expected& e) {
    if (auto* v = std::get_if<CV>(&e)) return Describe(*v);
    return std::get<Err>(e).message;
}

// Operator, left, right: value or exact error text.
TEST(ConstantValueTest, OperatorTable) {
    using Fn = CV (*)(const CV&, const CV&);
    // Arithmetic and ordering need two Numeric operands; not even a Boolean is converted. Division
    // by zero gives a signed infinity instead of an error. The remainder takes the sign of the
    // left operand: 7 % -3 is 1 and -7 % 3 is -1. Comparisons with NaN are false. The && and ||
    // rows accept anything that has a truth view and return a Boolean.
    struct Row {
        const char* name;
        // All operators share one signature, so a single loop can run the whole table.
        Fn op;
        CV a;
        CV b;
        Expected expected;
    };
    const CV curve = CV::BezierCurve(OneSegmentCurve());
    // Addition has three outcomes. Two numbers are summed. A number and the exact string "@", in
    // either order, make a delta. Anything else is joined as text, so "@" twice gives "@@", 5 with
    // "@x" gives "5@x", and the delta 3 with 5 gives the string "@35". An operand without a text
    // form, such as a curve, raises the error of the failed conversion, not an operator error.
    const Row rows[] = {
        {"+", CV::Add, CV::Numeric(1), CV::Numeric(2), CV::Numeric(3)},
        {"+", CV::Add, CV::String("abc"), CV::String("def"), CV::String("abcdef")},
        {"+", CV::Add, CV::String("@"), CV::Numeric(5), CV::DeltaNumeric(5)},
        {"+", CV::Add, CV::Numeric(5), CV::String("@"), CV::DeltaNumeric(5)},
        {"+", CV::Add, CV::Numeric(5), CV::String("@x"), CV::String("5@x")},
        {"+", CV::Add, CV::String("@"), CV::String("@"), CV::String("@@")},
        {"+", CV::Add, CV::Numeric(0.5f), CV::String("a"), CV::String("0.5a")},
        {"+", CV::Add, CV::String("a"), CV::Numeric(1), CV::String("a1")},
        {"+", CV::Add, CV::Boolean(true), CV::Numeric(1), CV::String("true1")},
        {"+", CV::Add, CV::Null(), CV::String("a"), CV::String("nulla")},
        {"+", CV::Add, CV::BuiltInConstant(C::Left), CV::String(""), CV::String("Left")},
        {"+", CV::Add, CV::DeltaNumeric(3), CV::Numeric(5), CV::String("@35")},
        {"+", CV::Add, curve, CV::String("a"), Err{"This program location is expected to be unreachable."}},
        {"+", CV::Add, CV::String("a"), CV(), Err{"This program location is expected to be unreachable."}},
        {"-", CV::Subtract, CV::Numeric(5), CV::Numeric(7), CV::Numeric(-2)},
        {"-", CV::Subtract, CV::String("a"), CV::Numeric(1),
         Err{"Operator '-' cannot be applied to operands of type 'String' and 'Numeric'."}},
        {"*", CV::Multiply, CV::Numeric(1.5f), CV::Numeric(4), CV::Numeric(6)},
        {"*", CV::Multiply, CV::Numeric(1), CV::Boolean(true),
         Err{"Operator '*' cannot be applied to operands of type 'Numeric' and 'Boolean'."}},
        {"/", CV::Divide, CV::Numeric(1), CV::Numeric(4), CV::Numeric(0.25f)},
        {"/", CV::Divide, CV::Numeric(1), CV::Numeric(0), CV::Numeric(Inf)},
        {"/", CV::Divide, CV::Numeric(-1), CV::Numeric(0), CV::Numeric(-Inf)},
        {"/", CV::Divide, CV::DeltaNumeric(1), CV::Numeric(1),
         Err{"Operator '/' cannot be applied to operands of type 'DeltaNumeric' and 'Numeric'."}},
        {"%", CV::Remainder, CV::Numeric(7), CV::Numeric(-3), CV::Numeric(1)},
        {"%", CV::Remainder, CV::Numeric(-7), CV::Numeric(3), CV::Numeric(-1)},
        {"%", CV::Remainder, CV::Numeric(7.5f), CV::Numeric(2), CV::Numeric(1.5f)},
        {"%", CV::Remainder, CV::Null(), CV::Numeric(3),
         Err{"Operator '%' cannot be applied to operands of type 'Null' and 'Numeric'."}},
        {"<", CV::LessThan, CV::Numeric(1), CV::Numeric(2), CV::Boolean(true)},
        {"<", CV::LessThan, CV::Numeric(NaN), CV::Numeric(2), CV::Boolean(false)},
        {"<", CV::LessThan, CV::String("1"), CV::Numeric(2),
         Err{"Operator '<' cannot be applied to operands of type 'String' and 'Numeric'."}},
        {"<=", CV::LessThanOrEqual, CV::Numeric(2), CV::Numeric(2), CV::Boolean(true)},
        {"<=", CV::LessThanOrEqual, CV::Numeric(2), CV::BuiltInConstant(C::Center),
         Err{"Operator '<=' cannot be applied to operands of type 'Numeric' and 'BuiltInConstant'."}},
        {">", CV::GreaterThan, CV::Numeric(2), CV::Numeric(2), CV::Boolean(false)},
        {">", CV::GreaterThan, CV(), CV::Numeric(2),
         Err{"Operator '>' cannot be applied to operands of type 'Uninitialized' and 'Numeric'."}},
        {">=", CV::GreaterThanOrEqual, CV::Numeric(3), CV::Numeric(2), CV::Boolean(true)},
        {">=", CV::GreaterThanOrEqual, curve, CV::Numeric(2),
         Err{"Operator '>=' cannot be applied to operands of type 'BezierCurve' and 'Numeric'."}},
        {"&&", CV::And, CV::Boolean(true), CV::Numeric(1), CV::Boolean(true)},
        {"&&", CV::And, CV::Numeric(0), CV::Boolean(true), CV::Boolean(false)},
        {"&&", CV::And, CV::Boolean(true), CV::String("a"),
         Err{"Operator '&&' cannot be applied to operands of type 'Boolean' and 'String'."}},
        {"||", CV::Or, CV::Boolean(false), CV::Numeric(-1), CV::Boolean(false)},
        {"||", CV::Or, CV::Numeric(2), CV::Boolean(false), CV::Boolean(true)},
        {"||", CV::Or, CV::Null(), CV::Boolean(true),
         Err{"Operator '||' cannot be applied to operands of type 'Null' and 'Boolean'."}},
        // The interpreter's forms: the left operand decides first.
        {"and", CV::ShortCircuitAnd, CV::Boolean(false), CV::String("a"), CV::Boolean(false)},
        {"and", CV::ShortCircuitAnd, CV::String("x"), CV::Numeric(1), CV::String("x")},
        {"and", CV::ShortCircuitAnd, CV::Numeric(0), CV(), CV::Numeric(0)},
        {"and", CV::ShortCircuitAnd, CV::Numeric(2), CV::Boolean(false), CV::Boolean(false)},
        {"and", CV::ShortCircuitAnd, CV::Boolean(true), CV::String("a"),
         Err{"Operator '&&' cannot be applied to operands of type 'Boolean' and 'String'."}},
        {"or", CV::ShortCircuitOr, CV::Numeric(3), CV::String("a"), CV::Numeric(3)},
        {"or", CV::ShortCircuitOr, CV::Boolean(false), CV::Numeric(5), CV::Boolean(true)},
        {"or", CV::ShortCircuitOr, CV::Boolean(false), CV::Numeric(0), CV::Boolean(false)},
        {"or", CV::ShortCircuitOr, CV::String("x"), CV::Boolean(true),
         Err{"Operator '||' cannot be applied to operands of type 'String' and 'Boolean'."}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(Describe(r.a) + " " + r.name + " " + Describe(r.b) + " -> " + ExpectText(r.expected));
        if (const auto* err = std::get_if<Err>(&r.expected)) {
            try {
                (void)r.op(r.a, r.b);
                // Records the failure without leaving the loop, so the remaining rows still run.
                ADD_FAILURE() << "expected an error";
            } catch (const InvalidOperationException& e) {
                EXPECT_STREQ(e.what(), err->message);
            }
            continue;
        }
        const CV& want = std::get<CV>(r.expected);
        CV got = r.op(r.a, r.b);
        EXPECT_EQ(got.Type(), want.Type());
        // Strings are compared by text, because their content lives outside the payload.
        if (want.Type() == BuiltInType::String) {
            EXPECT_EQ(got.Text(), want.Text());
        } else {
            // Compares exact bits instead of using ==, under which deltas would never match and 1
            // would pass for true.
            EXPECT_EQ(got.RawPayload(), want.RawPayload()) << Describe(got);
        }
        // Holds for short-circuit results here as well, since the operands in the table have no
        // slot themselves.
        EXPECT_EQ(got.Slot(), CV::NoSlot);
    }
}

// The short-circuit forms hand back the left operand itself when it settles the result: "and" when
// it is not true, "or" when it is true. Otherwise they act like && and ||, which is why a string
// on the left is returned by "and" but raises an error in "or".
TEST(ConstantValueTest, ShortCircuitKeepsTheLeftOperandWhole) {
    CV left = CV::String("kept").WithSlot(7);
    // A string has no truth view, so it does not count as true and comes back unchanged instead of
    // being converted to a Boolean.
    CV result = CV::ShortCircuitAnd(left, CV::Numeric(1));
    EXPECT_EQ(result.Text(), "kept");
    EXPECT_EQ(result.Slot(), 7);
    CV truthy = CV::Numeric(4).WithSlot(9);
    // The right operand is uninitialized and has no truth view, so the result also shows that it
    // is not consulted once the left one is true.
    EXPECT_EQ(CV::ShortCircuitOr(truthy, CV()).Slot(), 9);
}

} // namespace
} // namespace kv::script

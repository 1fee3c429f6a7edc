/*
 * Checks how script constants turn into the typed arguments that the machine works with:
 * coordinates, colors, font weights, dimensions, delta numbers, enumerations and Bezier curves.
 * Most conversions take a ConstantValue and branch on its type, while the enumeration ones start
 * from a built-in constant. Input that does not fit ends in one of two ways, an exception or an
 * empty optional, and the tests fix which of them applies. Exception texts are compared in full,
 * so changing the wording of a message breaks a test.
 */
#include "script/primitives/CompositeBezier.h"
#include "script/primitives/ConstantValue.h"
#include "script/primitives/KvColor.h"
#include "script/primitives/KvCoordinate.h"
#include "script/primitives/KvDimension.h"
#include "script/primitives/KvEnumerations.h"
#include "script/primitives/KvFontWeight.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>

namespace kv::script {
namespace {

using CV = ConstantValue;
using C = BuiltInConstant;
using K = KvCoordinateKind;
using A = KvAlignment;

// Expected argument error: its full text as what() gives it.
struct Err {
    // Not owned; the rows point it at string literals, which live for the whole run.
    const char* what;
};

// Turns a throwing call into a string that can be compared with EXPECT_EQ. It catches every
// std::exception, so the text says nothing about the exception's type; where the type matters, a
// separate EXPECT_THROW is needed.
template <typename F>
std::string ErrorText(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // Copied into the returned string before the exception object, which owns the text, is
        // destroyed.
        return e.what();
    }
    // Stands for a call that did not throw. It differs from the expected messages, so the
    // comparison fails with a readable reason.
    return "(no error)";
}

// Numbers become plain values and position constants become an alignment with an anchor. Strings
// are refused even when they spell a constant, so "Center" as text is an error while the constant
// Center is not.
TEST(KvCoordinateTest, FromValues) {
    struct Row {
        CV value;
        std::variant<KvCoordinate, Err> expected;
    };
    // The In, On and Out forms run 0, 0.5, 1 for Left and Top but 1, 0.5, 0 for Right and Bottom,
    // because the anchor is mirrored on the far edges. A bare side name equals its Out form: Left
    // gives 1 like OutLeft, Right gives 0 like OutRight. Center and Middle give the same result.
    // Up is a constant but no position, so it gets a different message from values of an
    // unsupported type.
    const Row rows[] = {
        {CV::Numeric(12.5f), KvCoordinate::FromValue(12.5f, false)},
        {CV::DeltaNumeric(-3), KvCoordinate::FromValue(-3, true)},
        {CV::BuiltInConstant(C::Center), KvCoordinate::FromAlignment(A::Center, 0.5f)},
        {CV::BuiltInConstant(C::Middle), KvCoordinate::FromAlignment(A::Center, 0.5f)},
        {CV::BuiltInConstant(C::InLeft), KvCoordinate::FromAlignment(A::Left, 0.0f)},
        {CV::BuiltInConstant(C::OnLeft), KvCoordinate::FromAlignment(A::Left, 0.5f)},
        {CV::BuiltInConstant(C::OutLeft), KvCoordinate::FromAlignment(A::Left, 1.0f)},
        {CV::BuiltInConstant(C::Left), KvCoordinate::FromAlignment(A::Left, 1.0f)},
        {CV::BuiltInConstant(C::InTop), KvCoordinate::FromAlignment(A::Top, 0.0f)},
        {CV::BuiltInConstant(C::OnTop), KvCoordinate::FromAlignment(A::Top, 0.5f)},
        {CV::BuiltInConstant(C::OutTop), KvCoordinate::FromAlignment(A::Top, 1.0f)},
        {CV::BuiltInConstant(C::Top), KvCoordinate::FromAlignment(A::Top, 1.0f)},
        {CV::BuiltInConstant(C::InRight), KvCoordinate::FromAlignment(A::Right, 1.0f)},
        {CV::BuiltInConstant(C::OnRight), KvCoordinate::FromAlignment(A::Right, 0.5f)},
        {CV::BuiltInConstant(C::OutRight), KvCoordinate::FromAlignment(A::Right, 0.0f)},
        {CV::BuiltInConstant(C::Right), KvCoordinate::FromAlignment(A::Right, 0.0f)},
        {CV::BuiltInConstant(C::InBottom), KvCoordinate::FromAlignment(A::Bottom, 1.0f)},
        {CV::BuiltInConstant(C::OnBottom), KvCoordinate::FromAlignment(A::Bottom, 0.5f)},
        {CV::BuiltInConstant(C::OutBottom), KvCoordinate::FromAlignment(A::Bottom, 0.0f)},
        {CV::BuiltInConstant(C::Bottom), KvCoordinate::FromAlignment(A::Bottom, 0.0f)},
        {CV::BuiltInConstant(C::Inherit), KvCoordinate::Inherit()},
        {CV::BuiltInConstant(C::Up), Err{"Unexpected value. (Parameter 'constant')"}},
        {CV::String("Center"), Err{"Cannot create a valid KvCoordinatefrom the provided ConstantValue."}},
        {CV::Boolean(true), Err{"Cannot create a valid KvCoordinatefrom the provided ConstantValue."}},
        {CV::Null(), Err{"Cannot create a valid KvCoordinatefrom the provided ConstantValue."}},
    };
    for (const auto& r : rows) {
        // Names the row in a failure, since every row shares the same expectation lines.
        SCOPED_TRACE(r.value.ToString());
        if (const auto* err = std::get_if<Err>(&r.expected)) {
            EXPECT_EQ(ErrorText([&] { (void)KvCoordinate::FromConstantValue(r.value); }), err->what);
            // The conversion runs a second time to check the exception type, which ErrorText
            // cannot tell.
            EXPECT_THROW((void)KvCoordinate::FromConstantValue(r.value), ArgumentException);
            continue;
        }
        KvCoordinate got = KvCoordinate::FromConstantValue(r.value);
        const auto& want = std::get<KvCoordinate>(r.expected);
        EXPECT_EQ(got, want) << got.ToString();
        // The fields are compared one by one as well, so the test does not depend on operator==
        // looking at all of them, and a failure shows which field differs.
        EXPECT_EQ(got.Kind(), want.Kind());
        EXPECT_EQ(got.Anchor(), want.Anchor());
        EXPECT_EQ(got.Value(), want.Value());
        EXPECT_EQ(got.Alignment(), want.Alignment());
        EXPECT_EQ(got.IsRelative(), want.IsRelative());
    }
}

TEST(KvCoordinateTest, FieldsAndEquality) {
    KvCoordinate rel = KvCoordinate::FromValue(4, true);
    EXPECT_EQ(rel.Kind(), K::Value);
    EXPECT_TRUE(rel.IsRelative());
    EXPECT_EQ(rel.Anchor(), 0.0f);
    // The relative flag takes part in equality: an offset of 4 is not the position 4.
    EXPECT_NE(rel, KvCoordinate::FromValue(4, false));
    EXPECT_EQ(KvCoordinate::FromValue(0.0f, false), KvCoordinate::FromValue(-0.0f, false));
    // The two zeros compare equal as floats but differ in their sign bit, so a hash taken straight
    // from the bits would give equal coordinates different hashes.
    EXPECT_EQ(KvCoordinate::FromValue(0.0f, false).GetHashCode(), KvCoordinate::FromValue(-0.0f, false).GetHashCode());
    // Same side, different anchor: the anchor takes part in equality too.
    EXPECT_NE(KvCoordinate::FromAlignment(A::Left, 1.0f), KvCoordinate::FromAlignment(A::Left, 0.0f));
    EXPECT_EQ(KvCoordinate::Inherit().Kind(), K::Inherit);
    // Inherit carries no number, and its raw bits are fixed at zero.
    EXPECT_EQ(KvCoordinate::Inherit().RawValueBits(), 0u);
}

// String rules in the table: one leading # is optional, blanks are accepted after it but not
// before it, and the rest is read as a hex number. Short input is not expanded, so "#ff" is
// 0x0000FF, pure blue. Eight digits fit and lose their top byte; nine are refused. Text that is
// not hex is tried as a constant name in any case, but not after a #, so "red" works and "#red"
// fails.
TEST(KvColorTest, FromValues) {
    struct Row {
        CV value;
        std::variant<KvColor, Err> expected;
    };
    // NaN has no integer value, so its row fixes the result as black.
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    // Numbers are cut to an integer and the low 24 bits are taken as red, green, blue. 16711680 is
    // 0xFF0000, so red; 255.9 becomes 255, so blue; -1 has all bits set, so white; -256 ends in
    // 0xFFFF00, so yellow. 16777216 + 65536 is 0x1010000, whose low 24 bits leave red at 1. Twice
    // 4294967296 has no low bits set and gives black.
    const Row rows[] = {
        {CV::Numeric(16711680), KvColor{255, 0, 0}},
        {CV::Numeric(255.9f), KvColor{0, 0, 255}},
        {CV::Numeric(-1), KvColor{255, 255, 255}},
        {CV::Numeric(-256), KvColor{255, 255, 0}},
        {CV::Numeric(16777216.0f + 65536.0f), KvColor{1, 0, 0}},
        {CV::Numeric(4294967296.0f * 2), KvColor{0, 0, 0}},
        {CV::Numeric(NaN), KvColor{0, 0, 0}},
        {CV::String("#00FF00"), KvColor{0, 255, 0}},
        {CV::String("00ff00"), KvColor{0, 255, 0}},
        {CV::String("#ff"), KvColor{0, 0, 255}},
        {CV::String("# 123456\t"), KvColor{0x12, 0x34, 0x56}},
        {CV::String("FFFFFFFF"), KvColor{255, 255, 255}},
        {CV::String("red"), KvColor{255, 0, 0}},
        {CV::String("WHITED"), KvColor{255, 255, 255}},
        {CV::String("gray"), KvColor{128, 128, 128}},
        {CV::String("#red"), Err{"Unexpected value. (Parameter '#red')"}},
        {CV::String(" #FF0000"), Err{"Unexpected value. (Parameter ' #FF0000')"}},
        {CV::String("100000000"), Err{"Unexpected value. (Parameter '100000000')"}},
        {CV::String("0xFF"), Err{"Unexpected value. (Parameter '0xFF')"}},
        {CV::String(""), Err{"Unexpected value."}},
        {CV::String("center"), Err{"Unexpected value. (Parameter 'constant')"}},
        {CV::BuiltInConstant(C::Black), KvColor{0, 0, 0}},
        {CV::BuiltInConstant(C::White), KvColor{255, 255, 255}},
        {CV::BuiltInConstant(C::Green), KvColor{0, 128, 0}},
        {CV::BuiltInConstant(C::Blue), KvColor{0, 0, 255}},
        {CV::BuiltInConstant(C::Left), Err{"Unexpected value. (Parameter 'constant')"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value.ToString());
        if (const auto* err = std::get_if<Err>(&r.expected)) {
            // A string or constant that names no color throws, although the method returns an
            // optional. "center" parses as a constant and then fails as a color, hence its
            // different message.
            EXPECT_EQ(ErrorText([&] { (void)KvColor::TryFromConstantValue(r.value); }), err->what);
            continue;
        }
        auto got = KvColor::TryFromConstantValue(r.value);
        // Guards the dereference below.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->ToRgb(), std::get<KvColor>(r.expected).ToRgb());
    }
    // Types that can never hold a color give an empty optional instead of an exception, so a
    // caller has to handle both outcomes.
    EXPECT_FALSE(KvColor::TryFromConstantValue(CV::Boolean(true)));
    EXPECT_FALSE(KvColor::TryFromConstantValue(CV::DeltaNumeric(1)));
    EXPECT_FALSE(KvColor::TryFromConstantValue(CV::Null()));
}

// The first field tells a numeric weight (true) from a named one (false); the second holds the
// number or the value of the named weight.
TEST(KvFontWeightTest, FromValues) {
    EXPECT_EQ(KvFontWeight::FromConstantValue(CV::Numeric(700)), (KvFontWeight{true, 700}));
    // The fraction is dropped, not rounded: 399.9 gives 399.
    EXPECT_EQ(KvFontWeight::FromConstantValue(CV::Numeric(399.9f)), (KvFontWeight{true, 399}));
    // A plain cast of NaN to int is undefined in C++, so the result 0 has to come from a
    // deliberate conversion.
    EXPECT_EQ(KvFontWeight::FromConstantValue(CV::Numeric(std::numeric_limits<float>::quiet_NaN())),
              (KvFontWeight{true, 0}));
    // The constant and the weight it selects have different names here: Heavy selects Bold.
    EXPECT_EQ(KvFontWeight::FromConstantValue(CV::BuiltInConstant(C::Heavy)).Standard(), StandardFontWeight::Bold);
    EXPECT_EQ(KvFontWeight::FromConstantValue(CV::BuiltInConstant(C::Medium)),
              (KvFontWeight{false, static_cast<int>(StandardFontWeight::Medium)}));
    EXPECT_EQ(KvFontWeight::FromConstantValue(CV::BuiltInConstant(C::Normal)).Standard(), StandardFontWeight::Normal);
    // A constant that is no weight and a value of an unsupported type fail with different
    // messages, the first naming StandardFontWeight, the second KvFontWeight.
    EXPECT_EQ(ErrorText([] { (void)KvFontWeight::FromConstantValue(CV::BuiltInConstant(C::Center)); }),
              "Unexpected value of type StandardFontWeight.");
    // Unlike a color, a weight is not looked up by name from a string.
    EXPECT_EQ(ErrorText([] { (void)KvFontWeight::FromConstantValue(CV::String("Heavy")); }),
              "Unexpected value of type KvFontWeight.");
    EXPECT_THROW((void)KvFontWeight::FromConstantValue(CV::Boolean(true)), InvalidOperationException);
}

// Auto is the constant that needs no number, so its value stays empty. Another constant throws,
// while an unsupported type such as a string gives an empty optional.
TEST(KvDimensionTest, FromValues) {
    EXPECT_EQ(KvDimension::TryFromConstantValue(CV::Numeric(320)), (KvDimension{KvDimensionVariant::Value, 320.0f}));
    EXPECT_EQ(KvDimension::TryFromConstantValue(CV::BuiltInConstant(C::Auto)),
              (KvDimension{KvDimensionVariant::Auto, std::nullopt}));
    EXPECT_EQ(ErrorText([] { (void)KvDimension::TryFromConstantValue(CV::BuiltInConstant(C::Center)); }),
              "Unexpected value. (Parameter 'constant')");
    EXPECT_FALSE(KvDimension::TryFromConstantValue(CV::String("Auto")));
    // The flag records whether the script wrote a delta: 90 is absolute, @-45 is relative.
    EXPECT_EQ(KvDeltaNumber::TryFromConstantValue(CV::Numeric(90)), (KvDeltaNumber{90, false}));
    EXPECT_EQ(KvDeltaNumber::TryFromConstantValue(CV::DeltaNumeric(-45)), (KvDeltaNumber{-45, true}));
    EXPECT_FALSE(KvDeltaNumber::TryFromConstantValue(CV::Boolean(false)));
}

// Each conversion accepts its own subset of the constants. Outside that subset they throw, apart
// from the entity action, which falls back to Other.
TEST(KvEnumerationsTest, Conversions) {
    // _None is the constant for no easing; None, a different code, is refused a few lines below.
    EXPECT_EQ(ToKvEaseFunction(C::_None), KvEaseFunction::None);
    EXPECT_EQ(ToKvEaseFunction(C::Axl1), KvEaseFunction::Axl1);
    EXPECT_EQ(ToKvEaseFunction(C::Dxl1), KvEaseFunction::Dxl1);
    EXPECT_EQ(ToKvEaseFunction(C::AxlAuto), KvEaseFunction::AxlAuto);
    EXPECT_EQ(ToKvEaseFunction(C::DxlAxl), KvEaseFunction::DxlAxl);
    EXPECT_EQ(ErrorText([] { ToKvEaseFunction(C::None); }), "Unexpected value. (Parameter 'val')");
    EXPECT_EQ(ErrorText([] { ToKvEaseFunction(C::Lock); }), "Unexpected value. (Parameter 'val')");

    EXPECT_EQ(ToKvAudioKind(C::BGM), KvAudioKind::BackgroundMusic);
    EXPECT_EQ(ToKvAudioKind(C::SE), KvAudioKind::SoundEffect);
    EXPECT_EQ(ToKvAudioKind(C::Voice), KvAudioKind::Voice);
    EXPECT_EQ(ErrorText([] { ToKvAudioKind(C::Video); }), "Unexpected value. (Parameter 'val')");

    struct ActionRow {
        C constant;
        KvEntityAction action;
    };
    // The last three rows check the fallback. NoLog has the code right after PushText, so it also
    // guards the upper end of the accepted run from Lock to PushText.
    const ActionRow actions[] = {
        {C::Lock, KvEntityAction::Lock},         {C::Unlock, KvEntityAction::Unlock},
        {C::Disused, KvEntityAction::Disused},   {C::Erase, KvEntityAction::Erase},
        {C::Enter, KvEntityAction::Enter},       {C::Start, KvEntityAction::Start},
        {C::Stop, KvEntityAction::Stop},         {C::Pause, KvEntityAction::Pause},
        {C::Resume, KvEntityAction::Resume},     {C::AddRender, KvEntityAction::AddRender},
        {C::SubRender, KvEntityAction::SubRender}, {C::MulRender, KvEntityAction::MulRender},
        {C::Smoothing, KvEntityAction::Smoothing}, {C::Play, KvEntityAction::Play},
        {C::PushText, KvEntityAction::PushText}, {C::NoLog, KvEntityAction::Other},
        {C::Center, KvEntityAction::Other},      {C::LastSpeaker, KvEntityAction::Other},
    };
    for (const auto& r : actions) EXPECT_EQ(ToKvEntityAction(r.constant), r.action) << BuiltInConstantName(r.constant);

    // LightDown is accepted and gives Unspecified instead of an error.
    EXPECT_EQ(ToKvOutlineOffset(C::LightDown), KvOutlineOffset::Unspecified);
    EXPECT_EQ(ToKvOutlineOffset(C::Up), KvOutlineOffset::Top);
    EXPECT_EQ(ToKvOutlineOffset(C::Down), KvOutlineOffset::Bottom);
    EXPECT_EQ(ToKvOutlineOffset(C::LeftUp), KvOutlineOffset::TopLeft);
    EXPECT_EQ(ToKvOutlineOffset(C::RightDown), KvOutlineOffset::BottomRight);
    // Around is what selects the Center offset; the constant Center itself is refused on the next
    // line.
    EXPECT_EQ(ToKvOutlineOffset(C::Around), KvOutlineOffset::Center);
    EXPECT_EQ(ErrorText([] { ToKvOutlineOffset(C::Center); }), "Unexpected value of type KvOutlineOffset.");

    EXPECT_EQ(ToKvFocusDirection(C::Up), KvFocusDirection::Up);
    EXPECT_EQ(ToKvFocusDirection(C::Right), KvFocusDirection::Right);
    // Diagonals are valid for outlines but not for focus movement.
    EXPECT_EQ(ErrorText([] { ToKvFocusDirection(C::LeftUp); }), "Unexpected value of type KvFocusDirection.");

    EXPECT_EQ(ToKvScrollDirection(C::Horizon), KvScrollDirection::Horizontal);
    EXPECT_EQ(ToKvScrollDirection(C::Vertical), KvScrollDirection::Vertical);
    EXPECT_EQ(ErrorText([] { ToKvScrollDirection(C::Left); }), "Unexpected value of type KvScrollDirection.");
}

// Curves are compared by content, so two built separately from the same points are equal and hash
// alike. Points and segments follow the same rule.
TEST(CompositeBezierTest, ValueSemanticsAndText) {
    BezierControlPoint p{KvCoordinate::FromValue(1, false), KvCoordinate::FromValue(2, true)};
    // The second point uses an alignment and an inherited coordinate, so that the segments mix all
    // kinds of coordinate.
    BezierControlPoint q{KvCoordinate::FromConstant(C::Center), KvCoordinate::Inherit()};
    CubicBezierSegment s{p, q, p, q};
    CompositeBezier a({s, s});
    CompositeBezier b({s, s});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    // A curve that is merely a prefix of another is not equal to it.
    EXPECT_NE(a, CompositeBezier({s}));
    // The same four points with the last two swapped: order counts.
    EXPECT_NE(s, (CubicBezierSegment{p, q, q, p}));
    // The expected text is put together from the members' own ToString, so this fixes the wrapping
    // format and leaves the coordinate format to its own type.
    EXPECT_EQ(p.ToString(), "BezierControlPoint { X = " + p.X.ToString() + ", Y = " + p.Y.ToString() + " }");
    EXPECT_EQ(s.ToString(), "CubicBezierSegment { P0 = " + p.ToString() + ", P1 = " + q.ToString() +
                                ", P2 = " + p.ToString() + ", P3 = " + q.ToString() + " }");
    // Stops the test before index 1 is read from a shorter list.
    ASSERT_EQ(a.Segments().size(), 2u);
    EXPECT_EQ(a.Segments()[1].P1, q);
}

} // namespace
} // namespace kv::script

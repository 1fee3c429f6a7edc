/*
 * Checks how built-in calls are turned from script values into typed C++ calls. Tables of rows
 * feed argument lists to BuiltInFunctionDispatcher::Invoke with a RecordingBuiltIns behind it,
 * which keeps a slot call as one line of text, so a row pins the chosen slot, the converted
 * arguments and the returned value at once. Further tests follow outputs that go back through
 * variable slots into the globals and flags vectors handed to the dispatcher. The last one puts a
 * plain BuiltInFunctions behind it to pin what happens when nothing is overridden.
 */
#include "RecordingBuiltIns.h"
#include "VmTestSupport.h"

#include "common/Errors.h"
#include "script/vm/BuiltInFunctionDispatcher.h"
#include "script/vm/KvxCallDispatchException.h"
#include "script/vm/KvxModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv::script {
namespace {

using test::RecordingBuiltIns;
using V = ConstantValue;
using BC = BuiltInConstant;

// Shorthand for the values that the rows pass. A number made this way carries no variable slot, so
// an out-parameter needs WithSlot on top.
V N(float f) { return V::Numeric(f); }
V S(std::string s) { return V::String(std::move(s)); }
V C(BC c) { return V::BuiltInConstant(c); }
V B(bool b) { return V::Boolean(b); }
// A delta is recorded with a leading @, so D(5) appears as @5 and stays apart from the plain
// number 5.
V D(float f) { return V::DeltaNumeric(f); }
V Nul() { return V::Null(); }
// One segment with four equal control points is enough, since the recorded text is just curve1 and
// shows no coordinates.
V Curve() {
    const auto p = BezierControlPoint{KvCoordinate::FromValue(0, false), KvCoordinate::FromValue(1, false)};
    return V::BezierCurve(CompositeBezier({CubicBezierSegment{p, p, p, p}}));
}

// A module whose subroutine "scene" has the dialogue blocks "intro" (at 0) and "outro" (at 1).
std::unique_ptr<KvxModule> DialogueModule() {
    test::TestModule image;
    KvxSubroutineImage sub;
    sub.Kind = SubroutineKind::Scene;
    sub.Name = "scene";
    sub.Blocks = {{"box", "intro"}, {"box", "outro"}};
    // Runs parallel to Blocks: entry i is the offset of block i. Both offsets fall on instruction
    // starts, PushNull at byte 0 and Return at byte 1.
    sub.BlockOffsets = {0, 1};
    sub.Code = {static_cast<std::uint8_t>(Opcode::PushNull), static_cast<std::uint8_t>(Opcode::Return)};
    image.Subroutines.push_back(sub);
    // The scene goes in first and so holds index 0, with main after it.
    image.Sub("main", std::move(test::Asm().Ret()));
    return KvxModule::Load("dlg", image.Bytes("dlg"));
}

// One call and its expected outcome as text. The number that opens Call marks the slot, not the
// function code: WaitKey gives 19 without arguments and 20 with a time.
struct Row {
    BuiltInFunction Code;
    std::vector<V> Args;
    const char* Call;   // what the recording implementation saw; "" when no slot is reached
    const char* Result; // the result's ToString, or "none"
};

// Invokes each row on fresh tables and a fresh recorder, then checks that the rows together cover
// the whole range of function codes. A newly added code therefore fails here until it gets a row.
TEST(BuiltInFunctionDispatcher, EveryCodeReachesItsSlotWithConvertedArguments) {
    using F = BuiltInFunction;
    // Text that holds a number is accepted where a time is due ("100" becomes 100ms), N(0) becomes
    // false for a flag, and both 0xFFFFFF and the constant Black become colours. In Fade, Zoom and
    // DrawTransition a delay of 1 or true means the whole duration, so N(1) after a duration of 10
    // gives 10ms, while the N(2) in Move is a plain 2ms. Rows with an empty Call are answered by
    // the dispatcher alone, such as Integer, which cuts -3.7 to -3.
    const std::vector<Row> rows = {
        {F::Request, {S("a/*"), C(BC::Erase)}, "16: 'a/*' e3", "none"},
        {F::SetAlias, {S("a/b"), S("@x")}, "15: <a/b> <@x>", "none"},
        {F::Delete, {S("a/*")}, "17: 'a/*'", "none"},
        {F::CreateProcess, {S("p"), S("chapter")}, "14: <p> 'chapter'", "none"},
        {F::CreateName, {S("n")}, "13: <n>", "none"},
        {F::Wait, {N(250.5f)}, "18: 250.5ms", "none"},
        {F::WaitKey, {}, "19:", "none"},
        {F::WaitKey, {S("100")}, "20: 100ms", "none"},
        {F::LoadImage, {S("img"), S("bg.png")}, "21: <img> 'bg.png'", "none"},
        {F::LoadColor, {S("c"), N(2), N(3), S("#00FF00")}, "22: <c> 2 3 #00ff00", "none"},
        {F::CreateColor, {S("c"), N(5), C(BC::Center), D(4), N(10), N(20), C(BC::Red)},
         "23: <c> 5 align4/0.5 @4 10 20 #ff0000", "none"},
        {F::CreateTexture, {S("t"), N(1), N(0), C(BC::Left), C(BC::SCREEN)}, "24: <t> 1 0 align0/1 'SCREEN'", "none"},
        {F::CreateClipTexture, {S("t"), N(1), N(2), N(3), N(4), N(5), N(6), N(7), S("s.png")},
         "25: <t> 1 2 3 4 5 6 7 's.png'", "none"},
        {F::CreateMask, {S("m"), N(1), N(0), N(0), S("m.png"), B(true)}, "26: <m> 1 0 0 'm.png' true", "none"},
        {F::CreateWindow, {S("w"), N(1), N(0), N(0), N(8), N(9), N(0)}, "27: <w> 1 0 0 8 9 false", "none"},
        {F::CreateChoice, {S("ch")}, "51: <ch>", "none"},
        {F::CreateText, {S("tx"), N(1), N(0), N(0), C(BC::Auto), N(30), S("hi")}, "28: <tx> 1 0 0 auto 30 'hi'", "none"},
        {F::LoadFont, {S("f")}, "", "none"},
        {F::LoadText, {S("scene"), S("box"), S("outro"), N(1), N(2), N(3), N(4)},
         "30: token(box,outro,dlg,0,1) 1 2 3 4", "none"},
        {F::SetFont, {S("q"), N(24), N(0xFFFFFF), C(BC::Black), C(BC::Heavy), C(BC::LeftUp)},
         "29: 'q' 24 #ffffff #000000 std2 e4", "none"},
        {F::WaitText, {S("q"), N(40)}, "31: 'q' 40ms", "none"},
        {F::CreateCube, {S("cube"), N(2), S("1"), S("2"), S("3"), S("4"), S("5"), S("6")}, "35: <cube> 2 1|2|3|4|5|6", "none"},
        {F::SetFov, {N(1)}, "", "none"},
        {F::CreateMovie, {S("mv"), N(1), N(0), N(0), B(true), N(0), S("a.mp4")}, "36: <mv> 1 0 0 true false 'a.mp4'", "none"},
        {F::WaitPlay, {S("mv")}, "37: <mv>", "none"},
        {F::Fade, {S("q"), N(500), N(800), N(1), C(BC::Axl2)}, "42: 'q' 500ms 800/1000 e2 500ms", "none"},
        {F::Move, {S("q"), N(100), D(5), C(BC::Top), C(BC::Dxl1), N(2)}, "43: 'q' 100ms @5 align1/1 e4 2ms", "none"},
        {F::Zoom, {S("q"), N(100), N(150), N(50), Nul(), B(true)}, "44: 'q' 100ms 150 50 e0 100ms", "none"},
        {F::Rotate, {S("q"), N(10), N(1), D(2), N(3), C(BC::_None), N(0)}, "45: 'q' 10ms 1 @2 3 e0 0ms", "none"},
        {F::MoveCube, {N(1)}, "", "none"},
        {F::BezierMove, {S("q"), N(10), Curve(), C(BC::Axl1), B(true)}, "46: 'q' 10ms curve1 e1 true", "none"},
        {F::DrawTransition, {S("q"), N(10), N(1), N(2), N(3), Nul(), S("mask.png"), N(1)},
         "47: 'q' 10ms 1 2 3 e0 'mask.png' 10ms", "none"},
        {F::WaitMove, {S("q")}, "50: 'q'", "none"},
        {F::WaitAction, {S("q"), N(0)}, "49: 'q' none", "none"},
        {F::Shake, {S("q"), N(10), N(1), N(2), N(3), N(4), N(5), Nul(), N(7)}, "48: 'q' 10ms 1 2 3 4 5 e0 7ms", "none"},
        {F::SetBlur, {N(1)}, "", "none"},
        {F::CreateEffect, {S("e"), N(1), N(0), N(0), N(2), N(3), S("x")}, "34: <e> 1 0 0 2 3 'x'", "none"},
        {F::SetTone, {S("q"), C(BC::Monochrome)}, "33: 'q'", "none"},
        {F::SetShade, {S("q"), C(BC::Black)}, "32: 'q' e28", "none"},
        {F::Draw, {}, "82:", "none"},
        {F::SetVertex, {N(1)}, "", "none"},
        {F::CreateSound, {S("s"), C(BC::SE), S("a.ogg")}, "38: <s> e1 'a.ogg'", "none"},
        {F::SetVolume, {S("q"), N(10), N(900)}, "41: 'q' 10ms 900", "none"},
        {F::SetLoop, {S("q"), B(true)}, "39: 'q' true", "none"},
        {F::SetLoopPoint, {S("s"), N(1), N(2)}, "40: <s> 1ms 2ms", "none"},
        {F::DurationTime, {S("s")}, "9: <s>", "9"},
        {F::PassageTime, {S("s")}, "11: <s>", "11"},
        {F::RemainTime, {S("s/*")}, "10: 's/*'", "10"},
        {F::ImageHorizon, {S("i")}, "8: <i>", "8"},
        {F::ImageVertical, {S("i")}, "7: <i>", "7"},
        {F::Random, {N(10)}, "3: 10", "7"},
        {F::SoundAmplitude, {N(1), S("voice")}, "6: 'voice'", "6"},
        {F::Platform, {}, "4:", "100"},
        {F::ModuleFileName, {}, "5:", "\"m\""},
        {F::String, {S("%d-%s"), N(1), S("x")}, "12: '%d-%s' [1,\"x\"]", "\"fmt\""},
        {F::Time, {}, "74:", "74"},
        {F::Integer, {N(-3.7f)}, "", "-3"},
        {F::DateTime, {N(0).WithSlot(0), N(0).WithSlot(1), N(0).WithSlot(2), N(0).WithSlot(3), N(0).WithSlot(4),
                       N(0).WithSlot(5)},
         "76:", "none"},
        {F::CursorPosition, {N(0).WithSlot(0), N(0).WithSlot(1)}, "59:", "none"},
        {F::Position, {S("e"), N(0).WithSlot(0), N(0).WithSlot(1)}, "63: <e>", "none"},
        {F::SetNextFocus, {S("a"), S("b"), C(BC::Down)}, "52: <a> <b> e3", "none"},
        {F::MoveCursor, {N(3), N(4)}, "58: 3 4", "none"},
        {F::LoadFile, {S("x")}, "", "none"},
        {F::UnloadFile, {S("x")}, "", "none"},
        {F::Save, {N(3)}, "71: 3", "none"},
        {F::Load, {N(3)}, "72: 3", "none"},
        {F::ExistSave, {N(3)}, "69: 3", "true"},
        {F::ClearScore, {}, "", "none"},
        {F::Reset, {}, "81:", "none"},
        {F::DeleteSaveFile, {N(3)}, "73: 3", "none"},
        {F::MountSavedata, {N(0)}, "70: 0", "true"},
        {F::AvailableFile, {S("a.png")}, "75: 'a.png'", "true"},
        {F::Escape, {}, "", "none"},
        {F::CreateBacklog, {S("log"), N(9)}, "60: <log> 9", "none"},
        {F::SetBacklog, {S("text")}, "61: 'text'", "none"},
        {F::EnableBacklog, {}, "", "true"},
        {F::ClearBacklog, {}, "62:", "none"},
        {F::CreateScrollbar, {S("sb"), N(1), N(2), N(3), N(4), N(5), N(6), C(BC::Horizon), S("knob.png")},
         "54: <sb> 1 2 3 4 5 6 e1 'knob.png'", "none"},
        {F::SetScrollbar, {S("sb"), S("log")}, "55: <sb> <log>", "none"},
        {F::ScrollbarValue, {S("sb")}, "56: <sb>", "0.5"},
        {F::SetScrollSpeed, {N(1)}, "", "none"},
        {F::SetFrequency, {N(1)}, "", "none"},
        {F::SetPan, {N(1)}, "", "none"},
        {F::SetStream, {N(1)}, "", "none"},
        {F::Exit, {}, "57:", "none"},
        {F::XBOX360_LockVideo, {B(true)}, "", "none"},
        {F::XBOX360_Presence, {N(1)}, "", "none"},
        {F::XBOX360_AwardGameIcon, {}, "", "none"},
        {F::XBOX360_Achieved, {N(1)}, "", "none"},
        {F::XBOX360_IsAchieved, {N(1)}, "", "true"},
        {F::XBOX360_InitUser, {}, "", "none"},
        {F::XBOX360_IsSignin, {}, "77:", "false"},
        {F::XBOX360_CheckStorage, {}, "79:", "false"},
        {F::XBOX360_SelectStorage, {N(1)}, "", "true"},
        {F::XBOX360_ExistContent, {}, "78:", "true"},
        {F::XBOX360_StorageSize, {}, "", "2147483648"},
        {F::XBOX360_UserIndex, {}, "", "0"},
        {F::XBOX360_PadTrigger, {N(1)}, "80: 2", "0.25"},
        {F::XBOX360_CurrentStorage, {}, "", "0"},
        {F::log, {S("x")}, "", "none"},
        {F::assert, {N(1)}, "67: true", "none"},
        {F::assert_eq, {N(1), B(true)}, "67: true", "none"},
        {F::fail, {}, "", "none"},
        {F::fail_msg, {S("m")}, "", "none"},
    };
    // Indexed by function code, so it needs an entry for each code below the count.
    std::vector<bool> seen(BuiltInFunctionCodeCount);
    // Loaded once and shared by the rows. LoadText finds its block in it, so the names scene, box
    // and outro in that row must match the module.
    const auto module = DialogueModule();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(BuiltInFunctionName(row.Code)));
        seen[static_cast<std::size_t>(row.Code)] = true;
        // Ten entries cover slots 0 to 5, which the rows with out-parameters write. New vectors
        // keep those writes away from later rows.
        std::vector<V> globals(10), flags(10);
        BuiltInFunctionDispatcher dispatcher(globals, flags);
        RecordingBuiltIns impl;
        const auto result = dispatcher.Invoke(impl, row.Code, row.Args, module.get());
        // An empty Call means that no slot may be reached, so its first character decides which
        // check applies.
        if (*row.Call) {
            // Has to end the test on a mismatch, because the next line reads element 0, which does
            // not exist when nothing was recorded.
            ASSERT_EQ(impl.Calls.size(), 1u);
            EXPECT_EQ(impl.Calls[0], row.Call);
        } else {
            EXPECT_TRUE(impl.Calls.empty());
        }
        // The word none stands for a call without a value. A text value prints in quotes, as in
        // "m", so it cannot be mistaken for it.
        EXPECT_EQ(result ? result->ToString() : std::string("none"), row.Result);
        // BuiltInReturnsValue and the dispatcher state the same fact in two places; this ties them
        // together for each code.
        EXPECT_EQ(result.has_value(), BuiltInReturnsValue(static_cast<std::uint8_t>(row.Code)));
    }
    // Finds codes that have no row, which the loop above would pass over without a failure.
    for (int code = 0; code < BuiltInFunctionCodeCount; ++code) EXPECT_TRUE(seen[code]) << "no row for code " << code;
}

// Covers argument lists whose length or values change the meaning of a call. Several rows share a
// function, and full coverage of the codes is not asked for here.
TEST(BuiltInFunctionDispatcher, ParticularArgumentShapes) {
    using F = BuiltInFunction;
    // Fade with 200, 500, 7 and Dxl3 reads as 200ms, opacity 500 of 1000 and a delay of 7ms. With
    // Dxl3 before a final 1, that 1 is the delay and stands for the full 200ms. WaitAction keeps
    // 30 as 30ms but turns -5 into none, the same as a missing time. Trigger numbers are handed on
    // one higher, so 0 is recorded as 1. SetBacklog ignores surplus arguments, even an
    // uninitialized value or a curve.
    const std::vector<Row> rows = {
        // Fade: three arguments make the second the opacity; a constant last puts the delay first.
        {F::Fade, {S("q"), N(300), N(9)}, "42: 'q' 0ms 300/1000 e0 0ms", "none"},
        {F::Fade, {S("q"), N(200), N(500), B(true)}, "42: 'q' 200ms 500/1000 e0 200ms", "none"},
        {F::Fade, {S("q"), N(200), N(500), N(7), C(BC::Dxl3)}, "42: 'q' 200ms 500/1000 e6 7ms", "none"},
        {F::Fade, {S("q"), N(200), N(500), C(BC::Dxl3), N(1)}, "42: 'q' 200ms 500/1000 e6 200ms", "none"},
        {F::WaitAction, {S("q"), N(30)}, "49: 'q' 30ms", "none"},
        {F::WaitAction, {S("q"), N(-5)}, "49: 'q' none", "none"},
        {F::WaitAction, {S("q")}, "49: 'q' none", "none"},
        // Only the real triggers are handed on; any other answers 0.
        {F::XBOX360_PadTrigger, {N(0)}, "80: 1", "0.25"},
        {F::XBOX360_PadTrigger, {N(2)}, "", "0"},
        {F::XBOX360_PadTrigger, {N(-1)}, "", "0"},
        // A random range without numbers in it answers 0.
        {F::Random, {N(1)}, "", "0"},
        {F::Random, {N(-4)}, "", "0"},
        {F::SetBacklog, {S("one")}, "61: 'one'", "none"},
        {F::SetBacklog, {S("one"), V(), Curve()}, "61: 'one'", "none"},
        {F::assert_eq, {S("a"), S("A")}, "67: false", "none"},
    };
    for (const auto& row : rows) {
        // The argument count tells apart rows that use the same function.
        SCOPED_TRACE(std::string(BuiltInFunctionName(row.Code)) + " with " + std::to_string(row.Args.size()));
        std::vector<V> globals(10), flags(10);
        BuiltInFunctionDispatcher dispatcher(globals, flags);
        RecordingBuiltIns impl;
        // No module is passed, so a row that has to look up a dialogue block, like LoadText, does
        // not belong in this table.
        const auto result = dispatcher.Invoke(impl, row.Code, row.Args);
        if (*row.Call) {
            ASSERT_EQ(impl.Calls.size(), 1u);
            EXPECT_EQ(impl.Calls[0], row.Call);
        } else {
            EXPECT_TRUE(impl.Calls.empty());
        }
        EXPECT_EQ(result ? result->ToString() : std::string("none"), row.Result);
    }
}

// An output goes to the slot that the argument carries. The recorder answers with fixed numbers,
// 11 and 12 for the cursor and 21 and 22 for the position, so a stored entry shows which output
// landed there.
TEST(BuiltInFunctionDispatcher, OutParametersWriteTheTableTheirSlotNames) {
    std::vector<V> globals(10), flags(10);
    BuiltInFunctionDispatcher dispatcher(globals, flags);
    RecordingBuiltIns impl;
    // Encode combines the table kind and the index in one slot number. The 0 it is attached to
    // plays no part in where the output goes.
    const auto g = [](std::uint16_t i) { return N(0).WithSlot(VariableSlot::Encode(GlobalTableKind::Globals, i)); };
    const auto f = [](std::uint16_t i) { return N(0).WithSlot(VariableSlot::Encode(GlobalTableKind::Flags, i)); };

    dispatcher.Invoke(impl, BuiltInFunction::CursorPosition, std::vector<V>{f(2), f(3)});
    EXPECT_EQ(flags[2].ToString(), "11");
    EXPECT_EQ(flags[3].ToString(), "12");
    // The same indices in the other table must stay untouched. A dispatcher that looked at the
    // index and not at the table kind would fill these.
    EXPECT_EQ(globals[2].Type(), BuiltInType::Uninitialized);
    EXPECT_EQ(globals[3].Type(), BuiltInType::Uninitialized);

    // One call may mix tables, since the slot is decoded for each argument on its own.
    dispatcher.Invoke(impl, BuiltInFunction::Position, std::vector<V>{S("e"), g(4), f(4)});
    EXPECT_EQ(globals[4].ToString(), "21");
    EXPECT_EQ(flags[4].ToString(), "22");

    // The outputs are 2024, 5, 6, 7, 8 and 9 in argument order, so the globals join to 202456 and
    // the flags to 789. The last one goes to flag 5, which shows that the slots need not be
    // consecutive.
    dispatcher.Invoke(impl, BuiltInFunction::DateTime, std::vector<V>{g(0), g(1), g(2), f(0), f(1), f(5)});
    EXPECT_EQ(globals[0].ToString() + globals[1].ToString() + globals[2].ToString(), "202456");
    EXPECT_EQ(flags[0].ToString() + flags[1].ToString() + flags[5].ToString(), "789");

    // A slot past its table is refused, never written.
    EXPECT_THROW(dispatcher.Invoke(impl, BuiltInFunction::CursorPosition, std::vector<V>{f(10), f(0)}),
                 IndexOutOfRangeException);
    // Index 10 is the first one past a table of ten. Here it is the second argument and in the
    // other table, so the bounds check has to hold for both outputs and both tables.
    EXPECT_THROW(dispatcher.Invoke(impl, BuiltInFunction::CursorPosition, std::vector<V>{g(0), g(10)}),
                 IndexOutOfRangeException);
    // Caught by hand because the message is compared as well as the type. N(1) was never given a
    // slot, so there is no place to write the first output.
    try {
        dispatcher.Invoke(impl, BuiltInFunction::CursorPosition, std::vector<V>{N(1), g(0)});
        // Reached only when Invoke returns normally; it then ends the test with a failure.
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "ConstantValue doesn't contain slot information. TODO: better error handling");
    }
}

// With the base class itself as the implementation, these are the answers for slots that an engine
// leaves alone: fixed values for some, NotImplementedException for others.
TEST(BuiltInFunctionDispatcher, DefaultsOfTheBaseInterface) {
    std::vector<V> globals(10), flags(10);
    BuiltInFunctionDispatcher dispatcher(globals, flags);
    BuiltInFunctions defaults;
    // The result is an optional that many checks below dereference at once, so use it that way
    // only with functions that yield a value.
    auto call = [&](BuiltInFunction f, std::vector<V> args) { return dispatcher.Invoke(defaults, f, args); };
    EXPECT_EQ(call(BuiltInFunction::Platform, {})->ToString(), "100");
    // A range of 1 is answered with 0 before any slot is reached, as the table of argument shapes
    // shows. The range of 3 below does reach the default Random.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(call(BuiltInFunction::Random, {N(1)})->ToString(), "0");
    // The draws are random, so only membership is checked: whole numbers from 0 up to, but not
    // including, the range.
    for (int i = 0; i < 50; ++i) {
        const float r = call(BuiltInFunction::Random, {N(3)})->NumericValue();
        EXPECT_TRUE(r == 0 || r == 1 || r == 2) << r;
    }
    EXPECT_EQ(call(BuiltInFunction::ScrollbarValue, {S("s")})->ToString(), "0");
    EXPECT_EQ(call(BuiltInFunction::XBOX360_IsSignin, {})->ToString(), "true");
    EXPECT_EQ(call(BuiltInFunction::XBOX360_CheckStorage, {})->ToString(), "true");
    EXPECT_EQ(call(BuiltInFunction::XBOX360_ExistContent, {})->ToString(), "false");
    EXPECT_EQ(call(BuiltInFunction::XBOX360_PadTrigger, {N(0)})->ToString(), "0");
    EXPECT_EQ(call(BuiltInFunction::DurationTime, {S("e")})->ToString(), "0");
    EXPECT_EQ(call(BuiltInFunction::AvailableFile, {S("../x")})->ToString(), "false");

    // Bare slot numbers 0 and 1 name the first two globals. The arguments hold 5, so a 0 found
    // afterwards cannot be a copy of them.
    call(BuiltInFunction::CursorPosition, {N(5).WithSlot(0), N(5).WithSlot(1)});
    EXPECT_EQ(globals[0].ToString() + "," + globals[1].ToString(), "0,0");
    call(BuiltInFunction::Position, {S("e"), N(5).WithSlot(2), N(5).WithSlot(3)});
    EXPECT_EQ(globals[2].ToString() + "," + globals[3].ToString(), "0,0");
    call(BuiltInFunction::DateTime, {N(0).WithSlot(0), N(0).WithSlot(1), N(0).WithSlot(2), N(0).WithSlot(3),
                                     N(0).WithSlot(4), N(0).WithSlot(5)});
    // Read after the call, so the year may have turned in between, which the tolerance of 1 allows
    // for. The range check on the month holds in that case too.
    const auto now = KvDateTime::Now();
    EXPECT_NEAR(globals[0].NumericValue(), static_cast<float>(now.Year), 1.0f);
    EXPECT_GE(globals[1].NumericValue(), 1.0f);
    EXPECT_LE(globals[1].NumericValue(), 12.0f);

    // Two texts suit all of these: SoundAmplitude reads the second as its entity, and
    // ModuleFileName needs neither. DurationTime is not listed, because its default is 0.
    for (auto f : {BuiltInFunction::ModuleFileName, BuiltInFunction::SoundAmplitude, BuiltInFunction::ImageVertical,
                   BuiltInFunction::ImageHorizon, BuiltInFunction::RemainTime, BuiltInFunction::PassageTime,
                   BuiltInFunction::String}) {
        EXPECT_THROW(call(f, {S("a"), S("b")}), NotImplementedException) << BuiltInFunctionName(f);
    }
}

} // namespace
} // namespace kv::script

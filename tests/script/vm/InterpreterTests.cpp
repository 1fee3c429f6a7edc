/*
 * Runs small assembled programs through the virtual machine and checks the console lines, the
 * globals or the error text they leave. RunProgram wraps a body in a module, starts it on a
 * Machine and runs a few frames, and a table of rows uses it to cover instructions and their
 * failures. The other tests look at curves, the stack trace, the call depth limit and frames with
 * a bad start offset, mostly with modules of their own. Offsets in the expected messages follow
 * from instruction sizes, so a change in the encoding changes them too.
 */
#include "MachineFixture.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv::script {
namespace {

using test::Asm;
using test::Machine;
using test::TestModule;
using O = Opcode;
using BO = BinaryOperatorByte;
using F = BuiltInFunction;

// Runs one chapter "main" to its end (at most a few frames) and gives its console lines or its error text.
std::string RunProgram(const std::function<void(Asm&)>& body, std::vector<std::string> strings = {},
                       Machine* keep = nullptr) {
    // Serves callers that need only the text. A machine passed as keep outlives the run, so its
    // globals can be read afterwards.
    Machine local;
    Machine& m = keep ? *keep : local;
    Asm a;
    body(a);
    // Bodies leave out the Return, which is added here for all of them.
    a.Ret();
    TestModule image;
    image.Strings = std::move(strings);
    // main is subroutine 0 and fn is 1, the target of Call(1, 20) in the table. It leaves 9 in
    // SlotB as proof that it ran.
    image.Sub("main", std::move(a)).Sub("fn", std::move(Asm().Num(9).StoreG(test::SlotB).Ret()), SubroutineKind::Function);
    m.Locator.Add("main", image);
    m.Start();
    try {
        for (int i = 0; i < 4; ++i) m.Frame();
    } catch (const Exception& e) {
        // Lines printed before the failure stay in front, so a row that expects only the error
        // also shows that nothing was logged.
        return m.Output() + "error: " + e.what();
    }
    return m.Output();
}

// Prints and removes the top of the stack. Its argument is evaluated first, so Log(a.Num(1)) emits
// the push before the call.
Asm& Log(Asm& a) { return a.Builtin(F::log, 1); }

TEST(Interpreter, Instructions) {
    struct Row {
        const char* Name;
        std::function<void(Asm&)> Body;
        const char* Expected;
    };
    const std::vector<Row> rows = {
        {"push forms", [](Asm& a) {
             Log(a.Op(O::PushZero)); Log(a.Op(O::PushOne)); Log(a.Op(O::PushTrue)); Log(a.Op(O::PushFalse));
             Log(a.Op(O::PushNull)); Log(a.Op(O::PushEmptyString)); Log(a.Num(2.5f)); Log(a.Delta(-3)); Log(a.Str(0));
             Log(a.Const(BuiltInConstant::Center));
         }, "[VM]: 0\n[VM]: 1\n[VM]: true\n[VM]: false\n[VM]: null\n[VM]: \n[VM]: 2.5\n[VM]: @-3\n[VM]: hello\n[VM]: Center\n"},
        {"globals and flags start at 0 and keep what is stored", [](Asm& a) {
             Log(a.LoadG(test::SlotA)); a.Num(4).StoreG(test::SlotA); Log(a.LoadG(test::SlotA));
             // Flag 1 and global 1 are separate: storing hello in the flag leaves the global at 0.
             Log(a.LoadF(1)); a.Str(0).StoreF(1); Log(a.LoadF(1)); Log(a.LoadG(1));
         }, "[VM]: 0\n[VM]: 4\n[VM]: 0\n[VM]: hello\n[VM]: 0\n"},
        {"present process names the running subroutine", [](Asm& a) {
             // The system variables start at index 5 of the test globals, hence the sum.
             Log(a.LoadG(5 + static_cast<int>(SystemVariable::PresentProcess)));
         }, "[VM]: main\n"},
        {"increment, decrement, negate, not", [](Asm& a) {
             // True counts as 1 for Decrement and so ends at 0, whereas Negate refuses it, as an
             // error row below shows.
             Log(a.Num(1).Op(O::Increment)); Log(a.Op(O::PushTrue).Op(O::Decrement)); Log(a.Num(2).Op(O::Negate));
             Log(a.Op(O::PushZero).Op(O::Not));
         }, "[VM]: 2\n[VM]: 0\n[VM]: -2\n[VM]: true\n"},
        {"delta", [](Asm& a) {
             // The operand's text goes behind an @: true becomes @1, and null leaves the bare
             // sign.
             Log(a.Num(5).Op(O::Delta)); Log(a.Str(1).Op(O::Delta)); Log(a.Op(O::PushTrue).Op(O::Delta));
             Log(a.Op(O::PushNull).Op(O::Delta));
         }, "[VM]: @5\n[VM]: @x\n[VM]: @1\n[VM]: @\n"},
        {"binary operators take the left operand from the top", [](Asm& a) {
             // The value pushed last is the left operand, so these are 7 % -3 = 1 and 10 - 2 = 8.
             // Pushing in reading order would swap the sides.
             Log(a.Num(-3).Num(7).Bin(BO::Remainder)); Log(a.Num(2).Num(10).Bin(BO::Subtract));
             Log(a.Num(2).Num(1).Bin(BO::LessThan)); Log(a.Str(1).Num(1).Bin(BO::Add));
             Log(a.Num(1).Num(4).Bin(BO::Divide)); Log(a.Num(3).Num(3).Bin(BO::GreaterThanOrEqual));
         }, "[VM]: 1\n[VM]: 8\n[VM]: true\n[VM]: 1x\n[VM]: 4\n[VM]: true\n"},
        {"and and or decide by the left operand", [](Asm& a) {
             // False on the left settles And, although the x on the right has no truth value. Or
             // hands back the left operand itself, 3 and not true.
             Log(a.Str(1).Op(O::PushFalse).Bin(BO::And)); Log(a.Str(1).Num(3).Bin(BO::Or));
             Log(a.Op(O::PushTrue).Op(O::PushTrue).Bin(BO::And));
         }, "[VM]: false\n[VM]: 3\n[VM]: true\n"},
        {"equality", [](Asm& a) {
             Log(a.Op(O::PushTrue).Num(1).Op(O::Equal)); Log(a.Str(0).Str(1).Op(O::NotEqual));
             // Two deltas of the same amount do not compare equal.
             Log(a.Delta(3).Delta(3).Op(O::Equal));
         }, "[VM]: true\n[VM]: true\n[VM]: false\n"},
        {"jumps count from their own byte", [](Asm& a) {
             // The jump is three bytes long, so a distance of 3 from its own first byte lands on
             // the very next instruction.
             a.Op(O::Jump).U16(3); Log(a.Num(1));
             // Land fills in the distance once the target is known. The jump is taken, so 2 is
             // never printed.
             a.Op(O::PushTrue); const auto j = a.JumpForward(O::JumpIfTrue); Log(a.Num(2)); a.Land(j);
             a.Op(O::PushFalse); const auto k = a.JumpForward(O::JumpIfFalse); Log(a.Num(3)); a.Land(k);
             Log(a.Num(4));
         }, "[VM]: 1\n[VM]: 4\n"},
        {"a call continues after its count byte", [](Asm& a) { a.Call(1, 20); Log(a.LoadG(test::SlotB)); }, "[VM]: 9\n"},
        {"log takes its first argument and removes them all", [](Asm& a) {
             a.Num(1).Num(2).Num(3).Builtin(F::log, 3); a.Op(O::PushNull).Builtin(F::log, 1);
         }, "[VM]: 1\n[VM]: null\n"},
        {"fail and fail_msg name the subroutine and the offset of the call's last byte", [](Asm& a) {
             // A built-in call takes 3 bytes, a string push 4 and a number push 6. The calls thus
             // end at byte 2, at 2 + 4 + 3 = 9 and at 9 + 6 + 4 + 3 = 22. Of two arguments, the
             // one pushed first is shown.
             a.Builtin(F::fail, 0); a.Str(1).Builtin(F::fail_msg, 1); a.Num(1.5f).Str(0).Builtin(F::fail_msg, 2);
         }, "main + 2: test failed.\nmain + 9: \"x\".\nmain + 22: 1.5.\n"},
        {"curves build per thread and come out whole", [](Asm& a) {
             a.Op(O::BezierStart);
             // Four control points with two coordinates each make up the eight numbers that one
             // BezierSegment pops.
             for (int i = 0; i < 8; ++i) a.Num(static_cast<float>(i));
             a.Op(O::BezierSegment).Op(O::BezierEnd).StoreG(test::SlotC);
             a.Op(O::PushNull).Builtin(F::log, 1);
         }, "[VM]: null\n"},
        {"unassigned bytes are skipped", [](Asm& a) { a.U8(0).U8(40).U8(200); Log(a.Num(1)); }, "[VM]: 1\n"},
        // Errors.
        {"a text minus a number", [](Asm& a) { Log(a.Num(1).Str(1).Bin(BO::Subtract)); },
         "error: Operator '-' cannot be applied to operands of type 'String' and 'Numeric'."},
        {"a condition without a truth value", [](Asm& a) { a.Str(1).JumpForward(O::JumpIfTrue); },
         "error: Nullable object must have a value."},
        {"increment of a text", [](Asm& a) { a.Str(1).Op(O::Increment); }, "error: Nullable object must have a value."},
        {"negate of a truth value", [](Asm& a) { a.Op(O::PushTrue).Op(O::Negate); },
         "error: Operation is not valid due to the current state of the object."},
        {"popping an empty stack", [](Asm& a) { a.Op(O::Equal); }, "error: Stack is empty."},
        {"a built-in with more arguments than the stack holds", [](Asm& a) { a.Num(1).Builtin(F::Wait, 2); },
         "error: Stack is empty."},
        // The count is checked before the built-in runs: log would print the one value it found.
        {"log with more arguments than the stack holds", [](Asm& a) { a.Num(1).Builtin(F::log, 2); }, "error: Stack is empty."},
        // log and fail_msg pop the value they show: without one, the stack is empty for them, whatever lies below.
        {"log without an argument", [](Asm& a) { a.Num(1).Builtin(F::log, 0); }, "error: Stack is empty."},
        {"fail_msg without an argument", [](Asm& a) { a.Num(1).Builtin(F::fail_msg, 0); }, "error: Stack is empty."},
        {"a text that keeps doubling", [](Asm& a) {
             a.Str(1).StoreG(test::SlotA);
             // The text starts at 1 byte and doubles on each pass. Pass 24 reaches 16777216 bytes,
             // exactly the limit and still allowed; pass 25 would need 33554432 and is refused.
             for (int i = 0; i < 25; ++i) a.LoadG(test::SlotA).LoadG(test::SlotA).Bin(BO::Add).StoreG(test::SlotA);
         }, "error: A text of 33554432 bytes is longer than the limit of 16777216 bytes."},
        {"a bezier of text", [](Asm& a) {
             a.Op(O::BezierStart);
             for (int i = 0; i < 8; ++i) a.Str(1);
             a.Op(O::BezierSegment);
         }, "error: Cannot create a valid KvCoordinatefrom the provided ConstantValue."},
        {"log of a curve", [](Asm& a) {
             a.Op(O::BezierStart).Op(O::BezierEnd).Builtin(F::log, 1);
         }, "error: This program location is expected to be unreachable."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // In the row bodies Str(0) is therefore hello and Str(1) is x.
        EXPECT_EQ(RunProgram(row.Body, {"hello", "x"}), row.Expected);
    }
}

TEST(Interpreter, BezierLiteralReachesTheBuiltIn) {
    Machine m;
    RunProgram([](Asm& a) {
        a.Op(O::BezierStart);
        // Pushes 0 to 7 and then 10 to 17, so a coordinate tells both its segment and its place in
        // it.
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 8; ++i) a.Num(static_cast<float>(s * 10 + i));
        a.Op(O::BezierSegment);
        a.Op(O::BezierSegment).Op(O::BezierEnd).StoreG(test::SlotC);
    }, {}, &m);
    // The segment popped first is the one pushed last: 10..17 became the first segment appended.
    const auto& v = m.VM->Globals()[test::SlotC];
    ASSERT_EQ(v.Type(), BuiltInType::BezierCurve);
    const auto segs = v.Curve()->Segments();
    ASSERT_EQ(segs.size(), 2u);
    // Inside a segment the push order is kept, x before y: P0 is (10, 11) and P3 ends with 17.
    EXPECT_EQ(segs[0].P0.X.Value(), 10.0f);
    EXPECT_EQ(segs[0].P0.Y.Value(), 11.0f);
    EXPECT_EQ(segs[0].P3.Y.Value(), 17.0f);
    EXPECT_EQ(segs[1].P0.X.Value(), 0.0f);
}

TEST(Interpreter, ErrorsCarryTheFailingThreadsCallStack) {
    Machine m;
    TestModule lib;
    lib.Strings = {"x"};
    // The number push of 6 bytes and the string push of 4 put the failing multiply at 10, the
    // offset that the trace shows for boom.
    lib.Sub("boom", std::move(Asm().Num(1).Str(0).Bin(BO::Multiply).Ret()), SubroutineKind::Function);
    m.Locator.Add("lib", lib);
    TestModule main;
    main.Imports = {"lib"};
    // The number push and the two Nots fill bytes 0 to 7, so the far call starts at 8. The trace
    // gives 14 for this waiting frame, which is past that start.
    main.Sub("main", std::move(Asm().Num(0).Op(O::Not).Op(O::Not).CallFar(0, 0).Ret()));
    m.Locator.Add("main", main);
    m.Start();
    EXPECT_THROW(m.Frame(), InvalidOperationException);
    // The trace is read from the VM after the exception has left Frame, with the innermost frame
    // first.
    ASSERT_EQ(m.VM->LastStackTrace().size(), 2u);
    EXPECT_EQ(m.VM->FormatLastStackTrace(), "   at lib.boom + 10\n   at main.main + 14\n");
    // The far call prints its line when it is made, so the line is there although the callee then
    // fails.
    EXPECT_EQ(m.Output(), " far: boom\n");
}

// A function that calls itself ends in a script error at a fixed depth instead of growing until memory runs out.
TEST(Interpreter, RunawayRecursionStopsAtTheCallDepthLimit) {
    for (const bool far : {false, true}) {
        SCOPED_TRACE(far);
        Machine m;
        TestModule main;
        // The module imports itself, so f can also reach itself as subroutine 1 of import 0.
        main.Imports = {"main"};
        main.Sub("main", std::move(Asm().Call(1, 0).Ret()));
        Asm f;
        if (far) f.CallFar(0, 1);
        else f.Call(1, 0);
        main.Sub("f", std::move(f.Ret()), SubroutineKind::Function);
        m.Locator.Add("main", main);
        m.Start();
        // Start creates the VM with a console that stores each line, so the replacement has to
        // come after Start and before the frame that makes thousands of calls.
        m.VM->SetConsole([](std::string_view) {}); // the far calls' trace
        try {
            m.Frame();
            ADD_FAILURE() << "no error";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "Script calls nest deeper than 10000 frames (in subroutine 'f' of module 'main').");
        }
        // The trace keeps both ends of so deep a stack and counts what it left out.
        EXPECT_EQ(m.VM->LastStackTrace().size() + m.VM->OmittedTraceFrames(), MaxCallDepth);
        // The last entry is the outermost frame, where the process began.
        EXPECT_EQ(m.VM->LastStackTrace().back().Subroutine, "main");
    }
}

// Checked code is trusted inside, so a frame that starts past the end or inside an instruction must be refused
// before anything is decoded.
TEST(Interpreter, RefusesFramesThatDoNotStartAnInstruction) {
    // The code is 7 bytes long: 1 and 4 fall inside the push, 7 is the first offset past the end
    // and 1000 lies far beyond it.
    const struct {
        std::uint32_t Pc;
        const char* Error;
    } rows[] = {
        {1, "Execution entered the middle of an instruction of subroutine 'main' in module 'main'."},
        {4, "Execution entered the middle of an instruction of subroutine 'main' in module 'main'."},
        {7, "Execution ran past the end of subroutine 'main' in module 'main'."},
        {1000, "Execution ran past the end of subroutine 'main' in module 'main'."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Pc);
        Machine m;
        TestModule image;
        image.Sub("main", std::move(Asm().Num(2).Ret())); // a 6-byte push, then Return at 6
        m.Locator.Add("main", image);
        m.Start();
        // Lets the regular thread of main finish, so the error in the next frame comes from the
        // thread added below.
        m.Frame();
        m.VM->CreateThread(*m.Process, CallFrame{&m.VM->GetModule("main"), row.Pc, 0});
        try {
            m.Frame();
            ADD_FAILURE() << "no error";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), row.Error);
        }
    }
}

} // namespace
} // namespace kv::script

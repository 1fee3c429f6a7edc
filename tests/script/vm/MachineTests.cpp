#include "MachineFixture.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::script {
namespace {

using test::Asm;
using test::Machine;
using test::TestModule;
using O = Opcode;
using BO = BinaryOperatorByte;
using F = BuiltInFunction;
using Ids = std::vector<std::uint32_t>;

// main: logs, forks a worker, calls a function far away, calls a chapter and waits for it, runs a select loop,
// fails twice and ends in a type error. worker: logs and waits 16 ms three times. lib.chap: logs, waits 20 ms, logs.
void AddProgram(Machine& m) {
    TestModule lib;
    lib.Strings = {"helper", "chap", "chap done"};
    lib.Sub("helper", std::move(Asm().Str(0).Builtin(F::log, 1).Ret()), SubroutineKind::Function);
    lib.Sub("chap", std::move(Asm().Str(1).Builtin(F::log, 1).Num(20).Builtin(F::Wait, 1).Str(2).Builtin(F::log, 1).Ret()));
    m.Locator.Add("lib", lib);

    TestModule main;
    main.Imports = {"lib"};
    main.Strings = {"start", "p", "worker", "back", "choice", "picked", "bye", "x", "tick"};
    Asm a;
    a.Str(0).Builtin(F::log, 1);
    a.Str(1).Str(2).Builtin(F::CreateProcess, 2);
    a.CallFar(0, 0);
    a.CallChapter(0, 1);
    a.Str(3).Builtin(F::log, 1);
    const auto loop = a.Here();
    a.Op(O::SelectStart).Op(O::IsPressed).U16(4);
    const auto skip = a.JumpForward(O::JumpIfFalse);
    a.Str(5).Builtin(F::log, 1);
    a.Land(skip).Op(O::SelectLoop).JumpTo(O::JumpIfFalse, loop).Op(O::SelectEnd);
    a.Builtin(F::fail, 0).Str(6).Builtin(F::fail_msg, 1);
    a.Num(1).Str(7).Bin(BO::Subtract).Builtin(F::log, 1).Ret();
    main.Sub("main", std::move(a));

    main.Sub("worker", test::TickingWorker(3, 8));
    m.Locator.Add("main", main);
}

TEST(KvScriptVM, ThreeThreadsOverSeveralFrames) {
    Machine m;
    AddProgram(m);
    m.BuiltIns.SelectAfter = 2;
    m.Start();

    auto r = m.Frame();
    EXPECT_EQ(m.Output(), "[VM]: start\n"
                          " far: helper\n"
                          "[VM]: tick0\n"
                          "[VM]: helper\n"
                          "[VM]: chap\n");
    EXPECT_EQ(r.CreatedThreadIds, (Ids{1, 2, 3}));
    EXPECT_EQ(r.TerminatedThreadIds, Ids{});
    m.Lines.clear();

    r = m.Frame(); // 16 ms: the worker wakes; the chapter sleeps on
    EXPECT_EQ(m.Output(), "[VM]: tick1\n");
    m.Lines.clear();

    r = m.Frame(); // 32 ms: the chapter ends; main resumes in the same frame and asks once
    EXPECT_EQ(m.Output(), "[VM]: tick2\n[VM]: chap done\n[VM]: back\n");
    EXPECT_EQ(r.TerminatedThreadIds, Ids{3});
    EXPECT_EQ(m.BuiltIns.Asked, std::vector<std::string>{"choice"});
    m.Lines.clear();

    r = m.Frame(); // 48 ms: the worker's loop ends; the select loop asks once more
    EXPECT_EQ(m.Output(), "");
    EXPECT_EQ(m.BuiltIns.Asked.size(), 2u);
    EXPECT_EQ(r.TerminatedThreadIds, Ids{2});

    r = m.Frame(); // the choice is taken
    EXPECT_EQ(m.Output(), "[VM]: picked\n");
    EXPECT_EQ(m.BuiltIns.Asked.size(), 3u);
    EXPECT_EQ(m.BuiltIns.SelectEnds, 0);
    m.Lines.clear();

    try {
        m.Frame();
        FAIL() << "no type error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Operator '-' cannot be applied to operands of type 'String' and 'Numeric'.");
    }
    EXPECT_EQ(m.Output(), "main + 57: test failed.\nmain + 64: \"bye\".\n");
    EXPECT_EQ(m.BuiltIns.SelectEnds, 1);
    ASSERT_EQ(m.VM->LastStackTrace().size(), 1u);
    EXPECT_EQ(m.VM->LastStackTrace()[0].Subroutine, "main");
}

TEST(KvScriptVM, ThreadsThatKeepCallingBuiltInsShareAFrame) {
    Machine m;
    TestModule main;
    main.Strings = {"t"};
    Asm a;
    a.Str(0).Str(0).Builtin(F::CreateProcess, 2);
    for (int i = 0; i < 3; ++i) a.Num(static_cast<float>(i)).Builtin(F::log, 1);
    main.Sub("main", std::move(a.Ret()));
    Asm t;
    for (int i = 0; i < 3; ++i) t.Num(static_cast<float>(10 + i)).Builtin(F::log, 1);
    main.Sub("t", std::move(t.Ret()));
    m.Locator.Add("main", main);
    m.Start();
    const auto r = m.Frame();
    EXPECT_EQ(m.Output(), "[VM]: 0\n[VM]: 10\n[VM]: 1\n[VM]: 11\n[VM]: 2\n[VM]: 12\n");
    EXPECT_EQ(r.CreatedThreadIds, (Ids{1, 2}));
    EXPECT_EQ(r.TerminatedThreadIds, (Ids{1, 2}));
    // Nothing is left: the next run does nothing.
    m.Lines.clear();
    EXPECT_TRUE(m.Frame().TerminatedThreadIds.empty());
    EXPECT_TRUE(m.Process->Threads().empty());
}

TEST(KvScriptVM, AWaitOfZeroResumesAtTheNextRunAndAStoppedClockEndsThePass) {
    Machine m;
    TestModule main;
    Asm a;
    a.Num(1).Builtin(F::log, 1).Num(0).Builtin(F::Wait, 1).Num(2).Builtin(F::log, 1);
    a.Num(0).Builtin(F::Save, 1).Num(3).Builtin(F::log, 1).Ret();
    main.Sub("main", std::move(a));
    m.Locator.Add("main", main);
    m.Start();
    m.Frame(0);
    EXPECT_EQ(m.Output(), "[VM]: 1\n");
    m.Frame(0);
    EXPECT_EQ(m.Output(), "[VM]: 1\n[VM]: 2\n");
    EXPECT_FALSE(m.Process->IsRunning());
    m.Frame(0);
    EXPECT_EQ(m.Output(), "[VM]: 1\n[VM]: 2\n");
    m.Process->StartClock();
    m.Frame(0);
    EXPECT_EQ(m.Output(), "[VM]: 1\n[VM]: 2\n[VM]: 3\n");
}

TEST(KvScriptVM, ATerminatedProcessStaysTerminated) {
    Machine m;
    TestModule main;
    Asm a;
    a.Num(1).Builtin(F::log, 1).Builtin(F::Reset, 0).Num(2).Builtin(F::log, 1).Ret();
    main.Sub("main", std::move(a));
    m.Locator.Add("main", main);
    m.Start();
    const auto r = m.Frame();
    EXPECT_EQ(r.TerminatedThreadIds, Ids{1});
    EXPECT_TRUE(m.Process->IsTerminated());
    m.Process->StartClock();
    EXPECT_FALSE(m.Process->IsRunning());
    m.Process->QueueResume(m.Process->MainThread());
    m.Process->CommitPendingThreadActions(true);
    EXPECT_EQ(m.Process->PendingActionCount(), 1u);
    m.Frame();
    EXPECT_EQ(m.Output(), "[VM]: 1\n");
}

TEST(KvScriptVM, SelectLoopThreadsRunAgainAfterAPassThatStoppedTheClock) {
    Machine m;
    m.BuiltIns.SelectAfter = 100;
    TestModule main;
    main.Strings = {"c", "s"};
    Asm a;
    a.Str(1).Str(1).Builtin(F::CreateProcess, 2);
    const auto loop = a.Here();
    a.Op(O::SelectStart).Op(O::IsPressed).U16(0);
    const auto skip = a.JumpForward(O::JumpIfFalse);
    a.Land(skip).Op(O::SelectLoop).JumpTo(O::JumpIfFalse, loop).Op(O::SelectEnd).Ret();
    main.Sub("main", std::move(a));
    main.Sub("s", std::move(Asm().Num(0).Builtin(F::Save, 1).Ret()));
    m.Locator.Add("main", main);
    m.Start();
    m.Frame(); // main asks once, s stops the clock
    EXPECT_EQ(m.BuiltIns.Asked.size(), 1u);
    for (const auto& t : m.Process->Threads()) EXPECT_FALSE(t->WaitingThisFrame);
    m.Process->StartClock();
    m.Frame();
    EXPECT_EQ(m.BuiltIns.Asked.size(), 2u);
}

TEST(KvScriptVM, CancellationEndsTheRunBetweenExecutions) {
    Machine m;
    TestModule main;
    main.Sub("main", std::move(Asm().Num(1).Builtin(F::log, 1).Ret()));
    m.Locator.Add("main", main);
    m.Start();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(m.VM->Run(m.Process, m.BuiltIns, stop.get_token()), OperationCanceledException);
    EXPECT_EQ(m.Output(), "");
}

// Loops that never yield: the poll cuts the run off at a backward jump (plain or conditional), and the next run goes
// on from that jump with the stack as it was, so the loops still count exactly.
TEST(KvScriptVM, InterruptPollCutsOffLoopsThatNeverYieldAndTheyResumeExactly) {
    constexpr float Count = 250001;
    Machine m;
    TestModule main;
    Asm a;
    // $a counts with a Jump back to the test; $b with a JumpIfTrue back to the body, an extra value kept below.
    a.Num(7);
    const auto top = a.Here();
    a.Num(Count).LoadG(test::SlotA).Bin(BO::LessThan); // the left operand is pushed last
    const auto done = a.JumpForward(O::JumpIfFalse);
    a.LoadG(test::SlotA).Num(1).Bin(BO::Add).StoreG(test::SlotA);
    a.JumpTo(O::Jump, top);
    a.Land(done);
    const auto body = a.Here();
    a.LoadG(test::SlotB).Num(1).Bin(BO::Add).StoreG(test::SlotB);
    a.Num(Count).LoadG(test::SlotB).Bin(BO::LessThan).JumpTo(O::JumpIfTrue, body);
    a.Builtin(F::log, 1).LoadG(test::SlotA).Builtin(F::log, 1).LoadG(test::SlotB).Builtin(F::log, 1).Ret();
    main.Sub("main", std::move(a));
    m.Locator.Add("main", main);
    m.Start();
    int polls = 0;
    m.VM->SetInterruptPoll([&polls] { return ++polls % 2 == 1; }); // every other poll cuts the run off
    int cutOff = 0;
    for (int frame = 0; frame < 100 && m.Lines.size() < 3; ++frame) {
        try {
            m.Frame();
        } catch (const OperationCanceledException&) {
            ++cutOff;
        }
    }
    EXPECT_GE(cutOff, 4);
    EXPECT_EQ(m.Output(), "[VM]: 7\n[VM]: 250001\n[VM]: 250001\n");
}

// A failure 1000 calls deep: the trace keeps the innermost and the outermost frames and says how many it left out.
TEST(KvScriptVM, ADeepStackTraceKeepsBothEnds) {
    Machine m;
    TestModule main;
    main.Strings = {"x"};
    Asm f; // $a++; if ($a < 1000) f(); else "x" - 1;
    f.LoadG(test::SlotA).Num(1).Bin(BO::Add).StoreG(test::SlotA);
    f.Num(1000).LoadG(test::SlotA).Bin(BO::LessThan);
    const auto fail = f.JumpForward(O::JumpIfFalse);
    f.Call(1).Ret();
    f.Land(fail).Num(1).Str(0).Bin(BO::Subtract).Ret();
    main.Sub("main", std::move(Asm().Call(1).Ret()));
    main.Sub("f", std::move(f), SubroutineKind::Function);
    m.Locator.Add("main", main);
    m.Start();
    EXPECT_THROW(m.Frame(), InvalidOperationException);
    const std::size_t kept = KvScriptVM::TraceFramesKeptAtEachEnd;
    ASSERT_EQ(m.VM->LastStackTrace().size(), 2 * kept);
    EXPECT_EQ(m.VM->OmittedTraceFrames(), 1001 - 2 * kept);
    EXPECT_EQ(m.VM->LastStackTrace().front().Subroutine, "f");
    EXPECT_EQ(m.VM->LastStackTrace().back().Subroutine, "main");
    const std::string text = m.VM->FormatLastStackTrace();
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 2 * kept + 1);
    const std::string gap = "   ... " + std::to_string(1001 - 2 * kept) + " more frames ...\n";
    const std::size_t at = text.find(gap);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'), static_cast<long>(kept));
}

// A thread alone in its pass goes on inside one execution after calls, returns and built-in calls; whatever a
// built-in changes that the run loop would look at still ends the execution there.
TEST(KvScriptVM, ABuiltInsChangesTakeEffectBeforeTheThreadsNextInstruction) {
    struct Stopping final : test::WaitingBuiltIns {
        std::stop_source Stop;
        std::int32_t Calls = 0;
        std::int32_t Platform() override {
            if (++Calls == 2) Stop.request_stop();
            return 1;
        }
    };
    Machine m;
    TestModule main;
    // main: f(); log(1); Platform() (it asks the run to stop); log(2).   f: Platform().
    main.Sub("main", std::move(Asm().Call(1).Num(1).Builtin(F::log, 1).Builtin(F::Platform, 0).Num(2).Builtin(F::log, 1)
                                   .Ret()));
    main.Sub("f", std::move(Asm().Builtin(F::Platform, 0).StoreG(test::SlotA).Ret()), SubroutineKind::Function);
    m.Locator.Add("main", main);
    m.Start();
    Stopping builtIns;
    EXPECT_THROW(m.VM->Run(m.Process, builtIns, builtIns.Stop.get_token()), OperationCanceledException);
    EXPECT_EQ(m.Output(), "[VM]: 1\n");
    EXPECT_EQ(builtIns.Calls, 2);
}

// Too few values for a built-in's arguments: the built-in does not run.
TEST(KvScriptVM, ABuiltInWithTooFewValuesDoesNotRun) {
    struct Counting final : test::WaitingBuiltIns {
        std::int32_t Calls = 0;
        std::int32_t Platform() override {
            ++Calls;
            return 1;
        }
    };
    Machine m;
    TestModule main;
    main.Sub("main", std::move(Asm().Op(Opcode::PushOne).Builtin(F::Platform, 2).Ret()));
    m.Locator.Add("main", main);
    m.Start();
    Counting builtIns;
    try {
        m.VM->Run(m.Process, builtIns);
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Stack is empty.");
    }
    EXPECT_EQ(builtIns.Calls, 0);
    EXPECT_EQ(m.Process->MainThread()->Stack.Count(), 0u);
}

TEST(KvScriptVM, CreationAndLookups) {
    Machine m;
    TestModule lib;
    lib.Sub("shared", std::move(Asm().Ret()));
    m.Locator.Add("lib", lib);
    TestModule main;
    main.Imports = {"lib"};
    main.Sub("main", std::move(Asm().Ret()));
    m.Locator.Add("main", main);
    m.Start();
    EXPECT_EQ(m.VM->LastProcessId(), 1u);
    try {
        m.VM->CreateProcess("main", "nope");
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "Symbol 'nope' not found in module 'main'");
    }
    EXPECT_EQ(m.VM->LastProcessId(), 2u); // the failed call still took an id
    auto t = m.VM->CreateThread(*m.Process, "main", "shared");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->CallStack.Peek().Module->Name(), "lib");
    EXPECT_EQ(m.VM->CreateThread(*m.Process, "main", "missing"), nullptr);
    EXPECT_THROW(m.VM->CreateProcess("absent", "main"), FileNotFoundException);

    auto& g = m.VM->GetGlobalRef(test::SlotA);
    EXPECT_EQ(g.ToString(), "0");
    EXPECT_THROW(m.VM->GetGlobalRef(5000), IndexOutOfRangeException);
}

} // namespace
} // namespace kv::script

/*
 * Drives a script process by hand through its cycle: requests are queued, a commit applies them,
 * and an update wakes the sleepers whose time is up. Threads come from a small helper and time
 * from a clock the tests move themselves, so wake-ups and reported ids are exact. The last case
 * runs a whole machine instead, with built-ins that note what the dialogue code asks for.
 */
#include "MachineFixture.h"

#include "common/Errors.h"
#include "script/vm/KvScriptProcess.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using Ids = std::vector<std::uint32_t>;

// The thread knows its process but isn't listed there until SetMainThread or QueueCreate and then
// a commit. One empty frame is pushed so that its call stack isn't empty.
std::shared_ptr<KvScriptThread> NewThread(const std::shared_ptr<KvScriptProcess>& p, std::uint32_t id) {
    auto t = std::make_shared<KvScriptThread>(id, p, 0);
    t->CallStack.Push({});
    return t;
}

TEST(KvScriptProcess, CommitAppliesActionsInOrder) {
    ManualClock clock;
    auto p = std::make_shared<KvScriptProcess>(1, clock);
    auto a = NewThread(p, 1);
    auto b = NewThread(p, 2);
    p->SetMainThread(a);
    p->QueueCreate(b);
    // The first argument waits for the second: a is suspended with no sleep duration, so time
    // alone can't wake it, and b remembers a in JoinedBy.
    p->QueueJoin(a, b);
    p->CommitPendingThreadActions();
    EXPECT_EQ(p->Threads().size(), 2u);
    EXPECT_EQ(p->CreatedThreadIds(), (Ids{1, 2}));
    EXPECT_TRUE(a->Suspended);
    EXPECT_FALSE(a->SleepDuration);
    EXPECT_EQ(b->JoinedBy, a);
    EXPECT_EQ(p->GetThread(2), b);
    EXPECT_THROW(p->GetThread(3), KeyNotFoundException);

    b->DialoguePage = EntityPath::Parse("@page");
    p->QueueResume(a);
    p->QueueTerminate(b);
    p->CommitPendingThreadActions();
    EXPECT_FALSE(a->Suspended);
    EXPECT_EQ(b->JoinedBy, nullptr);
    EXPECT_FALSE(b->DialoguePage);
    EXPECT_EQ(p->Threads().size(), 1u);
    EXPECT_EQ(p->TerminatedThreadIds(), Ids{2});
}

// Terminates queued by several owners (a choice and its thread entity) for one thread end it once.
TEST(KvScriptProcess, ATerminateOfAThreadAlreadyGoneChangesNothing) {
    ManualClock clock;
    auto p = std::make_shared<KvScriptProcess>(1, clock);
    auto a = NewThread(p, 1);
    auto b = NewThread(p, 2);
    p->SetMainThread(a);
    p->QueueCreate(b);
    p->CommitPendingThreadActions();
    p->QueueTerminate(b);
    p->QueueTerminate(b);
    p->CommitPendingThreadActions();
    EXPECT_EQ(p->TerminatedThreadIds(), Ids{2});
    // b left in the commit before. The list still reads {2} afterwards: a commit doesn't clear it,
    // and a request for a gone thread adds nothing.
    p->QueueTerminate(b);
    p->CommitPendingThreadActions();
    EXPECT_EQ(p->TerminatedThreadIds(), Ids{2}) << "not reported a second time";
    EXPECT_EQ(p->Threads().size(), 1u);
}

TEST(KvScriptProcess, SleepersWakeWhenTheirTimeIsUpAndReportTheirIds) {
    ManualClock clock;
    auto p = std::make_shared<KvScriptProcess>(1, clock, 5 * Clock::TicksPerMillisecond);
    auto a = NewThread(p, 1);
    auto b = NewThread(p, 2);
    auto c = NewThread(p, 3);
    p->SetMainThread(a);
    p->QueueCreate(b);
    p->QueueCreate(c);
    // The process clock starts at 5 ms, so this sleep is due at 15 ms.
    p->QueueSuspend(a, TimeSpan{10 * Clock::TicksPerMillisecond});
    p->QueueSuspend(b, TimeSpan{0});
    p->QueueSuspend(c); // no time-out: only a resume wakes it
    p->CommitPendingThreadActions();
    EXPECT_EQ(a->SuspendedAt, 5 * Clock::TicksPerMillisecond);
    // b asked for 0 ms and is due at once. The update also empties the list of created ids, so
    // that list must be read between a commit and the next update.
    EXPECT_EQ(p->UpdateSuspendedThreads(), Ids{2});
    EXPECT_TRUE(p->CreatedThreadIds().empty());
    clock.AdvanceMilliseconds(9.9);
    EXPECT_EQ(p->UpdateSuspendedThreads(), Ids{});
    // 9.9 + 0.1 reaches the full 10 ms: a sleeper wakes as soon as the elapsed time equals its
    // duration.
    clock.AdvanceMilliseconds(0.1);
    EXPECT_EQ(p->UpdateSuspendedThreads(), Ids{1});
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(p->UpdateSuspendedThreads(), Ids{});
    EXPECT_TRUE(c->Suspended);
}

TEST(KvScriptProcess, APausedClockHoldsTimeAndActions) {
    ManualClock clock;
    auto p = std::make_shared<KvScriptProcess>(1, clock);
    auto a = NewThread(p, 1);
    p->SetMainThread(a);
    clock.AdvanceMilliseconds(10);
    p->StopClock();
    clock.AdvanceMilliseconds(50);
    EXPECT_DOUBLE_EQ(p->NowMilliseconds(), 10.0);
    // With the clock stopped, a plain commit leaves the queue waiting; the main thread appears
    // only with the forced commit below.
    p->CommitPendingThreadActions();
    EXPECT_TRUE(p->Threads().empty());
    p->CommitPendingThreadActions(true); // a save between runs
    EXPECT_EQ(p->Threads().size(), 1u);
    p->StartClock();
    // The 50 ms that passed while stopped are not counted: 10 + 5 = 15.
    clock.AdvanceMilliseconds(5);
    EXPECT_DOUBLE_EQ(p->NowMilliseconds(), 15.0);

    p->Terminate();
    EXPECT_EQ(p->TerminatedThreadIds(), Ids{1});
    // Termination is final: StartClock doesn't revive the process, and even a forced commit
    // ignores what is queued later, so the thread stays listed.
    p->StartClock();
    EXPECT_FALSE(p->IsRunning());
    p->QueueTerminate(a);
    p->CommitPendingThreadActions(true);
    EXPECT_EQ(p->Threads().size(), 1u);
}

TEST(KvScriptVM, DialogueBlocksSetTheirVariablesAndTalkToTheirPage) {
    test::Machine m;
    test::TestModule image;
    image.Strings = {"Hello <b>there</b>."};
    KvxSubroutineImage scene;
    scene.Kind = SubroutineKind::Scene;
    scene.Name = "main";
    scene.Blocks = {{"box00", "intro"}};
    test::Asm a;
    a.Op(Opcode::DialogueBlock).U16(0);
    // Taken after the DialogueBlock instruction, so the offset names the first instruction of the
    // block's body, and a thread started there doesn't run DialogueBlock itself.
    const auto blockAt = a.Here();
    a.Op(Opcode::BeginLine).Op(Opcode::DisplayMarkup).U16(0).Op(Opcode::AwaitLine).Ret();
    scene.Code = a.Take();
    scene.BlockOffsets = {static_cast<std::uint32_t>(blockAt)};
    image.Subroutines.push_back(scene);
    m.Locator.Add("main", image);
    m.Start();

    struct Recording : test::WaitingBuiltIns {
        std::vector<std::string> Seen;
        void ClearDialoguePage(const EntityPath& p) override { Seen.push_back("clear " + p.Value()); }
        void AppendDialogue(const EntityPath& p, const std::string& t) override { Seen.push_back("append " + p.Value() + " " + t); }
        void AwaitDialogueLine(const EntityPath& p) override { Seen.push_back("await " + p.Value()); }
    } builtins;
    m.VM->Run(m.Process, builtins);
    EXPECT_EQ(m.VM->SystemVariableRef(SystemVariable::PresentPreprocess).ToString(), "\"box00\"");
    EXPECT_EQ(m.VM->SystemVariableRef(SystemVariable::PresentText).ToString(), "\"@intro\"");
    // The main thread has no page of its own, so its path is empty and two spaces follow append.
    EXPECT_EQ(builtins.Seen, (std::vector<std::string>{"clear ", "append  Hello <b>there</b>.", "await "}));

    // A thread made from the block's token starts at the block and talks to its own page.
    builtins.Seen.clear();
    const auto& module = m.VM->GetModule("main");
    const DialogueBlockToken token{"box00", "intro", &module, 0, static_cast<std::uint32_t>(blockAt)};
    auto reader = m.VM->CreateThread(*m.Process, token);
    ASSERT_TRUE(reader->DialoguePage);
    EXPECT_EQ(reader->DialoguePage->Value(), "@intro");
    m.VM->Run(m.Process, builtins);
    EXPECT_EQ(builtins.Seen,
              (std::vector<std::string>{"clear @intro", "append @intro Hello <b>there</b>.", "await @intro"}));
}

} // namespace
} // namespace kv::script

/*
 * Drives GameProcess over a fake script process to check how thread waits are judged, resumed,
 * replaced, saved and restored, and what disposal leaves behind. A test adds threads to the fake,
 * records waits with AddWait and calls ProcessWaits with the frame's input; the fake lists the
 * resumed thread ids, which the test then compares. A wait needs both a condition that holds and a
 * thread that is suspended before it resumes anything. The save tests compare exact MessagePack
 * bytes, so a change in the record layout shows up here.
 */
#include "engine/process/GameProcess.h"

#include "common/Errors.h"
#include "engine/support/FakeScriptMachine.h"
#include "graphics/RenderItem.h"

#include <gtest/gtest.h>

namespace kv::engine {
namespace {

using testing::FakeProcess;

// A render item whose animations, idleness and dialogue line the test sets.
class TestItem final : public graphics::RenderItem, public DialogueLineStatus {
public:
    TestItem(EntityId id, Entity* parent) : RenderItem(std::move(id), parent, 0) {}
    EntityKind Kind() const override { return EntityKind::Sprite; }
    bool IsIdle() const override { return idle; }
    // At most one kind is active at a time, and the initial -1 stands for no animation.
    bool IsAnimationActive(int kind) const override { return activeKind == kind; }
    bool IsLineFinished() const override { return lineFinished; }
    int activeKind = -1;
    bool idle = true;
    bool lineFinished = false;
};

// The script is declared before the process because members are initialised in declaration order
// and the process is built from it.
struct Fixture {
    std::shared_ptr<FakeProcess> script = std::make_shared<FakeProcess>(1, "boot");
    GameProcess process{script, nullptr};

    // Created in the context of `thread`, as a built-in running on it would.
    TestItem& AddItem(std::uint32_t thread, const std::string& path) {
        // Resolving in the thread's context yields both the full id and the parent, so the item
        // lands where a query from that thread will look for it.
        auto target = process.World().ResolveForCreate(thread, path);
        // The world takes ownership; the returned reference is good for as long as the item stays
        // in it.
        return *process.World().Add(std::make_unique<TestItem>(target->Id, target->Parent),
                                    process.World().RenderItems(), true);
    }
};

std::optional<script::EntityQuery> Query(const char* text) { return script::EntityQuery::Parse(text); }

TEST(GameProcessWaits, ConditionTable) {
    // The state given to the item "bg" before the condition is checked.
    enum class Setup { None, FadeRunning, MoveRunning, Busy, LineDone };
    struct Row {
        const char* name;
        WaitCondition condition;
        const char* query;
        Setup setup;
        WaitInputs inputs;
        bool holds;
    };
    // A missing query and a query without matches differ: a fade wait with no query never holds,
    // while one that matches nothing holds at once, since no fade is left to wait for. Skipping
    // input satisfies a line wait, but only if it has a query. Unknown condition values do not
    // hold, so they cannot resume a thread.
    const Row rows[] = {
        {"input: advance", WaitCondition::UserInput, nullptr, Setup::None, {true, false}, true},
        {"input: skipping", WaitCondition::UserInput, nullptr, Setup::None, {false, true}, true},
        {"input: nothing", WaitCondition::UserInput, nullptr, Setup::None, {false, false}, false},
        {"fade: no query", WaitCondition::FadeCompleted, nullptr, Setup::None, {}, false},
        {"fade: matches nothing", WaitCondition::FadeCompleted, "nothing", Setup::None, {}, true},
        {"fade: running", WaitCondition::FadeCompleted, "bg", Setup::FadeRunning, {}, false},
        {"fade: another kind runs", WaitCondition::FadeCompleted, "bg", Setup::MoveRunning, {}, true},
        {"move: running", WaitCondition::MoveCompleted, "b*", Setup::MoveRunning, {}, false},
        {"zoom: move runs", WaitCondition::ZoomCompleted, "bg", Setup::MoveRunning, {true, true}, true},
        {"idle: busy", WaitCondition::EntityIdle, "bg", Setup::Busy, {}, false},
        {"idle: idle", WaitCondition::EntityIdle, "bg", Setup::None, {}, true},
        {"idle: no query", WaitCondition::EntityIdle, nullptr, Setup::None, {}, false},
        {"line: not finished", WaitCondition::LineRead, "bg", Setup::None, {true, false}, false},
        {"line: finished", WaitCondition::LineRead, "bg", Setup::LineDone, {}, true},
        {"line: skipping", WaitCondition::LineRead, "bg", Setup::None, {false, true}, true},
        {"line: no query even skipping", WaitCondition::LineRead, nullptr, Setup::None, {false, true}, false},
        {"none", WaitCondition::None, "bg", Setup::None, {true, true}, false},
        {"out of range", static_cast<WaitCondition>(42), "bg", Setup::None, {true, true}, false},
    };
    for (const auto& r : rows) {
        Fixture f;
        auto thread = f.script->AddThread(7);
        TestItem& item = f.AddItem(7, "bg");
        f.process.World().FlushEntityCommands();
        // Kind 5 is what a fade wait looks for and kind 0 what a move wait looks for. With kind 0
        // active, the fade and zoom waits on "bg" therefore hold.
        if (r.setup == Setup::FadeRunning) item.activeKind = 5;
        if (r.setup == Setup::MoveRunning) item.activeKind = 0;
        if (r.setup == Setup::Busy) item.idle = false;
        if (r.setup == Setup::LineDone) item.lineFinished = true;
        // A null query text becomes an absent query and is not parsed.
        WaitOperation wait{thread, r.condition, r.query ? Query(r.query) : std::nullopt};
        EXPECT_EQ(f.process.CheckWaitCondition(wait, r.inputs), r.holds) << r.name;
    }
}

TEST(GameProcessWaits, QueriesResolveInTheWaitingThreadsOwnContext) {
    Fixture f;
    // The false leaves thread 1 unsuspended. It is there as the creator and records no wait.
    f.script->AddThread(1, false);
    auto child = f.script->AddThread(9); // created by thread 1; its entities live in context 9
    TestItem& item = f.AddItem(9, "fx");
    // With kind 5 active the fade wait must find "fx" through context 9. If the query were
    // resolved in another context it would match nothing, and the wait would end at once.
    item.activeKind = 5;
    f.process.AddWait(child, WaitCondition::FadeCompleted, Query("fx"));
    f.process.ProcessWaits({});
    EXPECT_TRUE(f.script->resumes.empty()); // the fade on its own entity still runs
    // Once the fade stops, the next pass resumes thread 9 and drops its wait.
    item.activeKind = -1;
    f.process.ProcessWaits({});
    EXPECT_EQ(f.script->resumes, std::vector<std::uint32_t>{9});
    EXPECT_EQ(f.process.WaitCount(), 0u);
}

TEST(GameProcessWaits, OnlySuspendedThreadsResumeAndEachOnce) {
    Fixture f;
    auto waiting = f.script->AddThread(3);
    auto running = f.script->AddThread(4, false); // its suspension is not committed yet
    f.process.AddWait(waiting, WaitCondition::UserInput, std::nullopt);
    f.process.AddWait(running, WaitCondition::UserInput, std::nullopt);
    // The advance input satisfies both waits, but only thread 3 is suspended. Thread 4 keeps its
    // wait for a later pass instead of losing it.
    f.process.ProcessWaits({true, false});
    EXPECT_EQ(f.script->resumes, std::vector<std::uint32_t>{3});
    ASSERT_NE(f.process.FindWait(4), nullptr); // kept until it is suspended
    f.script->suspended.insert(4);
    f.process.ProcessWaits({true, false});
    EXPECT_EQ(f.script->resumes, (std::vector<std::uint32_t>{3, 4}));
    // Both waits were dropped when their threads resumed, so a third press adds no resume.
    f.process.ProcessWaits({true, false});
    EXPECT_EQ(f.script->resumes.size(), 2u);
}

TEST(GameProcessWaits, AWaitEndsWithItsSuspension) {
    Fixture f;
    auto t = f.script->AddThread(5);
    // WaitKey(timeout) records an input wait; the time-out wakes the thread first.
    f.process.AddWait(t, WaitCondition::UserInput, std::nullopt);
    // Ends the waits of the listed threads without resuming them, since something else already
    // woke them.
    f.process.EndWaits(std::vector<std::uint32_t>{5});
    // Its next plain Wait is not cut short by an unrelated press.
    f.process.ProcessWaits({true, false});
    EXPECT_TRUE(f.script->resumes.empty());

    // A new wait replaces the old one: a stopped thread (a suspension of its own) is not resumed by the old wait.
    f.process.AddWait(t, WaitCondition::UserInput, std::nullopt);
    // There is one wait per thread, so the count stays at 1 and the later condition wins.
    f.process.AddWait(t, WaitCondition::EntityIdle, std::nullopt);
    ASSERT_EQ(f.process.WaitCount(), 1u);
    EXPECT_EQ(f.process.FindWait(5)->Condition, WaitCondition::EntityIdle);
    // An idle wait without a query does not hold, so nothing resumes here. Had the replaced input
    // wait survived, this press would have woken the thread.
    f.process.ProcessWaits({true, false});
    EXPECT_TRUE(f.script->resumes.empty());
    f.process.EndWait(5); // a Stop request
    EXPECT_EQ(f.process.WaitCount(), 0u);
}

TEST(GameProcessWaits, TextForm) {
    auto t = std::make_shared<testing::FakeThread>(3);
    EXPECT_EQ((WaitOperation{t, WaitCondition::FadeCompleted, Query("bg/*")}).ToString(),
              "WaitOperation { Thread = 3, Condition = FadeCompleted, EntityQuery = bg/* }");
    // An absent query prints as empty text, which leaves two spaces before the closing brace.
    EXPECT_EQ((WaitOperation{t, WaitCondition::UserInput, std::nullopt}).ToString(),
              "WaitOperation { Thread = 3, Condition = UserInput, EntityQuery =  }");
}

// Taking int lets byte values above 127 and character literals share one list without a cast at
// each.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(GameProcessSaveRecords, DumpWritesTheFourPartsAndOnlyLiveWaits) {
    Fixture f;
    auto a = f.script->AddThread(7);
    // An id of 200 does not fit MessagePack's one-byte integers (0 to 127), so it covers the
    // two-byte form CC C8.
    auto b = f.script->AddThread(200);
    auto gone = f.script->AddThread(8);
    f.process.AddWait(a, WaitCondition::FadeCompleted, Query("bg"));
    f.process.AddWait(gone, WaitCondition::UserInput, std::nullopt);
    f.process.AddWait(b, WaitCondition::UserInput, std::nullopt);
    // Thread 8 ends while its wait stands between the two live ones, so the dump has to skip it
    // and keep the others in order.
    f.script->EndThread(8);

    GameProcessRecordWriters writers;
    // The stub writers return one-letter strings, valid MessagePack that is easy to spot in the
    // output.
    writers.World = [](const World&) { return Bytes({0xA1, 'w'}); };
    writers.FontSettings = [](const text::FontSettings*) { return Bytes({0xA1, 'f'}); };
    GameProcessSaveData data = f.process.Dump(writers);
    // 0x94 opens the array of four parts: the process dump [1], the world, the waits and the font
    // settings. 0x92 counts two waits, and each starts with 0x93 for its thread id, condition and
    // query.
    EXPECT_EQ(data.Write(), Bytes({0x94, 0x91, 0x01, 0xA1, 'w', 0x92,          //
                                   0x93, 0x07, 0x05, 0xA2, 'b', 'g',           // [7, Fade, "bg"]
                                   0x93, 0xCC, 0xC8, 0x01, 0xC0,               // [200, UserInput, nil]
                                   0xA1, 'f'}));

    // Kept in a named variable because the reader works on these bytes and must not outlive them.
    std::vector<std::uint8_t> bytes = data.Write();
    platform::MsgPackReader r(bytes);
    EXPECT_EQ(GameProcessSaveData::Read(r, bytes), data);
    EXPECT_TRUE(r.IsAtEnd());
}

TEST(GameProcessSaveRecords, MalformedWaitRecordsAreRejected) {
    struct Row { const char* name; std::vector<std::uint8_t> bytes; };
    // A valid record would be 93 01 01 C0, that is [1, UserInput, nil], and each row breaks one
    // thing in it. 0xFF is MessagePack for -1, 0x0A is 10 and so one past the last condition, and
    // the truncated row announces three elements but holds one.
    const Row rows[] = {
        {"condition above 9", Bytes({0x93, 0x01, 0x0A, 0xC0})},
        {"negative condition", Bytes({0x93, 0x01, 0xFF, 0xC0})},
        {"negative thread id", Bytes({0x93, 0xFF, 0x01, 0xC0})},
        {"two elements", Bytes({0x92, 0x01, 0x01})},
        {"truncated", Bytes({0x93, 0x01})},
        {"query not a string", Bytes({0x93, 0x01, 0x01, 0x05})},
    };
    for (const auto& r : rows) {
        platform::MsgPackReader reader(r.bytes);
        EXPECT_THROW(WaitOperationSaveData::Read(reader), kv::Exception) << r.name;
    }
}

TEST(GameProcessSaveRecords, RestoredWaitsNeedTheirThreads) {
    Fixture f;
    f.script->AddThread(7);
    // A saved wait holds a thread id and the query as text; restoring looks the thread up in the
    // process and turns the text back into a query.
    const std::vector<WaitOperationSaveData> saved{{7, WaitCondition::LineRead, "@page"}};
    f.process.RestoreWaits(saved);
    ASSERT_NE(f.process.FindWait(7), nullptr);
    EXPECT_EQ(f.process.FindWait(7)->EntityQuery->Text(), "@page");

    // This process has no threads, so the saved id 9 cannot be found and restoring throws instead
    // of dropping the wait.
    Fixture other;
    const std::vector<WaitOperationSaveData> missing{{9, WaitCondition::UserInput, std::nullopt}};
    EXPECT_THROW(other.process.RestoreWaits(missing), KeyNotFoundException);
}

TEST(GameProcessLifetime, DisposeTerminatesTheScriptAndEmptiesTheWorld) {
    Fixture f;
    auto t = f.script->AddThread(7);
    f.AddItem(7, "bg");
    f.process.AddWait(t, WaitCondition::UserInput, std::nullopt);
    // The item was never flushed by the test, and still the world has to be empty afterwards.
    f.process.Dispose();
    EXPECT_TRUE(f.script->terminated);
    EXPECT_EQ(f.process.World().EntityCount(), 0u);
    EXPECT_EQ(f.process.WaitCount(), 0u);
    EXPECT_TRUE(f.process.IsDisposed());
}

} // namespace
} // namespace kv::engine

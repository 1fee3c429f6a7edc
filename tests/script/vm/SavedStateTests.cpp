/*
 * Checks the saved form of a script run in three ways: exact bytes for values, thread records and
 * variables; a run that is cut at its save and carried on by another machine; and damaged input
 * that must be refused. State leaves a VM as a dump, the dump is written as MsgPack bytes, and the
 * way back goes through Read and then Restore. A sample program with four threads, shared by two
 * of the cases, supplies the saves.
 */
#include "MachineFixture.h"

#include "common/Errors.h"
#include "script/vm/SavedScriptState.h"
#include "support/MsgPackBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kv::script {
namespace {

using platform::MsgPackReader;
using platform::MsgPackWriter;
using test::Asm;
using test::Machine;
using test::TestModule;
using O = Opcode;
using BO = BinaryOperatorByte;
using F = BuiltInFunction;
using testing::Bytes;
using testing::Hex;
using testing::WrittenBy;

TEST(SavedScriptState, ValuesByteForByte) {
    const auto p = KvCoordinate::FromAlignment(KvAlignment::Right, 0.5f);
    // Each of the four points is an x and y pair. The first mixes a relative value with Inherit,
    // so all three coordinate kinds appear in the bytes.
    const auto seg = CubicBezierSegment{{KvCoordinate::FromValue(1.5f, true), p}, {KvCoordinate::Inherit(), p},
                                        {p, p}, {p, p}};
    struct Row { ConstantValue Value; const char* Hex; };
    // The outer array holds a tag and, except in the first two rows, a payload. A number is stored
    // as its float's bits taken as a signed integer, in the shortest MsgPack form: 1.5 has the
    // bits 3fc00000, a positive integer (ce); -2 has the sign bit set, hence a negative one (d2);
    // 0 takes the single byte 00. Coordinates inside a curve use real floats (ca) instead.
    const Row rows[] = {
        {ConstantValue(), "91 00"},
        {ConstantValue::Null(), "91 01"},
        {ConstantValue::Numeric(1.5f), "92 02 ce 3f c0 00 00"}, // 1069547520
        {ConstantValue::Numeric(-2.0f), "92 02 d2 c0 00 00 00"},
        {ConstantValue::DeltaNumeric(0.0f), "92 03 00"},
        {ConstantValue::Boolean(true), "92 04 01"},
        {ConstantValue::String("ab"), "92 05 a2 61 62"},
        {ConstantValue::BuiltInConstant(BuiltInConstant::Red), "92 06 20"},
        {ConstantValue::BezierCurve(CompositeBezier({seg})),
         "92 07 91 94 92 93 00 ca 3f c0 00 00 c3 93 01 02 ca 3f 00 00 00 92 91 02 93 01 02 ca 3f 00 00 00 "
         "92 93 01 02 ca 3f 00 00 00 93 01 02 ca 3f 00 00 00 92 93 01 02 ca 3f 00 00 00 93 01 02 ca 3f 00 00 00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Hex);
        const auto bytes = WrittenBy([&](MsgPackWriter& w) { WriteConstantValue(w, row.Value); });
        EXPECT_EQ(Hex(bytes), row.Hex);
        MsgPackReader r(bytes);
        const auto back = ReadConstantValue(r);
        EXPECT_TRUE(r.IsAtEnd());
        EXPECT_EQ(back.Type(), row.Value.Type());
        // A value read from a save isn't bound to any variable slot.
        EXPECT_EQ(back.Slot(), ConstantValue::NoSlot);
        if (row.Value.Type() == BuiltInType::BezierCurve) {
            EXPECT_EQ(*back.Curve(), *row.Value.Curve());
        } else if (row.Value.Type() != BuiltInType::Uninitialized) {
            EXPECT_EQ(back.ToString(), row.Value.ToString());
        }
    }
}

TEST(SavedScriptState, CoordinatesSkipExtraElementsAndRejectMissingOnes) {
    // An Inherit written with two extra elements, then a value coordinate: the reader stays in step.
    const auto bytes = WrittenBy([](MsgPackWriter& w) {
        // 2 is the tag of Inherit, which needs no further elements. The reader must still consume
        // the 9 and the x that the header announced, or the next read would start at the 9.
        w.WriteArrayHeader(3);
        w.WriteInt(2);
        w.WriteInt(9);
        w.WriteString("x");
        WriteCoordinate(w, KvCoordinate::FromValue(4, false));
    });
    MsgPackReader r(bytes);
    EXPECT_EQ(ReadCoordinate(r).Kind(), KvCoordinateKind::Inherit);
    EXPECT_EQ(ReadCoordinate(r), KvCoordinate::FromValue(4, false));
    const auto shortOne = WrittenBy([](MsgPackWriter& w) {
        // A value coordinate (tag 0) has three elements: tag, number and relative flag. Here the
        // flag is missing, and no default is taken for it.
        w.WriteArrayHeader(2);
        w.WriteInt(0);
        w.WriteFloat(1);
    });
    MsgPackReader s(shortOne);
    EXPECT_THROW(ReadCoordinate(s), FormatException);
}

TEST(SavedScriptState, ThreadRecordWritesNilForAbsentFields) {
    KvScriptThreadDump d;
    d.Id = 3;
    d.CreatorId = 1;
    d.ModuleName = "main";
    d.Frames = {{"main", 7, 0}};
    d.Stack = {ConstantValue::Numeric(1.5f)};
    const auto bytes = WrittenBy([&](MsgPackWriter& w) { d.Write(w); });
    // 9a opens an array of ten. The four c0 are the absent optional fields, which keep their
    // places so that a reader can go by position, and c2 is the false select flag.
    EXPECT_EQ(Hex(bytes), "9a 03 01 a4 6d 61 69 6e 91 93 a4 6d 61 69 6e 07 00 91 92 02 ce 3f c0 00 00 c0 c0 c0 c2 c0");

    d.SuspendedAtMilliseconds = 16;
    d.SleepMilliseconds = 20;
    d.DialoguePage = "@text";
    d.SelectFlag = true;
    d.JoinedById = 1;
    const auto full = WrittenBy([&](MsgPackWriter& w) { d.Write(w); });
    MsgPackReader r(full);
    const auto back = KvScriptThreadDump::Read(r);
    EXPECT_TRUE(r.IsAtEnd());
    EXPECT_EQ(back.Frames, d.Frames);
    EXPECT_EQ(back.SuspendedAtMilliseconds, 16.0);
    EXPECT_EQ(back.SleepMilliseconds, 20.0);
    EXPECT_EQ(back.DialoguePage, "@text");
    EXPECT_TRUE(back.SelectFlag);
    EXPECT_EQ(back.JoinedById, 1u);
}

// main forks a worker (four ticks, 16 ms apart) and a saver (waits 20 ms, logs, then saves), keeps two values on its stack
// across a chapter call that it joins, and logs them when the chapter (40 ms) has ended.
void AddSaveProgram(Machine& m) {
    TestModule lib;
    lib.Strings = {"chap", "chap done"};
    lib.Sub("chap", std::move(Asm().Str(0).Builtin(F::log, 1).Num(40).Builtin(F::Wait, 1).Str(1).Builtin(F::log, 1).Ret()));
    m.Locator.Add("lib", lib);
    TestModule main;
    main.Imports = {"lib"};
    main.Strings = {"p", "worker", "saver", "kept", "tick", "saved"};
    Asm a;
    // Thread ids follow the order of creation: main 1, worker 2, saver 3, and the chapter's thread
    // 4. The ended lines in the expected output use these ids.
    a.Str(0).Str(1).Builtin(F::CreateProcess, 2).Str(0).Str(2).Builtin(F::CreateProcess, 2);
    // 7 and kept go on main's stack before the chapter call and are logged after it, last pushed
    // first. A restored run prints kept, then 7 only if the save held both in order.
    a.Num(7).Str(3).CallChapter(0, 0).Builtin(F::log, 1).Builtin(F::log, 1).Ret();
    main.Sub("main", std::move(a));
    main.Sub("worker", test::TickingWorker(4, 4));
    // The save comes one pass after the worker's tick, in the pass where the worker queues its wait.
    main.Sub("saver", std::move(Asm().Num(20).Builtin(F::Wait, 1).Str(5).Builtin(F::log, 1).Num(0).Builtin(F::Save, 1).Ret()));
    m.Locator.Add("main", main);
}

struct SavePoint {
    Bytes Process;
    Bytes Globals;
};

// Runs frames; after a frame whose clock stopped it saves (as the engine's deferred save does) and restarts the clock.
std::string RunFrames(Machine& m, int frames, std::optional<SavePoint>* save = nullptr) {
    for (int i = 0; i < frames; ++i) {
        const auto r = m.Frame();
        for (auto id : r.TerminatedThreadIds) m.Lines.push_back("ended " + std::to_string(id));
        // A terminated process isn't running either, so both checks are needed to single out a
        // clock stopped by a save.
        if (!m.Process->IsRunning() && !m.Process->IsTerminated()) {
            SavePoint point;
            point.Process = WrittenBy([&](MsgPackWriter& w) { m.VM->DumpProcess(*m.Process).Write(w); });
            point.Globals = WrittenBy([&](MsgPackWriter& w) { m.VM->DumpVariables(GlobalTableKind::Globals).Write(w); });
            // The clock restarts after the dump is written, and whether or not the caller wants
            // the save, so an uninterrupted run goes through the same stop.
            m.Process->StartClock();
            if (save) {
                *save = std::move(point);
                return m.Output();
            }
        }
    }
    return m.Output();
}

TEST(SavedScriptState, RestoredRunContinuesLikeTheUninterruptedOne) {
    Machine whole;
    AddSaveProgram(whole);
    whole.Start();
    const auto expected = RunFrames(whole, 8);
    EXPECT_EQ(expected, "[VM]: tick0\n[VM]: chap\n[VM]: tick1\n[VM]: tick2\n[VM]: saved\nended 3\n[VM]: tick3\n"
                        "[VM]: chap done\n[VM]: kept\n[VM]: 7\nended 4\nended 1\nended 2\n");

    Machine first;
    AddSaveProgram(first);
    first.Start();
    std::optional<SavePoint> save;
    const auto before = RunFrames(first, 8, &save);
    ASSERT_TRUE(save);

    Machine second;
    AddSaveProgram(second);
    // A new VM replaces the fixture's, and Start isn't called, because the process comes from the
    // dump. The console has to be set on this VM for its output to reach Lines.
    second.VM = std::make_unique<KvScriptVM>(second.Locator, test::TestGlobals(), second.Clock);
    second.VM->SetConsole([&](std::string_view line) { second.Lines.emplace_back(line); });
    MsgPackReader pr(save->Process);
    const auto dump = KvScriptProcessDump::Read(pr);
    ASSERT_TRUE(pr.IsAtEnd());
    // Main, worker, saver and chapter: the saver that asked for the save is itself part of it.
    EXPECT_EQ(dump.Threads.size(), 4u);
    MsgPackReader gr(save->Globals);
    second.VM->RestoreVariables(GlobalTableKind::Globals, VariableDump::Read(gr));
    second.Process = second.VM->RestoreProcess(dump);
    EXPECT_GE(second.VM->LastThreadId(), 4u);
    // The save falls in the third frame, which leaves five of the eight.
    const auto after = RunFrames(second, 8 - 3);
    EXPECT_EQ(before + after, expected);
}

TEST(SavedScriptState, VariablesByNameAndTheirFileForm) {
    Machine m;
    TestModule main;
    main.Sub("main", std::move(Asm().Ret()));
    m.Locator.Add("main", main);
    m.Start();
    m.VM->Globals()[test::SlotB] = ConstantValue::Boolean(true);
    m.VM->Flags()[1] = ConstantValue::String("f");
    const auto flags = m.VM->DumpVariables(GlobalTableKind::Flags);
    const auto bytes = WrittenBy([&](MsgPackWriter& w) { flags.Write(w); });
    // All three flags are written, set or not: f0 and f2 carry the bare tag 00 of an uninitialized
    // value, f1 the string f.
    EXPECT_EQ(Hex(bytes), "91 93 92 a2 66 30 91 00 92 a2 66 31 92 05 a1 66 92 a2 66 32 91 00");
    EXPECT_EQ(m.VM->DumpVariables(GlobalTableKind::Globals).Pairs.size(), 25u);

    VariableDump in;
    in.Pairs.emplace_back("b", ConstantValue::Numeric(3));
    in.Pairs.emplace_back("gone", ConstantValue::Numeric(4)); // dropped from a recompiled globals file
    in.Pairs.emplace_back(std::nullopt, ConstantValue::Numeric(5));
    in.Pairs.emplace_back("f2", ConstantValue::Numeric(6)); // a '#' name does not reach the '$' table
    // Restore matches pairs by name within the chosen table. Here b becomes 3, while gone, the
    // nameless pair and f2 match nothing and are passed over; the same dump given to Flags below
    // sets f2 to 6.
    m.VM->RestoreVariables(GlobalTableKind::Globals, in);
    EXPECT_EQ(m.VM->Globals()[test::SlotB].ToString(), "3");
    EXPECT_EQ(m.VM->Flags()[2].Type(), BuiltInType::Uninitialized);
    m.VM->RestoreVariables(GlobalTableKind::Flags, in);
    EXPECT_EQ(m.VM->Flags()[2].ToString(), "6");
}

TEST(SavedScriptState, MalformedSavesFailCleanly) {
    Machine m;
    AddSaveProgram(m);
    m.Start();
    std::optional<SavePoint> save;
    RunFrames(m, 8, &save);
    ASSERT_TRUE(save);
    MsgPackReader pr(save->Process);
    const auto good = KvScriptProcessDump::Read(pr);

    struct Row {
        const char* Name;
        std::function<void(KvScriptProcessDump&)> Break;
    };
    // Each row spoils one field of an otherwise good save, so a refusal can be traced to that
    // field. Program counter 1, for instance, falls inside the first instruction rather than at
    // the start of one, and 77 is the id of no saved thread.
    const std::vector<Row> rows = {
        {"unknown module", [](auto& d) { d.Threads[0].Frames[0].ModuleName = "nope"; }},
        {"module outside the folder", [](auto& d) { d.Threads[0].Frames[0].ModuleName = "../main"; }},
        {"subroutine index", [](auto& d) { d.Threads[0].Frames[0].SubroutineIndex = 99; }},
        {"pc inside an instruction", [](auto& d) { d.Threads[0].Frames[0].ProgramCounter = 1; }},
        {"pc past the code", [](auto& d) { d.Threads[0].Frames[0].ProgramCounter = 100000; }},
        {"no frames", [](auto& d) { d.Threads[1].Frames.clear(); }},
        {"duplicate ids", [](auto& d) { d.Threads[1].Id = d.Threads[0].Id; }},
        {"join by a stranger", [](auto& d) { d.Threads[3].JoinedById = 77; }},
        {"join by itself", [](auto& d) { d.Threads[3].JoinedById = d.Threads[3].Id; }},
        {"suspension at NaN", [](auto& d) { d.Threads[1].SuspendedAtMilliseconds = std::nan(""); }},
        {"sleep past the tick range", [](auto& d) {
             ASSERT_TRUE(d.Threads[1].SleepMilliseconds);
             d.Threads[1].SleepMilliseconds = 1e300;
         }},
        {"negative clock", [](auto& d) { d.ClockMilliseconds = -1; }},
        {"a page with a wildcard", [](auto& d) { d.Threads[1].DialoguePage = "@a*"; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // A new copy for each row keeps the damage from adding up.
        auto bad = good;
        row.Break(bad);
        Machine fresh;
        AddSaveProgram(fresh);
        fresh.VM = std::make_unique<KvScriptVM>(fresh.Locator, test::TestGlobals(), fresh.Clock);
        EXPECT_THROW(fresh.VM->RestoreProcess(bad), FormatException);
        // A refused restore must leave no trace: this VM was never started, so both counters still
        // stand at 0.
        EXPECT_EQ(fresh.VM->LastThreadId(), 0u);
        EXPECT_EQ(fresh.VM->LastProcessId(), 0u);
    }

    // Shapes the reader refuses.
    const std::vector<std::pair<const char*, Bytes>> shapes = {
        {"truncated", Bytes(save->Process.begin(), save->Process.end() - 3)},
        {"process of 3 fields", WrittenBy([](MsgPackWriter& w) { w.WriteArrayHeader(3); w.WriteUInt(1); w.WriteDouble(0); w.WriteArrayHeader(0); })},
        {"thread of 9 fields", WrittenBy([](MsgPackWriter& w) {
             // The process around it is well formed up to this point: four fields, id 1, clock 0,
             // one thread. Only the thread record is short, as it needs ten fields.
             w.WriteArrayHeader(4); w.WriteUInt(1); w.WriteDouble(0); w.WriteArrayHeader(1); w.WriteArrayHeader(9);
         })},
        {"huge count", Bytes{0x94, 0x01, 0xcb, 0, 0, 0, 0, 0, 0, 0, 0, 0xdd, 0x7f, 0xff, 0xff, 0xff}},
    };
    // The last shape announces 2147483647 threads (dd 7f ff ff ff) and then ends. The reader must
    // answer with a format error, not with a failed attempt to allocate room for that count.
    for (const auto& [name, bytes] : shapes) {
        SCOPED_TRACE(name);
        MsgPackReader r(bytes);
        EXPECT_THROW(KvScriptProcessDump::Read(r), FormatException);
    }
    const std::vector<std::pair<const char*, Bytes>> values = {
        {"unknown tag", Bytes{0x92, 0x09, 0x00}},
        {"constant past the table", Bytes{0x92, 0x06, 0xcc, 0xc8}},
        {"truth value of 5", Bytes{0x92, 0x04, 0x05}},
        {"number without payload", Bytes{0x91, 0x02}},
        {"null with payload", Bytes{0x92, 0x01, 0x00}},
        {"alignment 7", Bytes{0x92, 0x07, 0x91, 0x94, 0x92, 0x93, 0x01, 0x07, 0x00}},
        {"curve segment of 3 points", Bytes{0x92, 0x07, 0x91, 0x93}},
    };
    // Tag and payload are checked together: null must have no payload, a number must have one,
    // constant number 200 (cc c8) is too high, and a curve segment must list four points.
    for (const auto& [name, bytes] : values) {
        SCOPED_TRACE(name);
        MsgPackReader r(bytes);
        EXPECT_THROW(ReadConstantValue(r), FormatException);
    }
}

TEST(SavedScriptState, RestoredIdsMovePastEveryIdTheSaveNames) {
    Machine m;
    TestModule main;
    main.Sub("main", std::move(Asm().Num(1).Builtin(F::log, 1).Ret()));
    m.Locator.Add("main", main);
    m.VM = std::make_unique<KvScriptVM>(m.Locator, test::TestGlobals(), m.Clock);
    KvScriptProcessDump d;
    d.Id = 5;
    d.ClockMilliseconds = 1000;
    // No thread in the dump has this id. The restore accepts that and leaves MainThread() null.
    d.MainThreadId = 9; // ended before the save
    KvScriptThreadDump t;
    t.Id = 4;
    t.CreatorId = 12;
    t.Frames = {{"main", 0, 0}};
    d.Threads = {t};
    auto p = m.VM->RestoreProcess(d);
    EXPECT_EQ(m.VM->LastProcessId(), 5u);
    // The highest of 4, 9 and 12. Ids of a main thread or creator that is no longer there count
    // too, so a new thread can't be mistaken for one of them.
    EXPECT_EQ(m.VM->LastThreadId(), 12u);
    // Raises the counter from 12 to 30, so the next thread gets 31.
    m.VM->ReserveThreadId(30);
    EXPECT_EQ(m.VM->CreateThread(*p, CallFrame{&m.VM->GetModule("main"), 0, 0})->Id, 31u);
    EXPECT_EQ(p->MainThread(), nullptr);
    EXPECT_NEAR(p->NowMilliseconds(), 1000.0, 1e-9);
}

} // namespace
} // namespace kv::script

// Dumping the machine's processes and variables into save records and rebuilding them from a save.
#include "script/vm/KvScriptVM.h"

#include "common/Errors.h"
#include "script/vm/KvxModule.h"
#include "script/format/Opcode.h"
#include "script/vm/SavedScriptState.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace kv::script {

namespace {

double TicksToMilliseconds(std::int64_t ticks) {
    return static_cast<double>(ticks) / static_cast<double>(Clock::TicksPerMillisecond);
}

std::int64_t MillisecondsToTicks(double ms, const char* what) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused together with negative values; zero passes.
    if (!(ms >= 0)) ThrowBadSave(std::string(what) + " is not a time");
    auto span = TimeSpan::TryFromMilliseconds(ms);
    if (!span) ThrowBadSave(std::string(what) + " is out of range");
    return span->Ticks;
}

} // namespace

// Takes the process by non-const reference because committing the pending actions changes it; the
// dump describes the state after that commit.
KvScriptProcessDump KvScriptVM::DumpProcess(KvScriptProcess& process) {
    // Actions queued in the pass that stopped the clock would otherwise be lost with the save.
    process.CommitPendingThreadActions(true);
    KvScriptProcessDump dump;
    dump.Id = process.Id();
    dump.ClockMilliseconds = process.NowMilliseconds();
    // Zero stands for no main thread. RestoreProcess compares this id with each thread's and
    // leaves the main thread null when none matches.
    dump.MainThreadId = process.MainThread() ? process.MainThread()->Id : 0;
    for (const auto& t : process.Threads()) {
        KvScriptThreadDump d;
        d.Id = t->Id;
        d.CreatorId = t->CreatorId;
        if (t->HasFrames() && t->CallStack.Peek().Module) d.ModuleName = t->CallStack.Peek().Module->Name();
        // Frames and stack values are written in the order Items() yields, and RestoreProcess
        // pushes them back in that order, so it has to run from bottom to top.
        for (const auto& f : t->CallStack.Items())
            d.Frames.push_back({f.Module ? f.Module->Name() : std::string(), f.ProgramCounter, f.SubroutineIndex});
        d.Stack.assign(t->Stack.Items().begin(), t->Stack.Items().end());
        if (t->Suspended) {
            d.SuspendedAtMilliseconds = TicksToMilliseconds(t->SuspendedAt);
            // A missing duration stays unset, which keeps a suspension without a sleep apart from
            // a sleep of 0 ms.
            if (t->SleepDuration) d.SleepMilliseconds = TicksToMilliseconds(*t->SleepDuration);
        }
        if (t->DialoguePage) d.DialoguePage = t->DialoguePage->Value();
        d.SelectFlag = t->SelectFlag;
        if (t->JoinedBy) d.JoinedById = t->JoinedBy->Id;
        dump.Threads.push_back(std::move(d));
    }
    return dump;
}

// Works in two passes: the first turns each saved thread into a CheckedThread or throws, the
// second builds threads from the entries at the same index. The id counters are raised last, so a
// refused dump leaves them untouched.
std::shared_ptr<KvScriptProcess> KvScriptVM::RestoreProcess(const KvScriptProcessDump& dump) {
    // Check everything before building anything.
    struct CheckedThread {
        std::vector<CallFrame> Frames;
        std::optional<std::int64_t> SuspendedAt;
        std::optional<std::int64_t> Sleep;
        std::optional<EntityPath> Page;
    };
    std::vector<CheckedThread> checked;
    checked.reserve(dump.Threads.size());
    std::unordered_set<std::uint32_t> ids;
    // The whole id set is filled before joins are checked, because a thread may be joined by one
    // that comes later in the dump.
    for (const auto& t : dump.Threads)
        if (!ids.insert(t.Id).second) ThrowBadSave("thread " + std::to_string(t.Id) + " appears twice");
    const auto base = MillisecondsToTicks(dump.ClockMilliseconds, "the process clock");

    for (const auto& t : dump.Threads) {
        const std::string who = "thread " + std::to_string(t.Id);
        CheckedThread c;
        if (t.Frames.empty()) ThrowBadSave(who + " has no call frames");
        for (const auto& f : t.Frames) {
            const KvxModule* module;
            try {
                module = &GetModule(f.ModuleName);
            } catch (const Exception& e) {
                ThrowBadSave(who + " names module '" + f.ModuleName + "' that cannot be loaded (" + e.what() + ")");
            }
            if (f.SubroutineIndex >= module->SubroutineCount())
                ThrowBadSave(who + " names subroutine " + std::to_string(f.SubroutineIndex) + " of module '" +
                             f.ModuleName + "', which has " + std::to_string(module->SubroutineCount()));
            const auto& sub = module->GetSubroutineCode(f.SubroutineIndex);
            // An offset inside an instruction would make execution take operand bytes for an
            // opcode.
            if (!sub.IsInstructionStart(f.ProgramCounter))
                ThrowBadSave(who + " resumes at offset " + std::to_string(f.ProgramCounter) +
                             ", which is no instruction of " + module->GetRuntimeInfo(f.SubroutineIndex).Name);
            c.Frames.push_back({module, f.ProgramCounter, f.SubroutineIndex});
        }
        if (t.SuspendedAtMilliseconds) {
            c.SuspendedAt = MillisecondsToTicks(*t.SuspendedAtMilliseconds, "a suspension time");
            if (t.SleepMilliseconds) c.Sleep = MillisecondsToTicks(*t.SleepMilliseconds, "a sleep duration");
        }
        if (t.DialoguePage) {
            auto parsed = EntityPath::TryParse(*t.DialoguePage);
            if (parsed.Error != EntityPathError::None || parsed.Path.Empty())
                ThrowBadSave(who + " has the invalid page '" + *t.DialoguePage + "'");
            c.Page = std::move(parsed.Path);
        }
        // Self-joins are refused too. Passing this check is what lets byId.at below find its
        // thread.
        if (t.JoinedById && (!ids.contains(*t.JoinedById) || *t.JoinedById == t.Id))
            ThrowBadSave(who + " is joined by thread " + std::to_string(*t.JoinedById) + ", which is not in the save");
        checked.push_back(std::move(c));
    }

    // The process starts from the saved clock reading and suspension times are restored unshifted,
    // so both share one timeline: clock 5000 with a suspension at 4200 still means 800 ms have
    // passed.
    auto process = std::make_shared<KvScriptProcess>(dump.Id, *clock_, base);
    std::vector<std::shared_ptr<KvScriptThread>> threads;
    std::unordered_map<std::uint32_t, std::shared_ptr<KvScriptThread>> byId;
    std::shared_ptr<KvScriptThread> main;
    std::uint32_t maxThreadId = dump.MainThreadId;
    for (std::size_t i = 0; i < dump.Threads.size(); ++i) {
        const auto& t = dump.Threads[i];
        auto& c = checked[i];
        auto thread = std::make_shared<KvScriptThread>(t.Id, process, t.CreatorId);
        for (const auto& f : c.Frames) thread->CallStack.Push(f);
        for (const auto& v : t.Stack) thread->Stack.Push(v);
        thread->DialoguePage = std::move(c.Page);
        thread->SelectFlag = t.SelectFlag;
        if (c.SuspendedAt) {
            thread->Suspended = true;
            thread->SuspendedAt = *c.SuspendedAt;
            thread->SleepDuration = c.Sleep;
        }
        // Creators and joiners count as well: threads 3 and 5 with a creator 7 that is not in the
        // dump give 7, so the reservation covers ids the save merely mentions.
        maxThreadId = std::max({maxThreadId, t.Id, t.CreatorId, t.JoinedById.value_or(0)});
        if (t.Id == dump.MainThreadId) main = thread;
        byId.emplace(t.Id, thread);
        threads.push_back(std::move(thread));
    }
    // Joins resolve once every thread exists.
    for (std::size_t i = 0; i < dump.Threads.size(); ++i)
        if (const auto& joined = dump.Threads[i].JoinedById) threads[i]->JoinedBy = byId.at(*joined);
    process->RestoreThreads(std::move(threads), std::move(main));

    // Taking the maximum keeps the counter from going back: at 9, restoring process 4 leaves it at
    // 9.
    lastProcessId_ = std::max(lastProcessId_, dump.Id);
    ReserveThreadId(maxThreadId);
    return process;
}

// Pairs names with values by slot and stops at the shorter list, so three names over two values
// give two pairs.
VariableDump KvScriptVM::DumpVariables(GlobalTableKind table) const {
    const auto& values = table == GlobalTableKind::Flags ? flags_ : globals_;
    const auto& names = names_.Names(table);
    VariableDump dump;
    const auto count = std::min(names.size(), values.size());
    dump.Pairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) dump.Pairs.emplace_back(names[i], values[i]);
    return dump;
}

// Matches by name, so a value finds its variable even if the slot number has changed since the
// save. Names that are not found, or whose slot lies past the table, are dropped, and variables
// the dump does not mention keep their value.
void KvScriptVM::RestoreVariables(GlobalTableKind table, const VariableDump& dump) {
    auto values = Table(table);
    for (const auto& [name, value] : dump.Pairs) {
        // A pair without a name gives nothing to look the slot up by.
        if (!name) continue;
        const auto slot = names_.Find(table, *name);
        if (slot && *slot < values.size()) values[*slot] = value;
    }
}

} // namespace kv::script

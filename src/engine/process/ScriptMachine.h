// The script machine as the engine's host and game processes drive it: run a process for one frame, create
// processes, reach the SYSTEM_* variables. The virtual machine implements it; tests use a fake.
#pragma once

#include "engine/entities/VmThread.h"
#include "script/vm/GlobalsLookupTable.h"
#include "script/vm/SavedScriptState.h"
#include "script/vm/SystemVariableAccess.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace kv::script {
class BuiltInFunctions;
}

namespace kv::engine {

// One script process of the machine: its threads, its clock and its queue of thread actions.
class ScriptProcessHandle {
public:
    virtual ~ScriptProcessHandle() = default;
    virtual std::uint32_t Id() const = 0;
    // False once no thread is left and no action is queued.
    virtual bool HasThreads() const = 0;
    virtual bool IsClockRunning() const = 0;
    virtual void StopClock() = 0;
    // Does nothing on a terminated process.
    virtual void StartClock() = 0;
    // Every thread ends; the process never runs again.
    virtual void Terminate() = 0;
    // The thread of that id, or null when the process does not hold it.
    virtual std::shared_ptr<ScriptThreadHandle> FindThread(std::uint32_t threadId) const = 0;
    virtual bool IsSuspended(std::uint32_t threadId) const = 0;
    // Queues a resume action, applied at the process's next commit.
    virtual void QueueResume(std::uint32_t threadId) = 0;
    // The process's saved state, one MessagePack value.
    virtual std::vector<std::uint8_t> Dump() const = 0;
};

// What one run of a process reports.
struct ScriptRunResult {
    std::vector<std::uint32_t> Created;
    std::vector<std::uint32_t> Terminated;
    // Threads whose sleep ran out and that the run woke without a resume action.
    std::vector<std::uint32_t> TimedOut;
};

class ScriptMachine {
public:
    virtual ~ScriptMachine() = default;
    // Runs the process's threads until each has yielded; the token stops the run between passes.
    virtual ScriptRunResult Run(ScriptProcessHandle& process, std::stop_token cancellation) = 0;
    // A process whose main thread starts at the subroutine; an unknown name raises an argument error.
    virtual std::shared_ptr<ScriptProcessHandle> CreateProcess(const std::string& moduleName,
                                                               const std::string& subroutine) = 0;
    // Rebuilds a process from its saved state (ScriptProcessHandle::Dump); a malformed record raises and builds nothing.
    virtual std::shared_ptr<ScriptProcessHandle> RestoreProcess(std::span<const std::uint8_t> dump) = 0;
    virtual script::SystemVariableAccess& SystemVariables() = 0;
    // The engine's built-ins, which every run calls; the interface's defaults serve until they are set.
    virtual void SetBuiltIns(script::BuiltInFunctions* builtIns) = 0;
    // The call stack of the thread whose error left the last run, one line per frame; empty when there is none.
    virtual std::string LastStackTrace() const = 0;

    // The (name, value) pairs of the '$' (Globals) or '#' (Flags) table, in the globals file's order.
    virtual script::VariableDump DumpVariables(script::GlobalTableKind table) const;
    // Writes each saved value into the slot of its name; names the table does not know are skipped.
    virtual void RestoreVariables(script::GlobalTableKind table, const script::VariableDump& dump);
    // Keeps new threads from taking an id that a restored save still names (entity contexts, ended threads).
    virtual void ReserveThreadId(std::uint32_t id) { (void)id; }
};

} // namespace kv::engine

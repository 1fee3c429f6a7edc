// The script virtual machine: compiled modules, the '$' and '#' variable tables, processes and threads, and the
// interpreter that runs a process's threads once per engine frame until each has yielded.
#pragma once

#include "common/Clock.h"
#include "script/primitives/ConstantValue.h"
#include "script/vm/BuiltInFunctionDispatcher.h"
#include "script/vm/BuiltInFunctions.h"
#include "script/vm/GlobalsLookupTable.h"
#include "script/vm/KvScriptProcess.h"
#include "script/vm/KvxModuleCache.h"
#include "script/vm/KvxModuleLocator.h"
#include "script/vm/SystemVariableLookup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kv::script {

// Deepest nesting of calls in one thread: a runaway recursion fails with a script error.
inline constexpr std::size_t MaxCallDepth = 10000;

struct KvScriptProcessDump;
struct VariableDump;

struct RunResult {
    std::vector<std::uint32_t> CreatedThreadIds;
    std::vector<std::uint32_t> TerminatedThreadIds;
};

// One frame of a failing thread's call stack, innermost first.
struct ScriptStackFrame {
    std::string Module;
    std::string Subroutine;
    std::uint32_t ProgramCounter = 0;
};

class KvScriptVM {
public:
    using ConsoleWriter = std::function<void(std::string_view line)>;

    // The globals file bytes give the variable names and the SYSTEM_* slots. Processes take their time from `clock`.
    KvScriptVM(KvxModuleLocator& locator, std::span<const std::uint8_t> globals,
               const Clock& clock = SystemClock::Instance());
    KvScriptVM(const KvScriptVM&) = delete;
    KvScriptVM& operator=(const KvScriptVM&) = delete;

    // Where the console lines of log, fail, fail_msg and the far-call trace go (stdout by default).
    void SetConsole(ConsoleWriter writer) { console_ = std::move(writer); }

    const KvxModule& GetModule(std::string_view name) { return modules_.GetModule(name); }

    std::shared_ptr<KvScriptProcess> CreateProcess(std::string_view moduleName, std::string_view subroutineName);
    std::shared_ptr<KvScriptThread> CreateThread(KvScriptProcess& process, CallFrame frame);
    // The subroutine in the module, else in its imports in order; none when nobody defines it.
    std::shared_ptr<KvScriptThread> CreateThread(KvScriptProcess& process, std::string_view moduleName,
                                                 std::string_view subroutineName);
    std::shared_ptr<KvScriptThread> CreateThread(KvScriptProcess& process, const DialogueBlockToken& token);

    // Runs the process's threads until each has yielded. A stop request ends the run between two executions with an
    // operation-cancelled error. An error raised by a script leaves the run; LastStackTrace() then holds the
    // failing thread's call stack.
    RunResult Run(const std::shared_ptr<KvScriptProcess>& process, BuiltInFunctions& implementation,
                  std::stop_token cancellation = {});
    // Asked now and then while a run goes on (between executions and at backward jumps, so also inside a loop
    // that never yields); true, or a stop request on the run's token, ends the run with an operation-cancelled
    // error. A thread cut off at a jump goes on from that jump in the next run.
    void SetInterruptPoll(std::function<bool()> poll) { interruptPoll_ = std::move(poll); }

    const std::shared_ptr<KvScriptProcess>& CurrentProcess() const noexcept { return current_; }
    // Innermost first; of a stack deeper than twice TraceFramesKeptAtEachEnd only the frames at its two ends.
    const std::vector<ScriptStackFrame>& LastStackTrace() const noexcept { return lastTrace_; }
    std::size_t OmittedTraceFrames() const noexcept { return omittedTraceFrames_; }
    static constexpr std::size_t TraceFramesKeptAtEachEnd = 200;
    // "   at module.subroutine + pc" lines, innermost first, with one "   ... N more frames ..." line where frames
    // were left out.
    std::string FormatLastStackTrace() const;

    // The '$' variable; an Uninitialized one first becomes Numeric 0.
    ConstantValue& GetGlobalRef(std::uint16_t slot);
    ConstantValue& GetFlagRef(std::uint16_t slot);
    std::span<ConstantValue> Globals() noexcept { return globals_; }
    std::span<ConstantValue> Flags() noexcept { return flags_; }
    const SystemVariableLookup& SystemVariables() const noexcept { return system_; }
    ConstantValue& SystemVariableRef(SystemVariable variable) {
        return system_.Get(variable, globals_);
    }
    const GlobalsLookupTable& GlobalNames() const noexcept { return names_; }

    std::uint32_t LastProcessId() const noexcept { return lastProcessId_; }
    std::uint32_t LastThreadId() const noexcept { return lastThreadId_; }

    // Saved state. RestoreProcess checks the whole record against the loaded modules before it builds anything,
    // so a bad save raises one error and changes nothing but the module cache.
    KvScriptProcessDump DumpProcess(KvScriptProcess& process);
    std::shared_ptr<KvScriptProcess> RestoreProcess(const KvScriptProcessDump& dump);
    // Moves the thread-id counter past an id the save names elsewhere (entities, records of ended threads).
    void ReserveThreadId(std::uint32_t id) noexcept {
        if (id > lastThreadId_) lastThreadId_ = id;
    }
    VariableDump DumpVariables(GlobalTableKind table) const;
    void RestoreVariables(GlobalTableKind table, const VariableDump& dump);

    // Executes the thread's top frame until it yields: 0, or 1 when a select loop waits for the next frame.
    int Execute(KvScriptThread& thread);

private:
    // What the run loop would check before it executes the thread again in the same pass.
    struct RunOnState {
        KvScriptProcess* Process = nullptr; // none outside Run, or when the pass has other threads
        std::uint64_t Version = 0;
        const std::stop_token* Cancellation = nullptr;
    };
    // True when a yield of the thread would be followed at once by its next execution, so Execute may go on. It
    // counts as an execution for the interrupt poll, which itself is left to the run loop: a poll that fails
    // here must not cut the thread off before the instruction that just ran.
    bool RunOn(const KvScriptThread& thread) noexcept {
        const KvScriptProcess* p = runOn_.Process;
        if (!p || thread.Suspended || !thread.HasFrames() || p->HasPendingActions() ||
            p->ThreadListVersion() != runOn_.Version || !p->IsRunning() || p->CurrentThread().get() != &thread ||
            runOn_.Cancellation->stop_requested() || pollCountdown_ <= 1)
            return false;
        --pollCountdown_;
        return true;
    }

    std::span<ConstantValue> Table(GlobalTableKind table) noexcept {
        return table == GlobalTableKind::Flags ? std::span<ConstantValue>(flags_) : std::span<ConstantValue>(globals_);
    }
    void CaptureStackTrace(const KvScriptThread& thread);
    void WriteLine(std::string_view line) { console_(line); }
    void PollInterrupt();

    static constexpr std::uint32_t InterruptPollInterval = 1u << 16;

    const Clock* clock_;
    KvxModuleCache modules_;
    std::vector<ConstantValue> globals_;
    std::vector<ConstantValue> flags_;
    BuiltInFunctionDispatcher dispatcher_;
    GlobalsLookupTable names_;
    SystemVariableLookup system_;
    std::shared_ptr<KvScriptProcess> current_;
    std::uint32_t lastProcessId_ = 0;
    std::uint32_t lastThreadId_ = 0;
    BuiltInFunctions* implementation_ = nullptr;
    ConsoleWriter console_;
    std::vector<ScriptStackFrame> lastTrace_;
    std::size_t omittedTraceFrames_ = 0;
    std::int32_t presentProcessSlot_ = -1;
    RunOnState runOn_;
    std::stop_token cancellation_;
    std::function<bool()> interruptPoll_;
    std::uint32_t pollCountdown_ = InterruptPollInterval;
};

} // namespace kv::script

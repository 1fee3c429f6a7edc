/*
 * Puts the engine's process and thread interfaces over the script virtual machine. A handle is a
 * thin wrapper that shares ownership of the machine's own object, and FindThread makes a new one
 * per call, so two handles of one thread are different objects and should be compared by ThreadId.
 * Suspending, resuming or terminating a thread goes through its process's action queue. Run
 * latches the clock, wakes the sleepers whose time is up and then runs the threads, while the
 * SYSTEM_* variables are reached directly in the machine's '$' table.
 */
#include "engine/process/VmScriptMachine.h"

#include "common/Errors.h"
#include "script/vm/SavedScriptState.h"

#include <algorithm>

namespace kv::engine {

namespace {

class VmThreadHandle final : public ScriptThreadHandle {
public:
    explicit VmThreadHandle(std::shared_ptr<script::KvScriptThread> thread) : thread_(std::move(thread)) {}
    std::uint32_t ThreadId() const override { return thread_->Id; }
    // Out of its process's list: terminated. (A creation not yet committed also looks so, but every run commits
    // before the engine asks.)
    bool HasEnded() const override {
        // The thread refers to its process weakly, so a handle does not keep the process alive; a
        // process that is gone counts as ended.
        auto process = thread_->Process.lock();
        if (!process || process->IsTerminated()) return true;
        const auto& threads = process->Threads();
        return std::find(threads.begin(), threads.end(), thread_) == threads.end();
    }
    bool HasCallFrames() const override { return thread_->HasFrames(); }
    std::string StartModule() const override {
        // Gives an empty name when the thread has no frames or its first frame has no module.
        const auto frames = thread_->CallStack.Items();
        return frames.empty() || !frames.front().Module ? std::string() : frames.front().Module->Name();
    }
    void QueueTerminate() override {
        // Without a process there is no queue to put the action in, and the request is dropped;
        // the suspend and resume below do the same.
        if (auto process = thread_->Process.lock()) process->QueueTerminate(thread_);
    }
    void QueueSuspend() override {
        if (auto process = thread_->Process.lock()) process->QueueSuspend(thread_);
    }
    void QueueResume() override {
        if (auto process = thread_->Process.lock()) process->QueueResume(thread_);
    }

private:
    std::shared_ptr<script::KvScriptThread> thread_;
};

class VmProcessHandle final : public ScriptProcessHandle {
public:
    VmProcessHandle(script::KvScriptVM& vm, std::shared_ptr<script::KvScriptProcess> process)
        : vm_(vm), process_(std::move(process)) {}

    std::uint32_t Id() const override { return process_->Id(); }
    // A thread whose creation is still queued is not in the list yet, so an empty list alone does
    // not mean the process is finished.
    bool HasThreads() const override { return !process_->Threads().empty() || process_->PendingActionCount() > 0; }
    bool IsClockRunning() const override { return process_->IsRunning(); }
    void StopClock() override { process_->StopClock(); }
    void StartClock() override { process_->StartClock(); }
    void Terminate() override { process_->Terminate(); }
    std::shared_ptr<ScriptThreadHandle> FindThread(std::uint32_t id) const override {
        auto thread = Find(id);
        return thread ? std::make_shared<VmThreadHandle>(std::move(thread)) : nullptr;
    }
    bool IsSuspended(std::uint32_t id) const override {
        auto thread = Find(id);
        // An unknown id counts as not suspended, which makes GameProcess::ProcessWaits pass over
        // its wait.
        return thread && thread->Suspended;
    }
    void QueueResume(std::uint32_t id) override {
        if (auto thread = Find(id)) process_->QueueResume(std::move(thread));
    }
    std::vector<std::uint8_t> Dump() const override {
        platform::MsgPackWriter w;
        vm_.DumpProcess(*process_).Write(w);
        return w.TakeBuffer();
    }

    const std::shared_ptr<script::KvScriptProcess>& Process() const { return process_; }

private:
    // Searches only the process's current thread list, so a thread that has ended or is not yet
    // committed gives null.
    std::shared_ptr<script::KvScriptThread> Find(std::uint32_t id) const {
        for (const auto& t : process_->Threads())
            if (t->Id == id) return t;
        return nullptr;
    }

    // Not owned: Dump goes through it, so the machine must still exist when a handle is dumped.
    script::KvScriptVM& vm_;
    std::shared_ptr<script::KvScriptProcess> process_;
};

} // namespace

// The SYSTEM_* variables by name in the machine's '$' table.
class VmScriptMachine::Variables final : public script::SystemVariableAccess {
public:
    explicit Variables(script::KvScriptVM& vm) : vm_(vm) {}
    const script::ConstantValue* Find(std::string_view name) const override { return Slot(name); }
    void Set(std::string_view name, script::ConstantValue value) override {
        script::ConstantValue* slot = Slot(name);
        // Writing cannot add a variable: a name without a slot raises an error here, whereas Find
        // returns null for it.
        if (!slot) throw KeyNotFoundException("The game declares no variable '" + std::string(name) + "'.");
        *slot = std::move(value);
    }

private:
    script::ConstantValue* Slot(std::string_view name) const {
        auto slot = vm_.GlobalNames().Find(script::GlobalTableKind::Globals, name);
        auto table = vm_.Globals();
        // A name may have a slot that the table does not reach: slot 12 in a table of 12 values,
        // whose last index is 11, gives null.
        if (!slot || *slot >= table.size()) return nullptr;
        return &table[*slot];
    }
    script::KvScriptVM& vm_;
};

VmScriptMachine::VmScriptMachine(const std::filesystem::path& moduleRoot, const std::filesystem::path& globalsFile,
                                 const Clock& clock)
    : clock_(clock), locator_(moduleRoot) {
    const std::vector<std::uint8_t> globals = script::ReadAllBytes(globalsFile);
    // The virtual machine gets the latched clock rather than its source, so the time it sees moves
    // only when Run latches.
    vm_ = std::make_unique<script::KvScriptVM>(locator_, globals, clock_);
    variables_ = std::make_unique<Variables>(*vm_);
}

// Defined here because the unique_ptr to Variables needs the complete type, which only this file
// has.
VmScriptMachine::~VmScriptMachine() = default;

const std::shared_ptr<script::KvScriptProcess>& VmScriptMachine::ProcessOf(ScriptProcessHandle& handle) {
    // Handles of another implementation, such as a test's fake, fail the cast. The reference
    // returned belongs to the handle and is valid only as long as the handle is.
    auto* own = dynamic_cast<VmProcessHandle*>(&handle);
    if (!own) throw ArgumentException("The process does not belong to this machine.", "process");
    return own->Process();
}

std::shared_ptr<ScriptThreadHandle> VmScriptMachine::ThreadHandle(std::shared_ptr<script::KvScriptThread> thread) {
    return thread ? std::make_shared<VmThreadHandle>(std::move(thread)) : nullptr;
}

std::shared_ptr<ScriptProcessHandle> VmScriptMachine::ProcessHandle(script::KvScriptVM& vm,
                                                                    std::shared_ptr<script::KvScriptProcess> process) {
    return std::make_shared<VmProcessHandle>(vm, std::move(process));
}

ScriptRunResult VmScriptMachine::Run(ScriptProcessHandle& handle, std::stop_token cancellation) {
    // Copied rather than bound as a reference, so the process stays alive through the run even if
    // its handle is released meanwhile.
    const std::shared_ptr<script::KvScriptProcess> process = ProcessOf(handle);
    // Must come before the wake-up below. If the clock latches at 1000, a sleeper due at 1005
    // stays asleep for this whole run, even if the run lasts past 1005, and is reported as timed
    // out by a later one.
    clock_.Latch();
    // Woken here, the run's own wake-up at the same instant finds nobody else: these are all the time-outs.
    ScriptRunResult result;
    result.TimedOut = process->UpdateSuspendedThreads();
    // The built-ins set by the engine are not owned and must outlive the run; the defaults serve
    // while none are set.
    script::RunResult run = vm_->Run(process, builtIns_ ? *builtIns_ : defaults_, cancellation);
    result.Created = std::move(run.CreatedThreadIds);
    result.Terminated = std::move(run.TerminatedThreadIds);
    return result;
}

std::shared_ptr<ScriptProcessHandle> VmScriptMachine::CreateProcess(const std::string& moduleName,
                                                                    const std::string& subroutine) {
    return ProcessHandle(*vm_, vm_->CreateProcess(moduleName, subroutine));
}

std::shared_ptr<ScriptProcessHandle> VmScriptMachine::RestoreProcess(std::span<const std::uint8_t> dump) {
    platform::MsgPackReader r(dump);
    // The record is read in full before the virtual machine is asked to build anything, so an
    // error in reading leaves no half-built process.
    script::KvScriptProcessDump record = script::KvScriptProcessDump::Read(r);
    return ProcessHandle(*vm_, vm_->RestoreProcess(record));
}

script::SystemVariableAccess& VmScriptMachine::SystemVariables() { return *variables_; }

} // namespace kv::engine

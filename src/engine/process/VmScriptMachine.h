// The script machine of the engine over the virtual machine: compiled modules from the module folder, the globals
// file, and a clock that stands still within a frame.
#pragma once

#include "engine/process/ScriptMachine.h"
#include "script/vm/BuiltInFunctions.h"
#include "script/vm/KvScriptVM.h"
#include "script/vm/KvxModuleLocator.h"

#include <filesystem>
#include <memory>

namespace kv::engine {

// The time of the frame's run, taken once when the run starts: a sleeper is woken (and its wait dropped) once, at
// the start of the run, and never again inside it.
class FrameLatchedClock final : public Clock {
public:
    explicit FrameLatchedClock(const Clock& source) : source_(source), latched_(source.NowTicks()) {}
    std::int64_t NowTicks() const override { return latched_; }
    void Latch() {
        std::int64_t now = source_.NowTicks();
        if (now > latched_) latched_ = now;
    }

private:
    const Clock& source_;
    std::int64_t latched_;
};

class VmScriptMachine final : public ScriptMachine {
public:
    VmScriptMachine(const std::filesystem::path& moduleRoot, const std::filesystem::path& globalsFile,
                    const Clock& clock = SystemClock::Instance());
    ~VmScriptMachine() override;

    ScriptRunResult Run(ScriptProcessHandle& process, std::stop_token cancellation) override;
    std::shared_ptr<ScriptProcessHandle> CreateProcess(const std::string& moduleName,
                                                       const std::string& subroutine) override;
    std::shared_ptr<ScriptProcessHandle> RestoreProcess(std::span<const std::uint8_t> dump) override;
    script::SystemVariableAccess& SystemVariables() override;
    void SetBuiltIns(script::BuiltInFunctions* builtIns) override { builtIns_ = builtIns; }
    std::string LastStackTrace() const override { return vm_->FormatLastStackTrace(); }
    script::VariableDump DumpVariables(script::GlobalTableKind table) const override {
        return vm_->DumpVariables(table);
    }
    void RestoreVariables(script::GlobalTableKind table, const script::VariableDump& dump) override {
        vm_->RestoreVariables(table, dump);
    }
    void ReserveThreadId(std::uint32_t id) override { vm_->ReserveThreadId(id); }

    script::KvScriptVM& VM() { return *vm_; }
    // The handle of a thread of the machine, for built-ins that record waits.
    static std::shared_ptr<ScriptThreadHandle> ThreadHandle(std::shared_ptr<script::KvScriptThread> thread);
    static std::shared_ptr<ScriptProcessHandle> ProcessHandle(script::KvScriptVM& vm,
                                                              std::shared_ptr<script::KvScriptProcess> process);
    // The machine's own process behind a handle this machine made.
    static const std::shared_ptr<script::KvScriptProcess>& ProcessOf(ScriptProcessHandle& handle);

private:
    class Variables;

    FrameLatchedClock clock_;
    script::FileSystemKvxModuleLocator locator_;
    std::unique_ptr<script::KvScriptVM> vm_;
    std::unique_ptr<Variables> variables_;
    script::BuiltInFunctions defaults_;
    script::BuiltInFunctions* builtIns_ = nullptr;
};

} // namespace kv::engine

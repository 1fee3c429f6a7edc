// A stand-in for the script machine: processes whose threads, suspensions and clocks the test sets by hand, and runs
// whose results the test scripts.
#pragma once

#include "common/Errors.h"
#include "engine/process/ScriptMachine.h"
#include "engine/support/FakeSystemVariables.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kv::testing {

// The ended flag is the only state that changes. Suspend and resume do nothing here because
// suspension is kept by id in FakeProcess.
class FakeThread final : public engine::ScriptThreadHandle {
public:
    explicit FakeThread(std::uint32_t id) : id_(id) {}
    std::uint32_t ThreadId() const override { return id_; }
    bool HasEnded() const override { return ended; }
    bool HasCallFrames() const override { return !ended; }
    // Takes effect at once, with no queue: HasEnded and HasCallFrames flip together on the next
    // call.
    void QueueTerminate() override { ended = true; }
    void QueueSuspend() override {}
    void QueueResume() override {}
    bool ended = false;

private:
    std::uint32_t id_;
};

class FakeProcess final : public engine::ScriptProcessHandle {
public:
    FakeProcess(std::uint32_t id, std::string module) : module(std::move(module)), id_(id) {}

    std::uint32_t Id() const override { return id_; }
    // Counts map entries, so a thread whose ended flag is set still counts until EndThread or
    // Terminate removes it.
    bool HasThreads() const override { return !threads.empty(); }
    bool IsClockRunning() const override { return clockRunning && !terminated; }
    void StopClock() override { clockRunning = false; }
    // Termination is final: a later start leaves the clock stopped.
    void StartClock() override {
        if (!terminated) clockRunning = true;
    }
    // Drops the threads but keeps the suspended ids and recorded resumes, which a test can still
    // read.
    void Terminate() override {
        terminated = true;
        clockRunning = false;
        threads.clear();
    }
    std::shared_ptr<engine::ScriptThreadHandle> FindThread(std::uint32_t id) const override {
        auto it = threads.find(id);
        return it == threads.end() ? nullptr : it->second;
    }
    bool IsSuspended(std::uint32_t id) const override { return suspended.contains(id); }
    // Only records the request; the id stays in the suspended set until the test removes it.
    void QueueResume(std::uint32_t id) override { resumes.push_back(id); }
    // Only the low byte of the id is kept, so ids must stay below 256 to survive a dump and
    // restore; 300 would come back as 44.
    std::vector<std::uint8_t> Dump() const override { return {0x91, static_cast<std::uint8_t>(id_)}; } // [id]

    // Reusing an id replaces the earlier thread. Passing false doesn't clear an id that is already
    // in the suspended set.
    std::shared_ptr<FakeThread> AddThread(std::uint32_t id, bool isSuspended = true) {
        auto t = std::make_shared<FakeThread>(id);
        threads[id] = t;
        if (isSuspended) suspended.insert(id);
        return t;
    }
    void EndThread(std::uint32_t id) {
        threads.erase(id);
        suspended.erase(id);
    }

    std::string module;
    std::map<std::uint32_t, std::shared_ptr<FakeThread>> threads;
    std::set<std::uint32_t> suspended;
    std::vector<std::uint32_t> resumes;
    bool clockRunning = true;
    bool terminated = false;

private:
    std::uint32_t id_;
};

class FakeScriptMachine final : public engine::ScriptMachine {
public:
    explicit FakeScriptMachine(std::vector<std::string> declared = {}) : variables(std::move(declared)) {}

    engine::ScriptRunResult Run(engine::ScriptProcessHandle& process, std::stop_token) override {
        // The cast is unchecked, so the process must be a FakeProcess, such as one made by this
        // machine.
        auto& fake = static_cast<FakeProcess&>(process);
        // Recorded before the callback, so the run is listed even if onRun throws.
        runs.push_back(fake.module);
        if (onRun) return onRun(fake);
        return {};
    }
    std::shared_ptr<engine::ScriptProcessHandle> CreateProcess(const std::string& moduleName,
                                                               const std::string& subroutine) override {
        // Ids are incremented before use and so start at 1; thread ids keep counting across
        // processes.
        auto p = std::make_shared<FakeProcess>(++lastProcessId, moduleName);
        p->AddThread(++lastThreadId, false);
        created.push_back(moduleName + ":" + subroutine);
        processes.push_back(p);
        return p;
    }
    std::shared_ptr<engine::ScriptProcessHandle> RestoreProcess(std::span<const std::uint8_t> dump) override {
        // The fake's dump is [id].
        if (dump.size() != 2 || dump[0] != 0x91) throw FormatException("not a fake process dump");
        // A restored process has no threads until the test adds them, and lastProcessId doesn't
        // move, so a process created later may get the same id.
        auto p = std::make_shared<FakeProcess>(dump[1], "restored");
        processes.push_back(p);
        return p;
    }
    script::SystemVariableAccess& SystemVariables() override { return variables; }
    void SetBuiltIns(script::BuiltInFunctions* b) override { builtIns = b; }
    std::string LastStackTrace() const override { return trace; }

    // Created and restored processes share one list in order of arrival; at() throws on a bad
    // index.
    FakeProcess& Process(std::size_t i) { return *processes.at(i); }

    FakeSystemVariables variables;
    script::BuiltInFunctions* builtIns = nullptr;
    std::string trace;
    std::function<engine::ScriptRunResult(FakeProcess&)> onRun;
    std::vector<std::string> runs;
    std::vector<std::string> created;
    // Shared ownership keeps each process alive for inspection after the code under test lets go
    // of it.
    std::vector<std::shared_ptr<FakeProcess>> processes;
    std::uint32_t lastProcessId = 0;
    std::uint32_t lastThreadId = 0;
};

} // namespace kv::testing

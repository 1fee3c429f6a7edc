// A machine over hand-assembled modules on a manual clock, with built-ins that wait, fork and select like the engine's.
#pragma once

#include "VmTestSupport.h"

#include "common/Clock.h"
#include "script/vm/KvScriptVM.h"

#include <memory>
#include <string>
#include <vector>

namespace kv::script::test {

class WaitingBuiltIns : public BuiltInFunctions {
public:
    void Wait(TimeSpan t) override {
        auto& p = *VM()->CurrentProcess();
        p.QueueSuspend(p.CurrentThread(), t);
    }
    void CreateProcess(const EntityPath&, const std::string& target) override {
        auto& p = *VM()->CurrentProcess();
        VM()->CreateThread(p, "main", target);
    }
    bool IsChoiceSelected(const EntityPath& p) override {
        Asked.push_back(p.Value());
        return SelectAfter-- <= 0;
    }
    void EndSelect() override { ++SelectEnds; }
    // A save is deferred by the engine: the clock stops until it is done.
    void Save(std::int32_t) override { VM()->CurrentProcess()->StopClock(); }
    void Reset() override { VM()->CurrentProcess()->Terminate(); }

    int SelectAfter = 0;
    int SelectEnds = 0;
    std::vector<std::string> Asked;
};

struct Machine {
    MemoryLocator Locator;
    ManualClock Clock;
    std::unique_ptr<KvScriptVM> VM;
    std::shared_ptr<KvScriptProcess> Process;
    WaitingBuiltIns BuiltIns;
    std::vector<std::string> Lines;

    void Start(const std::string& module = "main", const std::string& sub = "main") {
        VM = std::make_unique<KvScriptVM>(Locator, TestGlobals(), Clock);
        VM->SetConsole([this](std::string_view line) { Lines.emplace_back(line); });
        Process = VM->CreateProcess(module, sub);
    }
    // One engine frame: run, then let the frame's time pass.
    RunResult Frame(double ms = 16) {
        auto r = VM->Run(Process, BuiltIns);
        Clock.AdvanceMilliseconds(ms);
        return r;
    }
    std::string Output() const {
        std::string s;
        for (const auto& l : Lines) s += l + "\n";
        return s;
    }
};

} // namespace kv::script::test

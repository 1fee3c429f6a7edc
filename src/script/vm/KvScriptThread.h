// One cooperative script thread: its call frames, its operand stack and its suspension state.
#pragma once

#include "script/primitives/CompositeBezier.h"
#include "script/primitives/ConstantValue.h"
#include "script/primitives/EntityPath.h"
#include "script/vm/CallFrame.h"
#include "script/vm/ValueStack.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv::script {

class KvScriptProcess;

class KvScriptThread {
public:
    KvScriptThread(std::uint32_t id, std::weak_ptr<KvScriptProcess> process, std::uint32_t creatorId)
        : Id(id), Process(std::move(process)), CreatorId(creatorId) {}

    bool HasFrames() const noexcept { return !CallStack.Empty(); }
    void ClearSuspension() noexcept {
        Suspended = false;
        SuspendedAt = 0;
        SleepDuration.reset();
    }

    std::uint32_t Id;
    std::weak_ptr<KvScriptProcess> Process;
    std::uint32_t CreatorId;
    ValueStack<CallFrame> CallStack;
    ValueStack<ConstantValue> Stack;
    std::optional<EntityPath> DialoguePage;
    bool SelectFlag = false;
    bool WaitingThisFrame = false;
    bool Suspended = false;
    std::int64_t SuspendedAt = 0;               // process clock ticks
    std::optional<std::int64_t> SleepDuration;  // clock ticks
    std::shared_ptr<KvScriptThread> JoinedBy;   // the thread waiting for this one to end
    // Segments of a curve literal being built; per thread because building one can yield. Never saved.
    std::vector<CubicBezierSegment> PendingBezier;
};

} // namespace kv::script

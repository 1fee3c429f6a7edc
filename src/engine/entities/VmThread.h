// The entity that owns one script thread (created by the CreateProcess built-in), addressable by path.
#pragma once

#include "engine/entities/Entity.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv::engine {

// One script thread as its entity sees it. The virtual machine supplies the implementation.
class ScriptThreadHandle {
public:
    virtual ~ScriptThreadHandle() = default;
    virtual std::uint32_t ThreadId() const = 0;
    // The thread has finished executing (its process terminated it).
    virtual bool HasEnded() const = 0;
    virtual bool HasCallFrames() const = 0;
    // Queues the thread's termination on its own process; it ends at the process's next step.
    virtual void QueueTerminate() = 0;
    // Queue a suspension without time-out, or a resume, on the thread's own process.
    virtual void QueueSuspend() = 0;
    virtual void QueueResume() = 0;
    // The module the thread's outermost frame runs in; empty when it has no frames.
    virtual std::string StartModule() const { return {}; }
};

// Creates threads for a VmThread: a new thread of the same process at a target, with its creation queued.
class ScriptThreadFactory {
public:
    virtual ~ScriptThreadFactory() = default;
    // Null when no module defines the target.
    virtual std::shared_ptr<ScriptThreadHandle> CreateThread(const std::string& target) = 0;
    // The same, with the target looked up in `module` and its imports (the module of the running script when it is
    // empty).
    virtual std::shared_ptr<ScriptThreadHandle> CreateThreadIn(const std::string& module, const std::string& target) {
        (void)module;
        return CreateThread(target);
    }
};

struct VmThreadSaveData {
    EntitySaveData Common;
    std::uint32_t ThreadId = 0;
    std::optional<std::string> Target;
    void Write(platform::MsgPackWriter& w) const;
    static VmThreadSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const VmThreadSaveData&, const VmThreadSaveData&) = default;
};

class VmThread final : public Entity {
public:
    VmThread(EntityId id, Entity* parent, ScriptThreadFactory& vm, std::optional<std::string> target,
             std::shared_ptr<ScriptThreadHandle> thread);

    // Rebuilds from a record. `thread` is what the restored process holds under the record's thread id; a thread
    // that had ended before the save is not there, and the entity then holds no thread: idle, and Restart starts
    // a fresh one.
    static std::unique_ptr<VmThread> FromSaveData(const VmThreadSaveData& data, Entity* parent, ScriptThreadFactory& vm,
                                                  std::shared_ptr<ScriptThreadHandle> thread);
    VmThreadSaveData ToSaveData(const World& world) const;

    EntityKind Kind() const override { return EntityKind::VmThread; }
    bool IsIdle() const override;
    // Terminates the thread when it is still alive, then starts a new thread at the same target.
    void Restart();
    void Dispose() override;

    const std::optional<std::string>& Target() const { return target_; }
    ScriptThreadHandle* Thread() const { return thread_.get(); }

private:
    ScriptThreadFactory* vm_;
    std::optional<std::string> target_;
    std::shared_ptr<ScriptThreadHandle> thread_;
    std::uint32_t threadId_;
    // Where the first thread started: a restart from a script of another module still finds the target there.
    std::string module_;
};

} // namespace kv::engine

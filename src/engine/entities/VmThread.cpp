/*
 * Ties a script thread's life to an entity: the entity can end the thread, replace it and save its
 * id and target. Termination is only queued, so an old thread may still exist briefly beside its
 * replacement.
 */
#include "engine/entities/VmThread.h"

namespace kv::engine {

// The id and module are read from the member, as the parameter has been moved from; this relies on
// thread_ being declared before them.
VmThread::VmThread(EntityId id, Entity* parent, ScriptThreadFactory& vm, std::optional<std::string> target,
                   std::shared_ptr<ScriptThreadHandle> thread)
    : Entity(std::move(id), parent), vm_(&vm), target_(std::move(target)), thread_(std::move(thread)),
      threadId_(thread_ ? thread_->ThreadId() : 0), module_(thread_ ? thread_->StartModule() : std::string()) {}

std::unique_ptr<VmThread> VmThread::FromSaveData(const VmThreadSaveData& data, Entity* parent, ScriptThreadFactory& vm,
                                                 std::shared_ptr<ScriptThreadHandle> thread) {
    auto entity = std::make_unique<VmThread>(data.Common.Id, parent, vm, data.Target, std::move(thread));
    entity->IsLocked = data.Common.IsLocked;
    // Without a thread the constructor left 0, so the saved id is put back for the next save.
    if (!entity->thread_) entity->threadId_ = data.ThreadId;
    return entity;
}

VmThreadSaveData VmThread::ToSaveData(const World& world) const {
    return {Entity::ToSaveData(world), thread_ ? thread_->ThreadId() : threadId_, target_};
}

bool VmThread::IsIdle() const { return !thread_ || thread_->HasEnded() || !thread_->HasCallFrames(); }

void VmThread::Restart() {
    if (thread_ && !thread_->HasEnded()) thread_->QueueTerminate();
    // With no target, or none found, the entity ends up without a thread and is idle.
    thread_ = target_ ? vm_->CreateThreadIn(module_, *target_) : nullptr;
    if (thread_) {
        threadId_ = thread_->ThreadId();
        if (module_.empty()) module_ = thread_->StartModule();
    }
}

void VmThread::Dispose() {
    if (thread_ && !thread_->HasEnded()) thread_->QueueTerminate();
}

} // namespace kv::engine

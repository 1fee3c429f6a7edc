/*
 * Holds what the threads of one script process are waiting for, tells which of those waits have
 * come true, and saves and rebuilds the process together with its World and font settings. AddWait
 * keeps one wait per thread id, each with a rising serial. ProcessWaits tests them against the
 * input and the World, and queues a resume in the script process for those that hold, so a thread
 * goes on only once that process commits the action. Dump and Restore meet in GameProcessSaveData,
 * whose waits name their threads by id and so can only be restored over a script process that
 * holds those threads.
 */
#include "engine/process/GameProcess.h"

#include "common/Errors.h"
#include "graphics/RenderItem.h"

namespace kv::engine {

namespace {

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// One whole MessagePack value, as its bytes.
std::vector<std::uint8_t> ReadRawValue(platform::MsgPackReader& r, std::span<const std::uint8_t> data) {
    // The positions before and after Skip bound the value, so the slice is right only when data is
    // the whole buffer the reader started on.
    std::size_t start = r.Position();
    r.Skip();
    return {data.begin() + static_cast<std::ptrdiff_t>(start), data.begin() + static_cast<std::ptrdiff_t>(r.Position())};
}

} // namespace

std::vector<std::uint8_t> GameProcessSaveData::Write() const {
    platform::MsgPackWriter head;
    // Three of the four parts are appended as bytes that are already encoded, so each must hold
    // exactly one MessagePack value; an empty vector would move the parts after it one place
    // forward.
    head.WriteArrayHeader(4);
    std::vector<std::uint8_t> out = head.TakeBuffer();
    Append(out, ScriptProcess);
    Append(out, World);
    // With no waits this still writes an empty array, which keeps the third place filled.
    platform::MsgPackWriter waits;
    waits.WriteArrayHeader(static_cast<std::uint32_t>(Waits.size()));
    for (const auto& w : Waits) w.Write(waits);
    Append(out, waits.Data());
    Append(out, FontSettings);
    return out;
}

GameProcessSaveData GameProcessSaveData::Read(platform::MsgPackReader& r, std::span<const std::uint8_t> bytes) {
    r.ExpectArrayHeader(4);
    GameProcessSaveData data;
    data.ScriptProcess = ReadRawValue(r, bytes);
    data.World = ReadRawValue(r, bytes);
    std::uint32_t n = r.ReadArrayHeader();
    data.Waits.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) data.Waits.push_back(WaitOperationSaveData::Read(r));
    data.FontSettings = ReadRawValue(r, bytes);
    return data;
}

GameProcess::GameProcess(std::shared_ptr<ScriptProcessHandle> scriptProcess,
                         std::shared_ptr<text::FontSettings> fontSettings)
    : GameProcess(std::move(scriptProcess), std::make_shared<kv::engine::World>(), std::move(fontSettings)) {}

GameProcess::GameProcess(std::shared_ptr<ScriptProcessHandle> scriptProcess, std::shared_ptr<kv::engine::World> world,
                         std::shared_ptr<text::FontSettings> fontSettings)
    : scriptProcess_(std::move(scriptProcess)), world_(std::move(world)), fontSettings_(std::move(fontSettings)) {
    // The checks look at the members because the parameters have been moved from by now. The font
    // settings may be null.
    if (!scriptProcess_) throw ArgumentNullException("scriptProcess");
    if (!world_) throw ArgumentNullException("world");
}

GameProcess::~GameProcess() = default;

void GameProcess::AddWait(std::shared_ptr<ScriptThreadHandle> thread, WaitCondition condition,
                          std::optional<script::EntityQuery> query) {
    if (!thread) throw ArgumentNullException("thread");
    // The id is read first, since the handle is moved into the wait below.
    std::uint32_t id = thread->ThreadId();
    waits_.Erase(id); // the new wait goes to the end of the order
    waits_.Set(id, WaitOperation{std::move(thread), condition, std::move(query), nextSerial_++});
}

void GameProcess::EndWaitsRecordedBefore(std::span<const std::uint32_t> threadIds, std::uint64_t serial) {
    // If WaitSerial() gave 5, a wait recorded afterwards has serial 5 or higher and stays, while
    // one with serial 4 is erased. Hence the strict comparison.
    for (std::uint32_t id : threadIds)
        if (const WaitOperation* wait = waits_.Find(id); wait && wait->Serial < serial) waits_.Erase(id);
}

void GameProcess::EndWaits(std::span<const std::uint32_t> threadIds) {
    for (std::uint32_t id : threadIds) waits_.Erase(id);
}

// Works in two passes, because erasing a wait inside ForEach would change the map while it is
// being walked. A wait whose thread is not suspended is passed over but stays recorded.
void GameProcess::ProcessWaits(const WaitInputs& inputs) {
    waits_.ForEach([&](std::uint32_t id, const WaitOperation& wait) {
        if (scriptProcess_->IsSuspended(id) && CheckWaitCondition(wait, inputs)) resumeQueue_.push_back(wait.Thread);
    });
    while (!resumeQueue_.empty()) {
        // The queue shares ownership of the handle, so it is still valid after its wait is erased.
        std::shared_ptr<ScriptThreadHandle> thread = std::move(resumeQueue_.front());
        resumeQueue_.pop_front();
        scriptProcess_->QueueResume(thread->ThreadId());
        waits_.Erase(thread->ThreadId());
    }
}

// Changes nothing, so it can be asked at any time. Apart from UserInput, a condition without a
// query never holds.
bool GameProcess::CheckWaitCondition(const WaitOperation& wait, const WaitInputs& inputs) const {
    // Queries resolve in the waiting thread's own context, where the built-in that recorded the wait resolved them.
    auto matches = [&] { return world_->Query(wait.Thread->ThreadId(), wait.EntityQuery->Text()); };
    // True when no matching render item still runs an animation of this kind. With two matches and
    // one still fading, kind 5 gives false until that fade ends. Entities that are not render
    // items, or that report no animation status, do not hold the wait back, and a query that
    // matches nothing ends it, so a thread does not hang on entities that are gone.
    auto noActiveAnimation = [&](int kind) {
        // Has to come before matches(), which dereferences the query.
        if (!wait.EntityQuery) return false;
        auto found = matches();
        for (Entity* e : found.AsSpan()) {
            if (!dynamic_cast<graphics::RenderItem*>(e)) continue;
            if (auto* status = dynamic_cast<const AnimationStatus*>(e); status && status->IsAnimationActive(kind))
                return false;
        }
        return true;
    };
    switch (wait.Condition) {
    case WaitCondition::UserInput: return inputs.AdvancePressed || inputs.Skipping;
    case WaitCondition::MoveCompleted: return noActiveAnimation(0);
    case WaitCondition::ZoomCompleted: return noActiveAnimation(1);
    case WaitCondition::RotateCompleted: return noActiveAnimation(2);
    case WaitCondition::BezierMoveCompleted: return noActiveAnimation(3);
    case WaitCondition::TransitionCompleted: return noActiveAnimation(4);
    case WaitCondition::FadeCompleted: return noActiveAnimation(5);
    // Asks every matching entity, not just render items, and also holds when nothing matches.
    case WaitCondition::EntityIdle: {
        if (!wait.EntityQuery) return false;
        auto found = matches();
        for (Entity* e : found.AsSpan())
            if (!e->IsIdle()) return false;
        return true;
    }
    // One finished page is enough here. Unlike the idle and animation waits, an empty match keeps
    // the thread waiting, unless the player is skipping.
    case WaitCondition::LineRead: {
        if (!wait.EntityQuery) return false;
        if (inputs.Skipping) return true;
        auto found = matches();
        for (Entity* e : found.AsSpan())
            if (auto* page = dynamic_cast<const DialogueLineStatus*>(e); page && page->IsLineFinished()) return true;
        return false;
    }
    case WaitCondition::None: break;
    }
    return false;
}

std::vector<WaitOperationSaveData> GameProcess::DumpWaits() const {
    std::vector<WaitOperationSaveData> out;
    waits_.ForEach([&](std::uint32_t id, const WaitOperation& wait) {
        if (!scriptProcess_->FindThread(id)) return;
        // The query is saved as its text, which RestoreWaits parses again; the serial is not
        // saved.
        out.push_back(WaitOperationSaveData{
            id, wait.Condition, wait.EntityQuery ? std::optional<std::string>(wait.EntityQuery->Text()) : std::nullopt});
    });
    return out;
}

void GameProcess::RestoreWaits(std::span<const WaitOperationSaveData> waits) {
    for (const auto& saved : waits) {
        std::shared_ptr<ScriptThreadHandle> thread = scriptProcess_->FindThread(saved.ThreadId);
        if (!thread)
            throw KeyNotFoundException("The script process has no thread with id " + std::to_string(saved.ThreadId) +
                                       ".");
        std::optional<script::EntityQuery> query;
        if (saved.EntityQuery) query = script::EntityQuery::Parse(*saved.EntityQuery);
        // Going through AddWait in the saved order keeps that order and gives the waits new
        // serials.
        AddWait(std::move(thread), saved.Condition, std::move(query));
    }
}

GameProcessSaveData GameProcess::Dump(const GameProcessRecordWriters& writers) const {
    // A part whose writer is missing is written as nil, so that the record keeps its shape.
    constexpr std::uint8_t Nil = 0xC0;
    GameProcessSaveData data;
    data.World = writers.World ? writers.World(*world_) : std::vector<std::uint8_t>{Nil};
    // DumpWaits drops the waits of threads the process no longer holds; otherwise RestoreWaits
    // would throw on their ids when the save is loaded.
    data.Waits = DumpWaits();
    data.ScriptProcess = scriptProcess_->Dump();
    data.FontSettings = writers.FontSettings ? writers.FontSettings(fontSettings_.get()) : std::vector<std::uint8_t>{Nil};
    return data;
}

std::shared_ptr<GameProcess> GameProcess::Restore(ScriptMachine& machine, const GameProcessSaveData& data,
                                                  const GameProcessRecordReaders& readers) {
    std::shared_ptr<text::FontSettings> fonts = readers.FontSettings ? readers.FontSettings(data.FontSettings) : nullptr;
    std::shared_ptr<ScriptProcessHandle> script = machine.RestoreProcess(data.ScriptProcess);
    std::shared_ptr<kv::engine::World> world =
        readers.World ? readers.World(data.World, *script) : std::make_shared<kv::engine::World>();
    // The script handle is moved only now, because the World's reader above still needs it. A null
    // World from that reader is refused by the constructor.
    auto process = std::make_shared<GameProcess>(std::move(script), std::move(world), std::move(fonts));
    process->RestoreWaits(data.Waits);
    return process;
}

void GameProcess::Dispose() {
    if (disposed_) return;
    // Set before the work starts, so a call that comes back here during the teardown returns at
    // once.
    disposed_ = true;
    // The script process ends first, so that no thread can run on against a World whose entities
    // are being destroyed.
    scriptProcess_->Terminate();
    waits_.Clear();
    resumeQueue_.clear();
    world_->Dispose();
}

} // namespace kv::engine

// One running game: a script process, the World of its entities, its font settings and the waits of its threads.
#pragma once

#include "engine/OrderedMap.h"
#include "engine/World.h"
#include "engine/process/ScriptMachine.h"
#include "engine/process/WaitOperation.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv::text {
class FontSettings;
}

namespace kv::engine {

// What the animation waits ask of a render item: whether an animation of a kind runs on it
// (Move 0, Zoom 1, Rotate 2, BezierMove 3, Transition 4, Fade 5).
class AnimationStatus {
public:
    virtual ~AnimationStatus() = default;
    virtual bool IsAnimationActive(int kind) const = 0;
};

// What a LineRead wait asks of a dialogue page.
class DialogueLineStatus {
public:
    virtual ~DialogueLineStatus() = default;
    virtual bool IsLineFinished() const = 0;
};

// The frame's input as the waits see it.
struct WaitInputs {
    bool AdvancePressed = false;
    bool Skipping = false;
};

// [script process dump, World, waits, font settings]. The script process, the World and the font settings are kept
// as the encoded MessagePack values their own records read and write.
struct GameProcessSaveData {
    std::vector<std::uint8_t> ScriptProcess;
    std::vector<std::uint8_t> World;
    std::vector<WaitOperationSaveData> Waits;
    std::vector<std::uint8_t> FontSettings;

    std::vector<std::uint8_t> Write() const;
    // `data` is the buffer the reader reads.
    static GameProcessSaveData Read(platform::MsgPackReader& r, std::span<const std::uint8_t> data);
    friend bool operator==(const GameProcessSaveData&, const GameProcessSaveData&) = default;
};

// The records of a game process's parts that other layers own.
struct GameProcessRecordWriters {
    std::function<std::vector<std::uint8_t>(const kv::engine::World&)> World;
    std::function<std::vector<std::uint8_t>(const text::FontSettings*)> FontSettings;
};

// The readers of those parts. The World is rebuilt once the script process exists (its VmThread entities hold the
// restored threads); without a reader the World starts empty.
struct GameProcessRecordReaders {
    std::function<std::shared_ptr<text::FontSettings>(std::span<const std::uint8_t>)> FontSettings;
    std::function<std::shared_ptr<kv::engine::World>(std::span<const std::uint8_t>, ScriptProcessHandle&)> World;
};

class GameProcess {
public:
    // With a new World.
    GameProcess(std::shared_ptr<ScriptProcessHandle> scriptProcess, std::shared_ptr<text::FontSettings> fontSettings);
    // Over an existing World.
    GameProcess(std::shared_ptr<ScriptProcessHandle> scriptProcess, std::shared_ptr<kv::engine::World> world,
                std::shared_ptr<text::FontSettings> fontSettings);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    ScriptProcessHandle& ScriptProcess() const { return *scriptProcess_; }
    const std::shared_ptr<ScriptProcessHandle>& SharedScriptProcess() const { return scriptProcess_; }
    kv::engine::World& World() const { return *world_; }
    const std::shared_ptr<kv::engine::World>& SharedWorld() const { return world_; }
    const std::shared_ptr<text::FontSettings>& FontSettings() const { return fontSettings_; }
    void SetFontSettings(std::shared_ptr<text::FontSettings> settings) { fontSettings_ = std::move(settings); }

    // Records the wait of a thread's new suspension; a wait the thread still had ends with its old suspension.
    void AddWait(std::shared_ptr<ScriptThreadHandle> thread, WaitCondition condition,
                 std::optional<script::EntityQuery> query);
    // The thread was suspended in another way (a plain sleep, a stop), woke by its time-out, or ended: its wait is
    // over.
    void EndWait(std::uint32_t threadId) { waits_.Erase(threadId); }
    void EndWaits(std::span<const std::uint32_t> threadIds);
    // The same for the waits recorded before `serial` (a WaitSerial() taken earlier): a thread whose sleep ran out at
    // the start of a run may have recorded a new wait during it.
    void EndWaitsRecordedBefore(std::span<const std::uint32_t> threadIds, std::uint64_t serial);
    std::uint64_t WaitSerial() const { return nextSerial_; }
    const WaitOperation* FindWait(std::uint32_t threadId) const { return waits_.Find(threadId); }
    std::size_t WaitCount() const { return waits_.Size(); }

    // Resumes the suspended threads whose condition holds.
    void ProcessWaits(const WaitInputs& inputs);
    bool CheckWaitCondition(const WaitOperation& wait, const WaitInputs& inputs) const;

    // The waits as saved, in the order they were recorded; a wait whose thread the process no longer holds is left
    // out.
    std::vector<WaitOperationSaveData> DumpWaits() const;
    // Records the saved waits over the restored script process; a thread id it lacks raises a key-not-found error.
    void RestoreWaits(std::span<const WaitOperationSaveData> waits);
    GameProcessSaveData Dump(const GameProcessRecordWriters& writers) const;
    // Rebuilds a saved process: font settings, the script process through the machine, the World, then the waits.
    static std::shared_ptr<GameProcess> Restore(ScriptMachine& machine, const GameProcessSaveData& data,
                                                const GameProcessRecordReaders& readers);

    // Terminates the script process, then destroys every entity of the World.
    void Dispose();
    bool IsDisposed() const { return disposed_; }

private:
    std::shared_ptr<ScriptProcessHandle> scriptProcess_;
    std::shared_ptr<kv::engine::World> world_;
    std::shared_ptr<text::FontSettings> fontSettings_;
    OrderedMap<std::uint32_t, WaitOperation> waits_;
    std::deque<std::shared_ptr<ScriptThreadHandle>> resumeQueue_;
    std::uint64_t nextSerial_ = 0;
    bool disposed_ = false;
};

} // namespace kv::engine

/*
 * Drives GameContext's main loop and checks the exact order of its steps. The fake renderer, asset
 * loads, saves, voices and window write to one shared Events log, which Loop::Tick clears first,
 * so a test sees the steps of a single tick. Time comes from a manual clock, which makes waits and
 * frame times exact. Most tests use a FakeScriptMachine whose onRun hook plays the script; the
 * MainLoopScripts group runs real script text through VmLoop. The MainLoopRun tests call Run
 * itself and steer it from the window's pump hook.
 */
#include "engine/host/GameContext.h"

#include "engine/host/ScriptBuildCache.h"
#include "engine/process/VmScriptMachine.h"
#include "support/TempFolder.h"
#include "engine/support/VmLoop.h"

#include "common/Errors.h"
#include "engine/process/GameProcess.h"
#include "engine/support/FakeScriptMachine.h"
#include "engine/window/DesktopWindow.h"
#include "platform/fs/Stream.h"

#include <gtest/gtest.h>

namespace kv::engine {
namespace {

using testing::FakeProcess;
using testing::FakeScriptMachine;
using testing::ScriptedWindow;
using testing::VmLoop;
using Events = std::vector<std::string>;

// Writes each call as a short text line, so a whole frame can be compared as one list. Stamps and
// deltas are kept apart from the text, which keeps the expected lists free of times.
class RecordingRenderer final : public FrameRenderer {
public:
    explicit RecordingRenderer(Events& log) : log_(log) {}
    void BeginFrame(const FrameStamp& stamp, FrameTarget target, bool clear) override {
        stamps.push_back(stamp);
        log_.push_back(std::string("begin ") + (target == FrameTarget::Main ? "main" : "capture") +
                       (clear ? " clear" : " keep"));
    }
    void EndFrame() override { log_.push_back("end"); }
    void PrepareItems(std::span<graphics::RenderItem* const> sorted, std::span<graphics::RenderItem* const> unsorted,
                      float delta, bool ready) override {
        deltas.push_back(delta);
        log_.push_back("prepare " + std::to_string(sorted.size()) + "+" + std::to_string(unsorted.size()) +
                       (ready ? " ready" : " loading"));
    }
    void LayoutItems(std::span<graphics::RenderItem* const> items) override {
        log_.push_back("layout " + std::to_string(items.size()));
    }
    void ResolveGlyphs() override { log_.push_back("glyphs"); }
    void RenderItems(std::span<graphics::RenderItem* const> sorted) override {
        log_.push_back("render " + std::to_string(sorted.size()));
    }
    void CopyCaptureTo(graphics::RenderTexture&) override { log_.push_back("copy"); }
    void Present() override { log_.push_back("present"); }

    // Filled by each BeginFrame, captures included, and not cleared by Loop::Tick.
    std::vector<FrameStamp> stamps;
    std::vector<float> deltas;

private:
    Events& log_;
};

class FakeAssets final : public AssetLoads {
public:
    explicit FakeAssets(Events& log) : log_(log) {}
    // Returning false tells the loop that textures are still loading; it must then hold back
    // queued operations and waits but go on drawing.
    bool ResolveAssets() override {
        log_.push_back(pending ? "resolve pending" : "resolve");
        return !pending;
    }
    bool pending = false;

private:
    Events& log_;
};

class FakeSaves final : public SavedGames {
public:
    explicit FakeSaves(Events& log) : log_(log) {}
    std::filesystem::path SaveFolder() const override { return "/saves/test"; }
    void Save(GameContext&, std::uint32_t slot) override {
        log_.push_back("save " + std::to_string(slot));
        // Thrown after the log entry, so a test can still see that the attempt was made.
        if (fail) throw IOException("No space left on device");
    }
    std::shared_ptr<GameProcess> Load(GameContext&, std::uint32_t slot) override {
        log_.push_back("load " + std::to_string(slot));
        if (fail) throw FormatException("The save is damaged.");
        return loaded;
    }
    // Handed out by Load as it stands; a test must set it before it queues a successful load.
    std::shared_ptr<GameProcess> loaded;
    bool fail = false;

private:
    Events& log_;
};

// An empty stream. Only its being there matters, since CreateVoice below ignores what it is given.
class FakeStream final : public platform::Stream {
public:
    std::size_t Read(std::span<std::byte>) override { return 0; }
    std::int64_t Seek(std::int64_t, platform::SeekOrigin) override { return 0; }
    std::int64_t Position() const override { return 0; }
    std::int64_t Length() const override { return 0; }
};

class FakeVoices final : public VoiceOutput {
public:
    class Voice final : public VoiceStream {
    public:
        Voice(Events& log, std::string name) : log_(log), name_(std::move(name)) {}
        void Start() override { log_.push_back("start " + name_); }
        void Dispose() override { log_.push_back("dispose " + name_); }

    private:
        Events& log_;
        std::string name_;
    };

    explicit FakeVoices(Events& log) : log_(log) {}
    std::unique_ptr<platform::Stream> OpenContent(const std::string& path) override {
        log_.push_back("open " + path);
        // CreateVoice receives just a stream, so the path is remembered here to name the voice.
        // This relies on the loop opening a file right before it creates the voice for it.
        last_ = path;
        // Null stands for content that does not exist, chosen by the file name so that a test
        // needs no further setup.
        return path.ends_with("missing.ogg") ? nullptr : std::make_unique<FakeStream>();
    }
    // std::to_string writes 1.0 as "1.000000"; the first three characters keep the log readable.
    void SetVoiceVolume(float volume) override { log_.push_back("volume " + std::to_string(volume).substr(0, 3)); }
    std::shared_ptr<VoiceStream> CreateVoice(std::unique_ptr<platform::Stream>) override {
        return std::make_shared<Voice>(log_, last_);
    }

private:
    Events& log_;
    std::string last_;
};

const std::vector<std::string> DeclaredVariables = {
    "SYSTEM_save_path", "SYSTEM_skip", "SYSTEM_menu_lock", "SYSTEM_backlog_lock", "SYSTEM_skip_lock",
};

// A GameContext over a fake machine and recording services, ticked by hand on a manual clock.
struct Loop {
    // The order of these members matters. The log comes first because the fakes below hold
    // references to it, and the context comes last so that it is destroyed while the clock, window
    // and services it points to still exist.
    Events log;
    DesktopWindow inner{"Loop", 96, 64};
    ScriptedWindow window{inner, log};
    ManualClock clock;
    std::shared_ptr<FakeScriptMachine> machine;
    RecordingRenderer renderer{log};
    FakeAssets assets{log};
    FakeSaves saves{log};
    FakeVoices voices{log};
    std::unique_ptr<GameContext> context;

    explicit Loop(std::vector<std::string> declared = DeclaredVariables)
        : machine(std::make_shared<FakeScriptMachine>(std::move(declared))) {
        GameProfile profile;
        profile.ProductName = "loop";
        profile.DesignWidth = 96;
        profile.DesignHeight = 64;
        StartupServices services;
        services.FrameClock = &clock;
        services.LoadStartupScript = [this](const GameProfile&, const LoadedFonts&, Logger&) {
            LoadedScripts scripts;
            scripts.Machine = machine;
            // Points into the fake machine, which the shared machine member keeps alive as long as
            // the Loop.
            scripts.SystemVariables = &machine->SystemVariables();
            scripts.MainProcess = std::make_shared<GameProcess>(machine->CreateProcess("boot", "main"), nullptr);
            return scripts;
        };
        Config config;
        config.PreferredGraphicsBackend = platform::GraphicsBackend::OpenGL;
        context = GameContext::Create(window, config, profile, services);
        // The loop services are borrowed pointers to members of this struct and are set only after
        // Create, so nothing may tick before this line.
        context->SetLoopServices(LoopServices{&renderer, &assets, &saves, &voices});
    }

    // The cast holds because the processes in these tests come from the fake machine or are
    // FakeProcess objects. Call it again after a reset or a load, since the main process is then
    // another object.
    FakeProcess& Main() { return static_cast<FakeProcess&>(context->MainProcess()->ScriptProcess()); }
    // Runs one tick of 16 ms without Run. Clearing the log first drops whatever was logged between
    // ticks, such as the lines of PlayVoice.
    void Tick() {
        log.clear();
        clock.AdvanceMilliseconds(16);
        context->Tick(FrameStamp{frames++, clock.NowTicks()}, 16.0f);
    }
    const script::ConstantValue* Variable(const char* name) { return machine->variables.Find(name); }
    void Set(const char* name, script::ConstantValue value) { machine->variables.Set(name, std::move(value)); }
    std::int64_t frames = 0;
};

TEST(MainLoopTick, StepsRunInOrder) {
    Loop loop;
    loop.context->QueueDeferredOperation(DeferredOperation::Save(3));
    EXPECT_FALSE(loop.Main().clockRunning); // a queued operation stops the active clock
    loop.Tick();
    // The save falls between resolving assets and preparing items: operations need the assets to
    // be loaded, and the frame should already show their result.
    EXPECT_EQ(loop.log, (Events{"begin main clear", "cursor 0", "resolve", "save 3", "prepare 0+0 ready", "glyphs",
                                "render 0", "end", "present"}));
    EXPECT_EQ(loop.machine->runs, Events{"boot"});
    EXPECT_TRUE(loop.Main().clockRunning); // drained: the clock runs again
}

TEST(MainLoopTick, SystemScriptStartsOnCancelAndEndsInTheTickItsThreadsEnd) {
    Loop loop;
    loop.window.Tap({SDLK_ESCAPE});
    loop.Tick();
    EXPECT_EQ(loop.machine->created, (Events{"boot:main", "sys_menu:main"}));
    ASSERT_TRUE(loop.context->SystemProcess());
    EXPECT_EQ(loop.context->ActiveProcess(), loop.context->SystemProcess());
    EXPECT_FALSE(loop.Main().clockRunning);
    // The tick that opened the menu has closed its frame again, so the menu starts from a finished
    // picture of the game.
    EXPECT_FALSE(loop.context->FrameBegun());

    // The menu's frame draws over the game's last frame; the menu runs while the game waits.
    loop.machine->runs.clear();
    loop.Tick();
    EXPECT_EQ(loop.log.front(), "begin main keep");
    EXPECT_EQ(loop.machine->runs, Events{"sys_menu"});

    // Its last thread ends: it is disposed and the game runs in the same tick.
    loop.machine->onRun = [](FakeProcess& p) {
        // A process without threads counts as ended. The module is checked because the same hook
        // is called again for "boot" later in this tick.
        if (p.module == "sys_menu") p.threads.clear();
        return engine::ScriptRunResult{};
    };
    loop.machine->runs.clear();
    // Taken from the machine's list before the tick, since SystemProcess() is empty afterwards.
    FakeProcess& menu = *loop.machine->processes.at(1);
    loop.Tick();
    EXPECT_EQ(loop.machine->runs, (Events{"sys_menu", "boot"}));
    EXPECT_FALSE(loop.context->SystemProcess());
    EXPECT_TRUE(menu.terminated);
    EXPECT_TRUE(loop.Main().clockRunning);
    // The menu was gone before drawing began, so the frame is the game's own and starts from a
    // cleared target; "keep" is for frames drawn under a menu.
    EXPECT_EQ(loop.log.front(), "begin main clear");
}

TEST(MainLoopTick, SystemInputAndLocks) {
    struct Row {
        const char* name;
        std::vector<const char*> locks;
        std::vector<SDL_Keycode> keys;
        float wheel;
        const char* started; // created system script, or null
        bool skipping;
    };
    // The rows fix the priority: cancel, then wheel, then skip, with the first match ending the
    // search. A menu lock blocks skip as well, but a backlog lock only rules out the wheel: with
    // wheel 1 and Ctrl in the same tick, skipping still starts.
    const Row rows[] = {
        {"cancel opens the menu", {}, {SDLK_ESCAPE}, 0, "sys_menu:main", false},
        {"menu lock: cancel and skip do nothing", {"SYSTEM_menu_lock"}, {SDLK_ESCAPE, SDLK_LCTRL}, 0, nullptr, false},
        {"cancel wins over the wheel and skip", {}, {SDLK_BACKSPACE, SDLK_RCTRL}, 1, "sys_menu:main", false},
        {"wheel up opens the backlog", {}, {}, 1, "sys_backlog:main", false},
        {"wheel down does not", {}, {}, -1, nullptr, false},
        {"backlog lock", {"SYSTEM_backlog_lock"}, {SDLK_LCTRL}, 1, nullptr, true},
        {"skip toggles", {}, {SDLK_LCTRL}, 0, nullptr, true},
        {"skip lock", {"SYSTEM_skip_lock"}, {SDLK_LCTRL}, 0, nullptr, false},
    };
    for (const auto& r : rows) {
        Loop loop;
        for (const char* lock : r.locks) loop.Set(lock, script::ConstantValue::Boolean(true));
        for (SDL_Keycode k : r.keys) loop.window.Tap({k});
        loop.window.next.WheelDelta = r.wheel;
        loop.Tick();
        // The boot process is made at start-up, so it is in the list even when no system script
        // starts.
        Events expected{"boot:main"};
        if (r.started) expected.push_back(r.started);
        EXPECT_EQ(loop.machine->created, expected) << r.name;
        EXPECT_EQ(loop.context->IsSkipping(), r.skipping) << r.name;
        if (r.skipping) {
            // Toggling by key also writes the script variable, so scripts see the same state as
            // the context.
            EXPECT_EQ(loop.Variable("SYSTEM_skip")->ToString(), "true") << r.name;
        }
    }
}

TEST(MainLoopTick, LockValuesWithoutATruthValueCountAsUnlocked) {
    Loop loop;
    // A string has no truth value, so the lock is read as off and the menu opens. SYSTEM_skip is
    // stricter: there a string throws.
    loop.Set("SYSTEM_menu_lock", script::ConstantValue::String("yes"));
    loop.window.Tap({SDLK_ESCAPE});
    loop.Tick();
    EXPECT_TRUE(loop.context->SystemProcess());
}

TEST(MainLoopTick, SkippingComesFromTheVariableAfterEveryScriptStep) {
    Loop loop;
    loop.Tick();
    EXPECT_EQ(loop.Variable("SYSTEM_skip")->ToString(), "0"); // an uninitialised variable becomes 0
    EXPECT_FALSE(loop.context->IsSkipping());

    loop.machine->onRun = [&](FakeProcess&) {
        // A number other than 0 counts as true, so 2 turns skipping on.
        loop.Set("SYSTEM_skip", script::ConstantValue::Numeric(2));
        return engine::ScriptRunResult{};
    };
    loop.Tick();
    EXPECT_TRUE(loop.context->IsSkipping());

    loop.machine->onRun = [&](FakeProcess&) {
        // The value cannot be read as a truth value, and the error leaves the tick instead of
        // being swallowed.
        loop.Set("SYSTEM_skip", script::ConstantValue::String("on"));
        return engine::ScriptRunResult{};
    };
    EXPECT_THROW(loop.Tick(), InvalidOperationException);
}

TEST(MainLoopTick, AGameWithoutOptionalVariablesSkipsOnItsOwnValue) {
    // SYSTEM_skip is not declared here, so the context has no variable to read back and must
    // remember the toggle itself.
    Loop loop(std::vector<std::string>{"SYSTEM_save_path"});
    loop.window.Tap({SDLK_LCTRL});
    loop.Tick();
    EXPECT_TRUE(loop.context->IsSkipping());
    loop.Tick(); // read back from the game's own value, not reset
    EXPECT_TRUE(loop.context->IsSkipping());
}

TEST(MainLoopTick, FocusMovesTakeTheFirstDirectionInOrder) {
    struct Row { std::vector<SDL_Keycode> keys; std::optional<int> direction; };
    // The direction is chosen by a fixed order, not by which key was tapped first: Down comes
    // before Left in the first row, yet the result is 0, while Down alone gives 3.
    const Row rows[] = {
        {{SDLK_DOWN, SDLK_LEFT}, 0},
        {{SDLK_RIGHT, SDLK_UP}, 1},
        {{SDLK_DOWN}, 3},
        {{}, std::nullopt},
    };
    for (const auto& r : rows) {
        Loop loop;
        for (SDL_Keycode k : r.keys) loop.window.Tap({k});
        loop.Tick();
        EXPECT_EQ(loop.context->PendingFocusMove(), r.direction);
    }
}

TEST(MainLoopTick, CursorIsAHandOverTheFocusedElement) {
    Loop loop;
    World& world = loop.context->MainProcess()->World();
    // Resolving yields the id to create under; the entity must be added with that same id for the
    // focus below to find it.
    auto target = world.ResolveForCreate(1, "button");
    world.Add(std::make_unique<BasicEntity>(target->Id, nullptr), world.BasicEntities(), true);
    loop.context->SetFocusedElement(target->Id);
    loop.Tick();
    // Entry 0 is the "begin" line and entry 1 the cursor, which is 0 in the ticks without a
    // focused element.
    EXPECT_EQ(loop.log.at(1), "cursor 1");
}

TEST(MainLoopDeferred, OperationsWaitForTextureLoadsAndRunInQueueOrder) {
    Loop loop;
    loop.assets.pending = true;
    loop.context->QueueDeferredOperation(DeferredOperation::Save(1));
    loop.context->QueueDeferredOperation(DeferredOperation::Save(2));
    loop.Tick();
    // Nothing is dropped while loading goes on: both saves stay queued and the game's clock stays
    // stopped, so no script time passes until they have run.
    EXPECT_EQ(loop.context->PendingDeferredOperations(), 2u);
    EXPECT_FALSE(loop.Main().clockRunning);
    EXPECT_EQ(loop.log.at(2), "resolve pending");
    EXPECT_EQ(loop.log.at(3), "prepare 0+0 loading");

    loop.assets.pending = false;
    loop.Tick();
    EXPECT_EQ(loop.log.at(3), "save 1");
    EXPECT_EQ(loop.log.at(4), "save 2");
    EXPECT_TRUE(loop.Main().clockRunning);
}

TEST(MainLoopDeferred, ACaptureDrawsTheProcessIntoTheTextureAndTheFrameGoesOn) {
    Loop loop;
    // The recorder's CopyCaptureTo ignores its argument, so the address of an int can pose as a
    // texture and no graphics device is needed. The deleter casts back to int to match the new.
    std::shared_ptr<graphics::RenderTexture> texture(reinterpret_cast<graphics::RenderTexture*>(new int(0)),
                                                     [](graphics::RenderTexture* t) { delete reinterpret_cast<int*>(t); });
    loop.context->QueueDeferredOperation(DeferredOperation::Capture(loop.context->MainProcess(), texture));
    loop.Tick();
    // Frames do not nest. The open main frame is ended first, the capture gets its own begin and
    // end, and then the main frame is begun afresh: three begins, three ends and a single present.
    EXPECT_EQ(loop.log, (Events{"begin main clear", "cursor 0", "resolve", "end", "begin capture clear", "layout 0",
                                "glyphs", "render 0", "end", "copy", "begin main clear", "prepare 0+0 ready", "glyphs",
                                "render 0", "end", "present"}));

    // A capture without a texture throws out of the tick, unlike a failed save or load, which is
    // only logged.
    loop.context->QueueDeferredOperation(DeferredOperation::Capture(loop.context->MainProcess(), nullptr));
    EXPECT_THROW(loop.Tick(), InvalidOperationException);
}

TEST(MainLoopDeferred, ALoadInstallsTheRestoredProcessAsMain) {
    Loop loop;
    loop.window.Tap({SDLK_ESCAPE});
    loop.Tick(); // a menu runs
    auto old = loop.context->MainProcess();
    auto restored = std::make_shared<FakeProcess>(40, "boot");
    // Set to false so that the check for true below can pass only if the load itself starts the
    // clock.
    restored->clockRunning = false;
    loop.saves.loaded = std::make_shared<GameProcess>(restored, nullptr);
    loop.context->QueueDeferredOperation(DeferredOperation::Load(5));
    // Plays the part of a path that came in with the save; the loop must replace it with the
    // current save folder, or scripts would go on using the old one.
    loop.Set("SYSTEM_save_path", script::ConstantValue::String("from the save"));
    loop.Tick();
    EXPECT_EQ(loop.context->MainProcess(), loop.saves.loaded);
    EXPECT_FALSE(loop.context->SystemProcess());
    EXPECT_TRUE(old->IsDisposed());
    EXPECT_TRUE(restored->clockRunning);
    EXPECT_EQ(loop.Variable("SYSTEM_save_path")->ToString(), "\"/saves/test\"");
}

// A damaged save or a full disk is logged, and the running game goes on as it was: same process, clock running again.
TEST(MainLoopDeferred, AFailedLoadOrSaveIsLoggedAndTheGameGoesOn) {
    Loop loop;
    auto running = loop.context->MainProcess();
    loop.saves.fail = true;
    loop.context->QueueDeferredOperation(DeferredOperation::Load(3));
    // Queued behind the failing load: finding "save 4" in the log shows that one failure does not
    // discard the rest of the queue.
    loop.context->QueueDeferredOperation(DeferredOperation::Save(4));
    loop.Main().clockRunning = false; // as the Load and Save built-ins leave it
    ASSERT_NO_THROW(loop.Tick());
    EXPECT_EQ(loop.context->MainProcess(), running);
    EXPECT_FALSE(running->IsDisposed());
    EXPECT_TRUE(loop.Main().clockRunning);
    EXPECT_NE(std::find(loop.log.begin(), loop.log.end(), "save 4"), loop.log.end());
    std::vector<std::string> messages;
    for (const auto& e : loop.context->LogRecorder().Events()) messages.push_back(e.Message);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Could not load the game from slot 3: The save is damaged."),
              messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Could not save the game to slot 4: No space left on device"),
              messages.end());
    // A further tick shows that the failures left the loop in a state it can go on from.
    ASSERT_NO_THROW(loop.Tick());
}

TEST(MainLoopProcesses, AResetWhileTheMainProcessRunsStartsAgainOverTheSameWorld) {
    Loop loop;
    // Kept as a plain address to prove that the new process takes over the very same World object
    // and not a copy.
    World* world = &loop.context->MainProcess()->World();
    auto target = world->ResolveForCreate(1, "bg");
    world->Add(std::make_unique<BasicEntity>(target->Id, nullptr), world->BasicEntities(), true);
    // Weak, so that the test does not itself keep the old process alive; a shared pointer here
    // would make the expired() check fail.
    std::weak_ptr<GameProcess> old = loop.context->MainProcess();
    loop.machine->onRun = [&](FakeProcess& p) {
        // Only the first process, with id 1, asks for a reset. Its successor has id 2, so the
        // second tick does not reset again.
        if (p.Id() == 1) loop.context->Reset();
        return engine::ScriptRunResult{{}, {1}, {}};
    };
    loop.Tick();
    EXPECT_EQ(loop.machine->created, (Events{"boot:main", "boot:main"}));
    EXPECT_EQ(&loop.context->MainProcess()->World(), world);
    EXPECT_EQ(world->EntityCount(), 0u);
    EXPECT_TRUE(loop.machine->Process(0).terminated);
    EXPECT_TRUE(old.expired()); // retired at the end of the tick

    loop.machine->runs.clear();
    loop.Tick();
    EXPECT_EQ(loop.machine->runs, Events{"boot"});
    EXPECT_EQ(loop.Main().Id(), 2u);
}

TEST(MainLoopProcesses, WaitsResumeAfterInputAndEndWithTheirThreads) {
    Loop loop;
    FakeProcess& main = loop.Main();
    auto waiting = main.AddThread(10);
    auto ended = main.AddThread(11);
    auto timedOut = main.AddThread(12);
    GameProcess& process = *loop.context->MainProcess();
    // All three threads start with the same key wait and no time limit, so what happens to each
    // wait depends only on what its thread does next.
    for (const auto& t : {waiting, ended, timedOut}) process.AddWait(t, WaitCondition::UserInput, std::nullopt);
    World& world = process.World();
    auto target = world.ResolveForCreate(11, "owned");
    world.Add(std::make_unique<BasicEntity>(target->Id, nullptr), world.BasicEntities(), true);

    loop.machine->onRun = [&](FakeProcess& p) {
        // One run ends thread 11 and puts 12 to sleep anew, reported in the second and third lists
        // of the result. Both lose their old key wait: 11 no longer exists, and 12 must not be
        // woken by a key meant for the earlier wait.
        p.EndThread(11);
        p.suspended.insert(12); // asleep in a new, plain wait
        return engine::ScriptRunResult{{}, {11}, {12}};
    };
    loop.assets.pending = true;
    // Pressed while a texture is loading, so it resumes nobody, and it is not saved up for later
    // either.
    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    EXPECT_TRUE(main.resumes.empty()); // no waits while a texture loads
    EXPECT_EQ(world.EntityCount(), 0u); // the ended thread's idle entity went with it
    // Only the wait of thread 10 is left.
    EXPECT_EQ(process.WaitCount(), 1u);

    // Without the hook the next ticks leave the threads as they are.
    loop.machine->onRun = nullptr;
    loop.assets.pending = false;
    loop.Tick(); // Advance released
    EXPECT_TRUE(main.resumes.empty());
    loop.window.Tap({SDLK_RETURN});
    loop.Tick();
    // Thread 10 is resumed once; 12 stays asleep although the key was pressed.
    EXPECT_EQ(main.resumes, std::vector<std::uint32_t>{10});
}

TEST(MainLoopRun, CancellationEndsTheTickWithABalancedFrameAndExitEndsTheLoop) {
    Loop loop;
    int runs = 0;
    loop.machine->onRun = [&](FakeProcess&) -> engine::ScriptRunResult {
        // Cancels the first run in the middle of its tick. That frame must still be ended, but it
        // is not presented, hence three begins and ends below against two presents.
        if (++runs == 1) throw OperationCanceledException();
        // Exit asked for inside a tick lets the tick finish, so the third frame is still presented
        // and the loop stops before a fourth.
        if (runs == 3) loop.context->RequestExit();
        return {};
    };
    Events all;
    // Moves the lines written so far into all at each pump. The lines after the last pump are
    // added once Run has returned.
    loop.window.onPump = [&] { all.insert(all.end(), loop.log.begin(), loop.log.end()), loop.log.clear(); };
    loop.context->Run(false).get();
    all.insert(all.end(), loop.log.begin(), loop.log.end());
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(std::count(all.begin(), all.end(), "present"), 2);
    EXPECT_EQ(std::count(all.begin(), all.end(), "end"), 3);
    EXPECT_EQ(std::count(all.begin(), all.end(), "begin main clear"), 3);
    EXPECT_EQ(loop.Variable("SYSTEM_save_path")->ToString(), "\"/saves/test\"");
    // Ids run 0, 1, 2: the cancelled tick used up a number as well.
    EXPECT_EQ(loop.context->CurrentFrame().FrameId, 2);
}

TEST(MainLoopRun, FramesAreNumberedAndTimedOnTheFrameClock) {
    Loop loop;
    loop.clock.AdvanceMilliseconds(5); // since the context was built
    int pumps = 0;
    loop.window.onPump = [&] {
        // The clock moves inside the pump, after the loop has taken the frame's time, so the 20 ms
        // show up in the next frame and not in this one.
        loop.clock.AdvanceMilliseconds(20);
        // The window goes away during the third pump, yet that frame is completed: three stamps
        // are expected.
        if (++pumps == 3) loop.window.exists = false;
    };
    loop.context->Run(false).get();
    ASSERT_EQ(loop.renderer.stamps.size(), 3u);
    ASSERT_EQ(loop.renderer.deltas.size(), 3u);
    // The first delta is counted from the building of the context, which gives the 5 ms from
    // above.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(loop.renderer.deltas[i], i == 0 ? 5.0f : 20.0f);
    for (std::int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loop.renderer.stamps[static_cast<std::size_t>(i)].FrameId, i);
        // The stamps are 5, 25 and 45 ms.
        EXPECT_EQ(loop.renderer.stamps[static_cast<std::size_t>(i)].StopwatchTicks, (5 + 20 * i) * Clock::TicksPerMillisecond);
    }
}

TEST(MainLoopVoice, VoicesPlayOneAtATimeInsideTheVoiceFolder) {
    Loop loop;
    loop.context->PlayVoice("alice", "a01.ogg");
    loop.context->PlayVoice("bob", "b01.ogg");
    // The new file is opened before the old voice is disposed, so a file that cannot be opened
    // leaves the current voice playing. The old voice is gone before the new one starts, so the
    // two do not overlap.
    EXPECT_EQ(loop.log, (Events{"open voice/a01.ogg", "volume 1.0", "start voice/a01.ogg", "open voice/b01.ogg",
                                "dispose voice/a01.ogg", "volume 1.0", "start voice/b01.ogg"}));
    EXPECT_EQ(loop.context->GetMediaStream("alice"), nullptr);
    EXPECT_NE(loop.context->GetMediaStream("bob"), nullptr);

    loop.log.clear();
    loop.context->PlayVoice("carol", "missing.ogg"); // no such content: the current voice goes on
    // Both paths leave the voice folder: sub/../../x.ogg goes down one level and up two. They are
    // turned away before OpenContent is called, so the log shows only missing.ogg.
    loop.context->PlayVoice("eve", "../save/x.ogg");
    loop.context->PlayVoice("eve", "sub/../../x.ogg");
    EXPECT_EQ(loop.log, Events{"open voice/missing.ogg"});
    EXPECT_NE(loop.context->GetMediaStream("bob"), nullptr);

    loop.context->StopVoice();
    EXPECT_EQ(loop.context->GetMediaStream("bob"), nullptr);

    loop.window.Tap({SDLK_LCTRL});
    loop.Tick();
    ASSERT_TRUE(loop.context->IsSkipping());
    loop.log.clear();
    // While skipping, a voice is not even opened, so the log stays empty.
    loop.context->PlayVoice("alice", "a02.ogg");
    EXPECT_TRUE(loop.log.empty());
}

} // namespace
} // namespace kv::engine

namespace kv::engine {
namespace {


TEST(MainLoopScripts, KeyWaitsTimeOutsAMenuAndAResetOnTheMachine) {
    // The first script is the game and the second the menu. The variable $again outlives Reset, so
    // the second start of the game takes the branch at the top and exits instead of waiting for a
    // key again.
    VmLoop loop(R"(
    if ($again == true) {
        log("main: again");
        Exit();
        Wait(1000);
    }
    $again = true;
    log("main: waiting for a key");
    WaitKey();
    log("main: key");
    WaitKey(100);
    log("main: timed out");
    Wait(1000);
    log("main: slept");
    Reset();
    log("never");
)", R"(
    log("menu: open");
)");
    EXPECT_EQ(loop.Tick(), Events{"[VM]: main: waiting for a key"});
    EXPECT_EQ(loop.Tick(), Events{});
    loop.window.Tap({SDLK_SPACE});
    EXPECT_EQ(loop.Tick(), Events{}); // resumed at the end of this frame
    EXPECT_EQ(loop.Tick(), Events{"[VM]: main: key"});

    // The key wait times out; the wait it recorded goes with it.
    EXPECT_EQ(loop.Tick(50), Events{});
    EXPECT_EQ(loop.Tick(60), Events{"[VM]: main: timed out"});
    loop.Tick(); // Advance released
    loop.window.Tap({SDLK_SPACE});
    EXPECT_EQ(loop.Tick(), Events{});
    EXPECT_EQ(loop.Tick(), Events{}); // a press does not cut the plain sleep short

    // The menu runs while the game's clock stands still, ends in one frame, and the game goes on in that frame.
    loop.window.Tap({SDLK_ESCAPE});
    loop.Tick();
    ASSERT_TRUE(loop.context->SystemProcess());
    // 5000 ms go by, more than the whole Wait(1000), yet the game does not log "slept" in this
    // frame, because its clock stood still under the menu. It needs the 1000 ms of the next tick.
    EXPECT_EQ(loop.Tick(5000), Events{"[VM]: menu: open"});
    EXPECT_FALSE(loop.context->SystemProcess());
    EXPECT_EQ(loop.Tick(1000), Events{"[VM]: main: slept"});

    // Reset ended the running process; the game starts again over the same World.
    // Exit cancels the rest of the run (the main loop ends that tick and then itself).
    EXPECT_THROW(loop.Tick(), OperationCanceledException);
    // The line was logged before Exit cancelled the run, so output written ahead of a cancellation
    // is kept.
    EXPECT_EQ(loop.console, Events{"[VM]: main: again"});
    EXPECT_TRUE(loop.context->ExitToken().stop_requested());
}

TEST(MainLoopScripts, ASavedProcessComesBackWithItsWaits) {
    VmLoop loop(R"(
    log("waiting");
    WaitKey();
    log("pressed");
)", "");
    loop.Tick();
    GameProcess& main = *loop.context->MainProcess();
    ASSERT_EQ(main.WaitCount(), 1u);
    std::vector<std::uint8_t> saved = main.Dump({}).Write();

    // A second machine over the same script folders and clock. The saved bytes are all that is
    // carried over from the first machine's process, so the wait and the sleeping thread must come
    // from them.
    VmScriptMachine fresh(loop.game.Path() / "content/kvx", loop.game.Path() / "content/kvx/_globals", loop.clock);
    platform::MsgPackReader r(saved);
    auto restored = GameProcess::Restore(fresh, GameProcessSaveData::Read(r, saved), {});
    ASSERT_EQ(restored->WaitCount(), 1u);
    const WaitOperation& wait = *restored->FindWait(1);
    EXPECT_EQ(wait.Condition, WaitCondition::UserInput);
    EXPECT_TRUE(restored->ScriptProcess().IsSuspended(1));

    // The first flag ends the key wait. This has to come before Run, since a suspended thread
    // would not execute and nothing would be logged.
    restored->ProcessWaits(WaitInputs{true, false});
    Events console;
    // The new machine has a console of its own; output of the first loop does not reach this list.
    fresh.VM().SetConsole([&](std::string_view line) { console.emplace_back(line); });
    fresh.Run(restored->ScriptProcess(), {});
    EXPECT_EQ(console, Events{"[VM]: pressed"});
}

TEST(MainLoopScripts, SkippingEndsKeyWaitsAndShortensSleeps) {
    VmLoop loop(R"(
    $SYSTEM_skip = true;
    WaitKey();
    log("a");
    Wait(0);
    Wait(1000);
    log("b");
)", "");
    // The script turns skipping on and then stops at WaitKey. The variable is read after the
    // script step, so the wait already ends in this frame and "a" follows in the next.
    EXPECT_EQ(loop.Tick(), Events{});
    EXPECT_TRUE(loop.context->IsSkipping());
    EXPECT_EQ(loop.Tick(), Events{"[VM]: a"}); // the key wait ended at once; a sleep of 0 does not wait
    // The sleep of 1000 ms is cut to 100 ms: it still holds at 50 and is over at 50 + 60 = 110.
    EXPECT_EQ(loop.Tick(50), Events{});
    EXPECT_EQ(loop.Tick(60), Events{"[VM]: b"}); // a tenth of the second
}

} // namespace
} // namespace kv::engine

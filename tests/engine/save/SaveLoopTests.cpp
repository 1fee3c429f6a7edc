// Saving and loading as the main loop runs them, over the real script machine: a game saved while it waits for a
// key comes back waiting, with its variables; the persistent ones live in the common folder.
#include "engine/host/GameContext.h"

#include "engine/host/ScriptBuildCache.h"
#include "engine/process/GameProcess.h"
#include "engine/process/VmScriptMachine.h"
#include "engine/save/GameSaveManager.h"
#include "engine/window/DesktopWindow.h"
#include "graphics/items/UiElement.h"
#include "support/GameScripts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <iostream>

namespace kv::engine {
namespace {

using Lines = std::vector<std::string>;

// A real window for the device, with key taps set by the test.
class TapWindow final : public GameWindow {
public:
    explicit TapWindow(DesktopWindow& inner) : inner_(inner) {}
    bool Exists() const override { return true; }
    platform::SwapchainSource SwapchainSource() const override { return inner_.SwapchainSource(); }
    const InputSnapshot& PumpEvents() override {
        current_ = next;
        next = InputSnapshot{};
        return current_;
    }
    void SetMousePosition(float, float) override {}
    void SetCursor(CursorKind) override {}
    void Tap(SDL_Keycode key) {
        next.KeyEvents.push_back({key, true});
        next.KeyEvents.push_back({key, false});
    }
    InputSnapshot next;

private:
    DesktopWindow& inner_;
    InputSnapshot current_;
};

struct SavingLoop {
    testing::TempFolder game;
    testing::TempFolder userData;
    Lines console;
    DesktopWindow inner{"SavingLoop", 96, 64};
    TapWindow window{inner};
    ManualClock clock;
    std::unique_ptr<GameContext> context;
    std::int64_t frames = 0;

    explicit SavingLoop(const std::string& mainBody) {
        game.Write("content/kvs/boot.kvs",
                   std::string("chapter main {\n") + testing::RequiredVariables + mainBody + "}\n");
        for (const char* name : {"sys_menu", "sys_backlog", "sys_load", "sys_save"})
            game.Write(std::string("content/kvs/") + name + ".kvs", "chapter main {\n}\n");
        GameProfile profile;
        profile.ContentRoot = "content";
        profile.ScriptRoot = "kvs";
        profile.UseUtf8 = true;
        profile.ProductName = "Saving";
        profile.Name = "Default";
        StartupServices services;
        services.FrameClock = &clock;
        services.LoadStartupScript = [this](const GameProfile& p, const LoadedFonts& fonts, Logger& logger) {
            ScriptMachineFactory factory = [this](const std::filesystem::path& modules,
                                                  const std::filesystem::path& globals) {
                auto machine = std::make_shared<VmScriptMachine>(modules, globals, clock);
                machine->VM().SetConsole([this](std::string_view line) { console.emplace_back(line); });
                return machine;
            };
            return ScriptBuildCache::LoadStartupScript(p, fonts, logger, factory, std::cerr, game.Path());
        };
        services.CreateSaveManager = [this](const GameProfile& p) {
            return std::make_shared<GameSaveManager>(p, GameSaveServices{}, userData.Path());
        };
        Config config;
        config.PreferredGraphicsBackend = platform::GraphicsBackend::OpenGL;
        context = GameContext::Create(window, config, profile, services);
    }

    Lines Tick(double ms = 16) {
        console.clear();
        clock.AdvanceMilliseconds(ms);
        context->Tick(FrameStamp{frames++, clock.NowTicks()}, static_cast<float>(ms));
        return console;
    }
};

TEST(SaveLoop, AGameSavedWhileWaitingComesBackWaitingWithItsVariables) {
    SavingLoop loop(R"(
    $x = 1;
    #seen = 1;
    log("waiting");
    WaitKey();
    if ($x == 1) { log("x is one"); }
    $x = 2;
    #seen = 2;
    WaitKey();
    log("second key");
)");
    GameSaveManager& saves = *loop.context->SaveManager();
    EXPECT_EQ(saves.SaveFolder(), loop.userData.Path() / "Harrowmoor/Saving/Default");
    EXPECT_EQ(loop.Tick(), Lines{"[VM]: waiting"});

    loop.context->QueueDeferredOperation(DeferredOperation::Save(7));
    loop.context->QueueDeferredOperation(DeferredOperation::Save(0));
    loop.Tick();
    EXPECT_TRUE(saves.SaveExists(7));
    EXPECT_TRUE(std::filesystem::is_regular_file(saves.CommonFolder() / "val.kvf"));
    EXPECT_TRUE(loop.context->MainProcess()->ScriptProcess().IsClockRunning());

    loop.window.Tap(SDLK_SPACE);
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Lines{"[VM]: x is one"});

    // The load replaces the main process in the frame it runs; the restored thread waits for its key again, and
    // $x is 1 again while #seen keeps the value it has now.
    std::shared_ptr<GameProcess> before = loop.context->MainProcess();
    loop.context->QueueDeferredOperation(DeferredOperation::Load(7));
    loop.Tick();
    EXPECT_NE(loop.context->MainProcess(), before);
    EXPECT_TRUE(before->IsDisposed());
    const script::ConstantValue* path = loop.context->Machine()->SystemVariables().Find("SYSTEM_save_path");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(*path, script::ConstantValue::String(saves.SaveFolder().string()));
    EXPECT_EQ(loop.Tick(), Lines{});
    loop.window.Tap(SDLK_SPACE);
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Lines{"[VM]: x is one"});

    // Slot 0 brings back the persistent variables saved with it; a later key shows the game still runs.
    loop.context->QueueDeferredOperation(DeferredOperation::Load(0));
    loop.Tick();
    auto* machine = dynamic_cast<VmScriptMachine*>(loop.context->Machine());
    ASSERT_NE(machine, nullptr);
    script::VariableDump flags = machine->DumpVariables(script::GlobalTableKind::Flags);
    bool found = false;
    for (const auto& [name, value] : flags.Pairs)
        if (name && name->find("seen") != std::string::npos) {
            found = true;
            EXPECT_EQ(value, script::ConstantValue::Numeric(1));
        }
    EXPECT_TRUE(found);
    loop.window.Tap(SDLK_SPACE);
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Lines{"[VM]: second key"});
}

// A menu saved while its select runs comes back as choices: the rebuilt state children make the owners choices
// again, with their focus links, and the restored select goes on with the key that chooses.
TEST(SaveLoop, AMenuLoadedFromASaveStillChooses) {
    SavingLoop loop(R"(
    CreateChoice("yes");
    CreateName("yes/MouseUsual");
    CreateChoice("no");
    CreateName("no/MouseUsual");
    SetNextFocus("yes", "no", Right);
    log("menu");
    select {
    case yes: { log("chose yes"); }
    case no: { log("chose no"); }
    }
    WaitKey();
)");
    EXPECT_EQ(loop.Tick(), Lines{"[VM]: menu"});
    loop.context->QueueDeferredOperation(DeferredOperation::Save(3));
    loop.Tick();
    loop.context->QueueDeferredOperation(DeferredOperation::Load(3));
    loop.Tick();
    Entity* yes = loop.context->MainProcess()->World().GetByPath(1, "yes");
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(yes->GetUiElement(), nullptr);
    EXPECT_EQ(yes->GetUiElement()->FocusData().Neighbours[2].Path(), "no");

    for (SDL_Keycode key : {SDLK_RIGHT, SDLK_RIGHT}) {
        loop.window.Tap(key);
        loop.Tick();
        loop.Tick();
    }
    EXPECT_EQ(loop.context->FocusedElement().Path(), "no");
    loop.window.Tap(SDLK_RETURN);
    EXPECT_EQ(loop.Tick(), Lines{"[VM]: chose no"});
}

} // namespace
} // namespace kv::engine

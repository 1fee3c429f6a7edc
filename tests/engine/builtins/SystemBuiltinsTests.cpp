// The sound, backlog and system built-ins driven by compiled scripts on the real machine, on a manual clock.
#include "engine/builtins/Builtins.h"

#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "engine/process/GameProcess.h"
#include "engine/save/GameSaveManager.h"
#include "engine/support/VmLoop.h"
#include "media/MediaFiles.h"
#include "media/XAudio2AudioDevice.h"
#include "platform/audio/ManualVoiceDevice.h"
#include "text/Backlog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace kv::engine {
namespace {

using testing::Events;
using testing::VmLoop;

constexpr std::uint32_t MainThread = 1;

Entity* Find(VmLoop& loop, const std::string& path) {
    return loop.context->MainProcess()->World().GetByPath(MainThread, path);
}

// A content manager over the game's content folder, with loose files written first.
std::function<void(VmLoop&, StartupServices&)> WithContent(std::vector<std::pair<std::string, std::string>> files) {
    return [files = std::move(files)](VmLoop& self, StartupServices& services) {
        for (const auto& [name, bytes] : files) self.game.Write(name, bytes);
        services.CreateContentManager = [&self](platform::GraphicsDevice& device, const GameProfile&) {
            return std::make_shared<content::ContentManager>((self.game.Path() / "content").string(),
                                                             std::make_unique<content::ImagingTextureLoader>(device));
        };
    };
}

TEST(BuiltinsSystem, TimeCountsWholeSecondsOfTheFrameClockAndStringFormatsSafely) {
    VmLoop loop(R"(
    log(Time());
    Wait(980);
    log(Time());
    Wait(1000);
    log(Time());
    log(String("%03d|%-4s|%.2f|%x", 7, "ab", 1.5, 255));
    log(Platform());
    log(String("%n", 1));
)", "");
    EXPECT_EQ(loop.Tick(), Events{"[VM]: 0"});
    EXPECT_EQ(loop.Tick(1000), Events{"[VM]: 1"}); // 1016 ms since the context was built
    EXPECT_EQ(loop.Tick(980), Events{});           // 1996 ms: the sleep needs 2016
    try {
        loop.Tick(20);
        FAIL() << "a %n conversion must not format";
    } catch (const FormatException&) {
    }
    EXPECT_EQ(loop.console, (Events{"[VM]: 2", "[VM]: 007|ab  |1.50|ff",
                                    "[VM]: " + std::to_string(loop.context->Profile().PlatformId)}));
}

TEST(BuiltinsSystem, AvailableFileAnswersOnlyForFilesInsideTheContentFolder) {
    ASSERT_TRUE(std::filesystem::is_regular_file("/etc/passwd"));
    VmLoop loop(R"(
    log(AvailableFile("se/a.wav"));
    log(AvailableFile("se\\a.wav"));
    log(AvailableFile("se/none.wav"));
    log(AvailableFile("se"));
    log(AvailableFile(""));
    log(AvailableFile("../outside.txt"));
    log(AvailableFile("..\\outside.txt"));
    log(AvailableFile("se/../se/a.wav"));
    log(AvailableFile("/etc/passwd"));
)", "", "", WithContent({{"content/se/a.wav", "x"}, {"outside.txt", "x"}}));
    // A folder is no file; any climb is refused, even one that comes back inside; so is an absolute path.
    EXPECT_EQ(loop.Tick(), (Events{"[VM]: true", "[VM]: true", "[VM]: false", "[VM]: false", "[VM]: false",
                                   "[VM]: false", "[VM]: false", "[VM]: false", "[VM]: false"}));
}

// Records the saves and loads the loop hands over.
class RecordingSaves final : public SavedGames {
public:
    explicit RecordingSaves(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path SaveFolder() const override { return folder_; }
    void Save(GameContext&, std::uint32_t slot) override { calls.push_back("save " + std::to_string(slot)); }
    std::shared_ptr<GameProcess> Load(GameContext&, std::uint32_t slot) override {
        calls.push_back("load " + std::to_string(slot));
        return nullptr;
    }
    Events calls;

private:
    std::filesystem::path folder_;
};

TEST(BuiltinsSaves, SaveAndLoadAreDeferredAndSlotsBelowZeroNameNothing) {
    testing::TempFolder userData;
    auto withSaves = [&](VmLoop&, StartupServices& services) {
        services.CreateSaveManager = [&](const GameProfile& profile) {
            GameProfile named = profile;
            named.ProductName = "Builtins";
            named.Name = "Default";
            return std::make_shared<GameSaveManager>(named, GameSaveServices{}, userData.Path());
        };
    };
    VmLoop loop(R"(
    log(ExistSave(3));
    log(ExistSave(4));
    log(ExistSave(-3));
    log(XBOX360_ExistContent());
    Save(-1);
    Load(-2);
    Save(3);
    log("saved");
    WaitKey();
    log(XBOX360_ExistContent());
)", "", "", withSaves);
    GameSaveManager* manager = loop.context->SaveManager();
    ASSERT_NE(manager, nullptr);
    std::filesystem::create_directories(manager->SlotFolder(3));
    std::ofstream(manager->SlotFolder(3) / "0003.sav").put('x');
    RecordingSaves saves(manager->SaveFolder());
    loop.context->SetLoopServices(LoopServices{.Saves = &saves});

    EXPECT_EQ(loop.Tick(), (Events{"[VM]: true", "[VM]: false", "[VM]: false", "[VM]: false"}));
    EXPECT_EQ(saves.calls, Events{"save 3"}); // run by the same frame, after the scripts
    EXPECT_EQ(loop.context->PendingDeferredOperations(), 0u);
    EXPECT_EQ(loop.Tick(), Events{"[VM]: saved"}); // the process's clock stood still until the save was done

    std::ofstream(manager->CommonFolder() / "val.kvf").put('x');
    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: true"});
}

TEST(BuiltinsBacklog, SetBacklogRecordsPlainLinesAndClearBacklogEmptiesThem) {
    VmLoop loop(R"(
    $SYSTEM_last_text = "";
    SetBacklog("Hello there", 0, 0);
    SetBacklog("Second line");
    log($SYSTEM_last_text);
    WaitKey();
    ClearBacklog();
    log("cleared");
    WaitKey();
    SetBacklog("After");
    WaitKey();
)", "");
    text::Backlog* backlog = loop.context->Backlog();
    ASSERT_NE(backlog, nullptr);
    EXPECT_EQ(loop.Tick(), Events{"[VM]: Second line"});
    ASSERT_EQ(backlog->Count(), 2);
    EXPECT_EQ(*(*backlog)[0].Text, u"Hello there");
    EXPECT_EQ(*(*backlog)[1].Text, u"Second line");

    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: cleared"});
    EXPECT_EQ(backlog->Count(), 0);
    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    loop.Tick();
    ASSERT_EQ(backlog->Count(), 1);
    EXPECT_EQ(*(*backlog)[0].Text, u"After");
}

} // namespace
} // namespace kv::engine

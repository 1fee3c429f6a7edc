// The sound, backlog and system built-ins driven by compiled scripts on the real machine, on a manual clock.
#include "engine/builtins/Builtins.h"

#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "engine/process/GameProcess.h"
#include "engine/save/GameSaveManager.h"
#include "engine/support/VmLoop.h"
#include "media/MediaFiles.h"
#include "media/XAudio2AudioDevice.h"
#include "support/doubles/ManualVoiceDevice.h"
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

// The scripts here run on this thread, and lookups of entities and waits must name the same one to
// find what a script made.
constexpr std::uint32_t MainThread = 1;

// Gives null when the path names nothing, which is how the tests show that a creation was refused.
// The pointer is only borrowed from the world.
Entity* Find(VmLoop& loop, const std::string& path) {
    return loop.context->MainProcess()->World().GetByPath(MainThread, path);
}

// A content manager over the game's content folder, with loose files written first.
std::function<void(VmLoop&, StartupServices&)> WithContent(std::vector<std::pair<std::string, std::string>> files) {
    // The returned function owns the file list, because it runs after this call has ended, when
    // the loop sets up its services.
    return [files = std::move(files)](VmLoop& self, StartupServices& services) {
        // Names are relative to the game folder, not the content folder: "content/se/a.wav" is
        // "se/a.wav" to a script, while "outside.txt" lands beside the content folder, where only
        // a climbing path leads.
        for (const auto& [name, bytes] : files) self.game.Write(name, bytes);
        // The factory keeps a reference to the loop, so the loop must still be alive when the
        // content manager is created.
        services.CreateContentManager = [&self](platform::GraphicsDevice& device, const GameProfile&) {
            return std::make_shared<content::ContentManager>((self.game.Path() / "content").string(),
                                                             std::make_unique<content::ImagingTextureLoader>(device));
        };
    };
}

// A tick without an argument moves the clock by 16 ms, so the four ticks land at 16, 1016, 1996
// and 2016 ms. The first sleep starts at 16 and is over at 996; the second starts at 1016, which
// is why 1996 is still too early.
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
    // The exception leaves Tick itself, so this tick returns no events. The lines logged before
    // the bad format are read from loop.console afterwards.
    try {
        loop.Tick(20);
        FAIL() << "a %n conversion must not format";
    } catch (const FormatException&) {
    }
    EXPECT_EQ(loop.console, (Events{"[VM]: 2", "[VM]: 007|ab  |1.50|ff",
                                    "[VM]: " + std::to_string(loop.context->Profile().PlatformId)}));
}

TEST(BuiltinsSystem, AvailableFileAnswersOnlyForFilesInsideTheContentFolder) {
    // The file has to exist on the host. Otherwise the last "false" could mean a missing file and
    // would prove nothing about absolute paths.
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
    // The folder is taken from the real save manager, so both services name the same place while
    // no game is actually written.
    explicit RecordingSaves(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path SaveFolder() const override { return folder_; }
    void Save(GameContext&, std::uint32_t slot) override { calls.push_back("save " + std::to_string(slot)); }
    // Returning null hands the loop no process to switch to. The test expects no load at all, so a
    // call would show up in the list.
    std::shared_ptr<GameProcess> Load(GameContext&, std::uint32_t slot) override {
        calls.push_back("load " + std::to_string(slot));
        return nullptr;
    }
    Events calls;

private:
    std::filesystem::path folder_;
};

// Save and Load with negative slots must leave no entry in the recorder, and ExistSave(-3) must
// answer false although slot 3 exists, so the sign may not be dropped on the way.
TEST(BuiltinsSaves, SaveAndLoadAreDeferredAndSlotsBelowZeroNameNothing) {
    testing::TempFolder userData;
    // The lambdas hold userData by reference. It is declared before the loop and so outlives it.
    auto withSaves = [&](VmLoop&, StartupServices& services) {
        services.CreateSaveManager = [&](const GameProfile& profile) {
            // The profile arrives as const, so the names are set on a copy. The manager writes
            // below the temporary folder, away from the user's own saves.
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
    // Scripts run only inside Tick, so a file written here, after the loop is built, is in place
    // before ExistSave(3) looks. One byte is enough: the check does not need a readable save.
    std::filesystem::create_directories(manager->SlotFolder(3));
    std::ofstream(manager->SlotFolder(3) / "0003.sav").put('x');
    RecordingSaves saves(manager->SaveFolder());
    loop.context->SetLoopServices(LoopServices{.Saves = &saves});

    // "saved" is absent although no key wait stands before it: Save(3) holds the script back until
    // the deferred operation has run.
    EXPECT_EQ(loop.Tick(), (Events{"[VM]: true", "[VM]: false", "[VM]: false", "[VM]: false"}));
    EXPECT_EQ(saves.calls, Events{"save 3"}); // run by the same frame, after the scripts
    EXPECT_EQ(loop.context->PendingDeferredOperations(), 0u);
    EXPECT_EQ(loop.Tick(), Events{"[VM]: saved"}); // the process's clock stood still until the save was done

    // The same query answered false in the first tick, so this file alone turns the second answer
    // to true.
    std::ofstream(manager->CommonFolder() / "val.kvf").put('x');
    // The tap takes two ticks to show: the first one ends the key wait, the next runs the script
    // lines behind it. The other tests follow the same pattern.
    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: true"});
}

// SetBacklog also stores its text in $SYSTEM_last_text, which is why the log prints the second
// line. It accepts calls with and without the two trailing arguments.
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
    // The pointer is fetched once and used to the end, so ClearBacklog has to empty this object
    // rather than put a new one in its place.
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
    // Index 0 now holds the new line: after a clear, counting starts afresh and no old entry stays
    // in front.
    ASSERT_EQ(backlog->Count(), 1);
    EXPECT_EQ(*(*backlog)[0].Text, u"After");
}

// Sounds over a manual voice device and wave files in the content folder.
struct SoundGame {
    // Borrowed: the audio device owns the voice device. It stays null until the audio context
    // factory has run, so the test checks it before pumping.
    platform::ManualVoiceDevice* voices = nullptr;

    // The returned function writes to this object's voices field, so the SoundGame must be
    // declared before the loop and outlive it.
    std::function<void(VmLoop&, StartupServices&)> Configure() {
        return [this](VmLoop& loop, StartupServices& services) {
            // 80 mono samples at 8000 Hz last 10 ms, the value the script reads back from
            // DurationTime and RemainTime.
            const std::vector<std::uint8_t> wav = media::test::MakeWav(std::vector<std::int16_t>(80, 1000), 1, 8000);
            const std::string bytes(wav.begin(), wav.end());
            WithContent({{"content/se/beep.wav", bytes}, {"outside.wav", bytes}})(loop, services);
            services.CreateAudioContext = [this](AudioBackend, Logger&) {
                // One channel at 8000 Hz matches both the wave and the audio parameters below, so
                // no conversion is needed between them.
                auto device = std::make_unique<platform::ManualVoiceDevice>(platform::VoiceFormat{1, 8000});
                // The pointer must be taken before the move below, which leaves device empty.
                voices = device.get();
                return std::make_shared<media::AudioContext>(
                    std::make_unique<media::XAudio2AudioDevice>(
                        media::AudioParameters{media::ChannelLayout::Mono, 8000}, std::move(device)),
                    2);
            };
        };
    }
};

// Waits in real time, at least two seconds in all (4000 x 500 microseconds), since audio work does
// not follow the manual clock. The condition is called again and again, so it may do work of its
// own, such as pumping a device.
template <typename F>
bool Eventually(F condition) {
    for (int i = 0; i < 4000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // One last look after the final sleep, so a change during that sleep still counts.
    return condition();
}

// Three of the four creations must fail: a missing file, a missing parent entity and a path that
// climbs out of the content folder. The remaining sound goes through looping, volume, a fade,
// playback and erasure, with a key wait between stages so the state can be checked.
TEST(BuiltinsSounds, CreatedStoppedThenLoopedVolumedPlayedAndWaitedFor) {
    SoundGame rig;
    VmLoop loop(R"(
    CreateSound("bgm", BGM, "se/beep.wav");
    CreateSound("gone", SE, "se/missing.wav");
    CreateSound("missing/x", SE, "se/beep.wav");
    CreateSound("leak", SE, "../outside.wav");
    log(DurationTime("bgm"));
    log(PassageTime("bgm"));
    log(RemainTime("*"));
    log(DurationTime("nothing"));
    log(RemainTime("nothing"));
    SetLoop("b*", true);
    SetLoopPoint("bgm", 100, 500);
    SetLoopPoint("nothing", 100, 500);
    SetVolume("bgm", 0, 500);
    WaitKey();
    SetLoop("bgm", false);
    SetVolume("bgm", 100, 0);
    WaitKey();
    SetVolume("bgm", 0, 1000);
    WaitPlay("nothing");
    log("no wait");
    Request("bgm", Pause);
    Request("bgm", Play);
    WaitPlay("bgm");
    log("played");
    Request("bgm", Erase);
    WaitKey();
)", "", "", rig.Configure());
    ASSERT_NE(rig.voices, nullptr);
    // RemainTime("*") finds the one sound by wildcard and gives 10. Unknown names give 0 rather
    // than stopping the script.
    EXPECT_EQ(loop.Tick(), (Events{"[VM]: 10", "[VM]: 0", "[VM]: 10", "[VM]: 0", "[VM]: 0"}));
    auto* bgm = dynamic_cast<Sound*>(Find(loop, "bgm"));
    ASSERT_NE(bgm, nullptr);
    EXPECT_EQ(bgm->AudioKind(), script::KvAudioKind::BackgroundMusic);
    EXPECT_FALSE(bgm->IsStarted()); // the script plays it itself
    for (const char* path : {"gone", "missing/x", "leak"}) EXPECT_EQ(Find(loop, path), nullptr) << path;
    EXPECT_TRUE(bgm->Stream().IsLooping());
    ASSERT_TRUE(bgm->Stream().GetLoopRegion());
    // Script milliseconds become ticks at 10,000 each: 100 gives 1,000,000 and 500 gives
    // 5,000,000. The region is kept as given even though the wave lasts only 10 ms.
    EXPECT_EQ(*bgm->Stream().GetLoopRegion(), (media::LoopRegion{1'000'000, 5'000'000}));
    EXPECT_FLOAT_EQ(bgm->GetSourceVolume(), 0.35f); // half of music's seven tenths, at once

    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    loop.Tick();
    EXPECT_FALSE(bgm->Stream().IsLooping());
    ASSERT_NE(bgm->RunningVolumeAnimation(), nullptr);
    // The fade to zero takes 100 ms. After 50 ms the volume must lie strictly between the ends;
    // the next 60 ms make 110, past the end, so the animation is dropped.
    loop.Tick(50);
    EXPECT_GT(bgm->GetSourceVolume(), 0.0f); // the frames advance the fade
    EXPECT_LT(bgm->GetSourceVolume(), 0.35f);
    loop.Tick(60);
    EXPECT_FLOAT_EQ(bgm->GetSourceVolume(), 0.0f);
    EXPECT_EQ(bgm->RunningVolumeAnimation(), nullptr);

    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    // Waiting for a sound that does not exist lets the script pass at once. The wait on "bgm" then
    // holds it, as the operation checked below shows.
    EXPECT_EQ(loop.Tick(), Events{"[VM]: no wait"});
    EXPECT_TRUE(bgm->IsStarted());
    const WaitOperation* wait = loop.context->MainProcess()->FindWait(MainThread);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->ToString(), "WaitOperation { Thread = 1, Condition = EntityIdle, EntityQuery = bgm }");
    EXPECT_EQ(loop.Tick(), Events{});
    // Ticks alone cannot end the wait: the manual voice device plays on only when pumped. Looping
    // was switched off earlier, or the sound would not run out.
    ASSERT_TRUE(Eventually([&] {
        rig.voices->Pump(8);
        return bgm->IsIdle();
    }));
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: played"});
    EXPECT_FALSE(loop.context->MainProcess()->World().IsEnabled(bgm->Id())); // erased: moved out of the active list
}

// Truncation shows below zero: -19,999 ticks give -1, where rounding down would give -2. The
// 64-bit extremes are far outside 32 bits even after division by 10,000, so they must clamp
// instead of wrapping.
TEST(BuiltinsSounds, MillisecondsOfTicksTruncateTowardZeroAndSaturate) {
    const struct {
        std::int64_t ticks;
        std::int32_t ms;
    } cases[] = {
        {0, 0},
        {9'999, 0},
        {10'000, 1},
        {-19'999, -1},
        {123'456'789, 12'345},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(Builtins::TicksToMilliseconds(c.ticks), c.ms) << c.ticks;
}

// A voice whose playing buffer the test sets.
class FakeVoice final : public VoiceStream {
public:
    // Keeps a reference, not a copy, so a voice that is already playing reports whatever the test
    // puts into FakeVoices::samples later. That vector must outlive the voice.
    explicit FakeVoice(const std::vector<std::int16_t>& samples) : samples_(samples) {}
    void Start() override {}
    void Dispose() override {}
    std::vector<std::int16_t> CurrentSamples() const override { return samples_; }

private:
    const std::vector<std::int16_t>& samples_;
};

class FakeVoices final : public VoiceOutput {
public:
    // The path is ignored and a one-byte stream returned, so "a.ogg" need not exist.
    std::unique_ptr<platform::Stream> OpenContent(const std::string&) override {
        return media::test::StreamOf({1});
    }
    void SetVoiceVolume(float) override {}
    std::shared_ptr<VoiceStream> CreateVoice(std::unique_ptr<platform::Stream>) override {
        return std::make_shared<FakeVoice>(samples);
    }
    std::vector<std::int16_t> samples;
};

// Probes count by absolute value, and 32768 for the lowest sample shows that the sum is formed in
// a type wider than 16 bits. An empty buffer gives 0.
TEST(BuiltinsSounds, AmplitudeAveragesFourProbesOfThePlayingVoiceBuffer) {
    VmLoop loop(R"(
    while (true) {
        log(SoundAmplitude(0, "Alice"));
        WaitKey();
    }
)", "");
    FakeVoices voices;
    loop.context->SetLoopServices(LoopServices{.Voices = &voices});
    EXPECT_EQ(loop.Tick(), Events{"[VM]: 0"}); // no voice for her
    // One voice serves all the cases; only the samples behind it change between key presses.
    loop.context->PlayVoice("Alice", "a.ogg");
    const struct {
        std::vector<std::int16_t> samples;
        std::string logged;
    } cases[] = {
        {{}, "0"},
        // Probes at 0, 2, 6 and 6: (1000 + 3000 + 7000 + 7000) / 4.
        {{1000, -2000, -3000, 4000, 5000, 6000, -7000, 8000}, "4500"},
        {{-32768}, "32768"}, // one sample: every probe reads it
        {{-32768, -32768, -32768}, "32768"},
        {{1, 2}, "1"},       // probes 0, 0, 1 and 0: 5 / 4
    };
    for (const auto& c : cases) {
        // The samples must be set before the ticks, because the script reads the amplitude in the
        // second of them.
        voices.samples = c.samples;
        loop.window.Tap({SDLK_SPACE});
        loop.Tick();
        EXPECT_EQ(loop.Tick(), Events{"[VM]: " + c.logged}) << c.logged;
    }
}

// Cursor coordinates lose their fraction toward zero: 12.7 gives 12 and -3.2 gives -3, not -4. The
// script gets them through the variables it passes in.
TEST(BuiltinsInput, CursorPositionAndTriggers) {
    VmLoop loop(R"(
    CursorPosition($x, $y);
    log($x);
    log($y);
    log(XBOX360_PadTrigger(0));
    log(XBOX360_PadTrigger(1));
    WaitKey();
    log(XBOX360_PadTrigger(2));
)", "");
    loop.window.next.MouseX = 12.7f;
    loop.window.next.MouseY = -3.2f;
    // The event is a key press with no release after it, so trigger 0 reads as pressed while
    // trigger 1 stays at 0.
    loop.window.next.KeyEvents.push_back({SDLK_LEFT, true}); // the left trigger's key
    EXPECT_EQ(loop.Tick(), (Events{"[VM]: 12", "[VM]: -3", "[VM]: 1", "[VM]: 0"}));
    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: 0"}); // no such trigger: no pressure
    // A script asking for an unknown trigger gets 0, but the same number range is not forgiven on
    // a direct call: 3 throws. Casting to a reference also makes the test fail if the thread
    // factory is not a Builtins.
    try {
        // The engine side itself knows only triggers 1 and 2.
        dynamic_cast<Builtins&>(loop.context->ThreadFactory()).XBOX360_PadTrigger(3);
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "This program location is expected to be unreachable.");
    }
}

} // namespace
} // namespace kv::engine

/*
 * Checks how GameContext picks a graphics backend, builds its parts at start-up and ends its run.
 * The start-up tests hand Create a set of recording builders that note their thread and order in a
 * StartupLog, then compare the notes once Create has returned. The loop tests drive Run with a
 * window whose pumps throw, or with an exit requested beforehand. Most cases open a real SDL
 * window of 96 by 64, so they need a display and a working OpenGL driver.
 */
#include "engine/host/GameContext.h"

#include "support/TempFolder.h"
#include "engine/window/DesktopWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace kv::engine {
namespace {

using platform::GraphicsBackend;

// The design size equals the size of the test windows, which is why 96 turns up as the framebuffer
// width in later checks.
GameProfile SmallProfile() {
    GameProfile p;
    p.Name = "Default";
    p.ProductName = "test";
    p.ProductDisplayName = "Test";
    p.DesignWidth = 96;
    p.DesignHeight = 64;
    return p;
}

// OpenGL is the default here so that tests do not depend on the platform's own choice;
// std::nullopt leaves the setting unset.
Config GlConfig(std::optional<GraphicsBackend> backend = GraphicsBackend::OpenGL) {
    Config c;
    c.PreferredGraphicsBackend = backend;
    return c;
}

TEST(GameContext, BackendResolution) {
    struct Row { std::optional<GraphicsBackend> preferred; GraphicsBackend used; };
    // Direct3D 11 and Metal are not on this build, nor Vulkan where no device can be made: the platform default serves.
    const Row rows[] = {
        {std::nullopt, platform::PlatformDefaultBackend()},
        {GraphicsBackend::OpenGL, GraphicsBackend::OpenGL},
        {GraphicsBackend::OpenGLES, GraphicsBackend::OpenGLES},
        {GraphicsBackend::Direct3D11, platform::PlatformDefaultBackend()},
        {GraphicsBackend::Metal, platform::PlatformDefaultBackend()},
        {GraphicsBackend::Vulkan, platform::IsBackendSupported(GraphicsBackend::Vulkan) ? GraphicsBackend::Vulkan
                                                                                        : platform::PlatformDefaultBackend()},
    };
    // An unsupported preference is replaced without an error, so a settings file from another
    // platform still starts the game.
    for (const auto& r : rows) EXPECT_EQ(GameContext::ResolveGraphicsBackend(r.preferred), r.used);
}

// Vulkan asked for, or the default, where no Vulkan driver is installed: OpenGL draws, and one line says why. Runs in
// a fresh process, since whether Vulkan is available is found out once per process.
void StartWithoutVulkanDriver(std::optional<GraphicsBackend> setting) {
    // Must come before anything touches Vulkan: the loader reads this variable to find its
    // drivers, and a path that does not exist leaves it with none.
    setenv("VK_ICD_FILENAMES", "/nonexistent/vulkan_icd.json", 1);
    DesktopWindow window("fallback", 96, 64);
    auto [logger, recorder] = GameContext::CreateLogger();
    auto device = GameContext::CreateGraphicsDevice(window, GlConfig(setting), SmallProfile(), logger.get());
    // Counted rather than just found, since a second warning for the same fallback would also be
    // wrong.
    int lines = 0;
    for (const LogEvent& e : recorder->Events())
        if (e.Message.find("Vulkan is not available") != std::string::npos) ++lines;
    bool ok = device->BackendType() == GraphicsBackend::OpenGL && lines == 1 &&
              device->MainSwapchain()->Framebuffer().Width() == 96;
    // The parent process sees only the exit code and the error output, so all the checks are
    // folded into one value.
    std::exit(ok ? 0 : 1);
}

TEST(GameContext, WithoutAVulkanDriverDrawsOnOpenGLAndSaysWhy) {
    // This style starts the test binary again for the child instead of only forking, so nothing
    // this process has already found out about Vulkan is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT matches the pattern against the child's stderr, so the warning has to be printed
    // as well as recorded. The bracketed part must hold some reason.
    EXPECT_EXIT(StartWithoutVulkanDriver(GraphicsBackend::Vulkan), ::testing::ExitedWithCode(0),
                "Vulkan is not available \\(.+\\); drawing with OpenGL\\.");
    EXPECT_EXIT(StartWithoutVulkanDriver(std::nullopt), ::testing::ExitedWithCode(0),
                "Vulkan is not available \\(.+\\); drawing with OpenGL\\.");
}

TEST(GameContext, FontFiles) {
    testing::TempFolder game;
    // The msgothic path is listed even for an empty folder, and stays first when the game brings
    // its own fonts.
    EXPECT_EQ(GameContext::FontFiles(game.Path()),
              std::vector<std::filesystem::path>{std::filesystem::path("\\Fonts\\msgothic.ttc")});
    // Written before a.ttf on purpose: the result below is in name order, not in the order of
    // creation.
    game.Write("Fonts/b.otf", "x");
    game.Write("Fonts/a.ttf", "x");
    game.Write("Fonts/sub/c.ttf", "x"); // only files directly in the folder
    EXPECT_EQ(GameContext::FontFiles(game.Path()),
              (std::vector<std::filesystem::path>{"\\Fonts\\msgothic.ttc", game.Path() / "Fonts/a.ttf",
                                                  game.Path() / "Fonts/b.otf"}));
}

// Records what each builder saw, on which thread, in which order.
struct StartupLog {
    // Guards events only, because builders on several threads append to it. The other fields are
    // each set by one builder and read after Create returns.
    std::mutex lock;
    std::vector<std::string> events;
    std::thread::id audioThread, fontsThread, scriptThread, contentThread;
    bool contextCurrentForContent = false;
    std::optional<AudioBackend> audioBackend;
    std::vector<std::filesystem::path> fontFiles;

    void Add(std::string e) {
        std::lock_guard g(lock);
        events.push_back(std::move(e));
    }
    // An event that was never recorded gets SIZE_MAX, so it fails as the left side of EXPECT_LT
    // instead of passing unnoticed.
    std::size_t IndexOf(const std::string& e) {
        std::lock_guard g(lock);
        auto it = std::find(events.begin(), events.end(), e);
        return it == events.end() ? SIZE_MAX : static_cast<std::size_t>(it - events.begin());
    }
};

// The builders keep a reference to log, so it must outlive the returned services. Those that
// return null or empty parts show that Create copes with them.
StartupServices RecordingServices(StartupLog& log) {
    StartupServices s;
    s.CreateAudioContext = [&log](AudioBackend backend, Logger&) {
        log.audioThread = std::this_thread::get_id();
        log.audioBackend = backend;
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // still running while the device is made
        log.Add("audio done");
        return nullptr;
    };
    s.LoadFonts = [&log](const GameProfile&, const std::vector<std::filesystem::path>& files) {
        log.fontsThread = std::this_thread::get_id();
        log.fontFiles = files;
        // The delay makes a script step that does not wait for the fonts show up as "scripts
        // start" before "fonts done".
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log.Add("fonts done");
        return LoadedFonts{};
    };
    s.LoadStartupScript = [&log](const GameProfile&, const LoadedFonts&, Logger&) {
        log.scriptThread = std::this_thread::get_id();
        log.Add("scripts start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log.Add("scripts done");
        return LoadedScripts{};
    };
    s.CreateContentManager = [&log](platform::GraphicsDevice&, const GameProfile&) {
        log.contentThread = std::this_thread::get_id();
        // SDL keeps the current GL context per thread, so a non-null result means the device's
        // context is current on the very thread that builds content.
        log.contextCurrentForContent = SDL_GL_GetCurrentContext() != nullptr;
        log.Add("content");
        return nullptr;
    };
    s.CreateSaveManager = [&log](const GameProfile&) {
        log.Add("save manager");
        return nullptr;
    };
    s.CreateRenderContext = [&log](const RenderContextParts& parts) {
        // Putting the width into the event text proves that the parts carry the real swapchain: a
        // 96 wide window gives "render context 96".
        log.Add("render context " + std::to_string(parts.Swapchain.Framebuffer().Width()));
        return nullptr;
    };
    return s;
}

TEST(GameContext, StartupOrderAndThreads) {
    DesktopWindow window("Startup", 96, 64);
    StartupLog log;
    testing::TempFolder game;
    game.Write("Fonts/x.ttf", "x");
    StartupServices services = RecordingServices(log);
    services.GameFolder = game.Path();
    services.RandomSeed = 1234;
    auto context = GameContext::Create(window, GlConfig(), SmallProfile(), services);

    auto me = std::this_thread::get_id();
    EXPECT_EQ(log.contentThread, me);
    EXPECT_TRUE(log.contextCurrentForContent); // the device was made on this thread before the content manager
    EXPECT_NE(log.audioThread, me);
    EXPECT_NE(log.fontsThread, me);
    EXPECT_NE(log.scriptThread, me);
    EXPECT_LT(log.IndexOf("fonts done"), log.IndexOf("scripts start"));
    // Audio and scripts run on other threads with no fixed order between them; what counts is that
    // both are finished before the save manager is made.
    for (const char* before : {"audio done", "scripts done"})
        EXPECT_LT(log.IndexOf(before), log.IndexOf("save manager")) << before;
    EXPECT_LT(log.IndexOf("save manager"), log.IndexOf("render context 96"));
    EXPECT_EQ(log.audioBackend, AudioBackend::XAudio2); // unset setting
    // The msgothic path plus the x.ttf written above.
    EXPECT_EQ(log.fontFiles.size(), 2u);
    EXPECT_EQ(context->RandomSeed(), 1234u);
    EXPECT_EQ(context->Device().BackendType(), GraphicsBackend::OpenGL);
    EXPECT_EQ(context->Swapchain().Framebuffer().Width(), 96u);
    EXPECT_EQ(context->Audio(), nullptr); // no audio layer yet: nothing stands in
}

TEST(GameContext, ConfiguredAudioBackendReachesTheBuilder) {
    DesktopWindow window("Audio", 96, 64);
    StartupLog log;
    Config config = GlConfig();
    config.PreferredAudioBackend = AudioBackend::Null;
    GameContext::Create(window, config, SmallProfile(), RecordingServices(log));
    EXPECT_EQ(log.audioBackend, AudioBackend::Null);
}

TEST(GameContext, TaskFailureEndsStartup) {
    DesktopWindow window("Failing", 96, 64);
    StartupServices services;
    // Thrown in a builder that runs off the calling thread, so Create has to carry the exception
    // over and rethrow it with its type intact.
    services.LoadStartupScript = [](const GameProfile&, const LoadedFonts&, Logger&) -> LoadedScripts {
        throw FileNotFoundException("Could not find file 'boot.kvs'.");
    };
    EXPECT_THROW(GameContext::Create(window, GlConfig(), SmallProfile(), services), FileNotFoundException);
}

// A window over a real SDL window whose pumps can be made to fail.
class FailingWindow final : public GameWindow {
public:
    explicit FailingWindow(DesktopWindow& inner) : inner_(inner) {}
    // A stop for the test itself: if neither exception ended the loop, the window would close
    // after the third pump instead of looping for ever.
    bool Exists() const override { return pumps_ < 3; }
    platform::SwapchainSource SwapchainSource() const override { return inner_.SwapchainSource(); }
    const InputSnapshot& PumpEvents() override {
        ++pumps_;
        // The first pump cancels and the second fails, so one run covers both: cancellation is
        // swallowed, the other error gets out.
        if (pumps_ == 1) throw OperationCanceledException();
        if (pumps_ == 2) throw InvalidOperationException("pump failed");
        return snapshot_;
    }
    void SetMousePosition(float, float) override {}
    void SetCursor(CursorKind) override {}
    int Pumps() const { return pumps_; }

private:
    DesktopWindow& inner_;
    int pumps_ = 0;
    InputSnapshot snapshot_;
};

TEST(GameContext, CancellationEndsOnlyTheTickAndErrorsEscapeTheRun) {
    DesktopWindow inner("Loop", 96, 64);
    FailingWindow window(inner);
    auto context = GameContext::Create(window, GlConfig(), SmallProfile());
    auto run = context->Run(false);
    try {
        run.get();
        ADD_FAILURE() << "the error did not escape";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "pump failed");
    }
    EXPECT_EQ(window.Pumps(), 2); // the cancelled first tick did not end the loop
    // Ids start at 0 and the cancelled tick used that one, so the failing tick is 1. The time
    // varies from run to run, so it is copied from the actual value and only the id is really
    // compared.
    EXPECT_EQ(context->CurrentFrame(), (FrameStamp{1, context->CurrentFrame().StopwatchTicks}));
}

TEST(GameContext, ExitRequestEndsTheLoop) {
    DesktopWindow window("Exit", 96, 64);
    auto context = GameContext::Create(window, GlConfig(GraphicsBackend::OpenGLES), SmallProfile());
    // Asked for before Run, so the loop must test for exit before its first frame; the stamp then
    // keeps its initial id of -1.
    context->RequestExit();
    context->Run(false).get();
    EXPECT_FALSE(context->CurrentFrame().IsValid()); // no frame ran
    EXPECT_TRUE(window.Exists());
}

TEST(FrameStamp, TextForm) {
    EXPECT_EQ((FrameStamp{3, 120}).ToString(), "FrameStamp { FrameId = 3, StopwatchTicks = 120, IsValid = True }");
    EXPECT_EQ(FrameStamp{}.ToString(), "FrameStamp { FrameId = -1, StopwatchTicks = -1, IsValid = False }");
}

} // namespace
} // namespace kv::engine

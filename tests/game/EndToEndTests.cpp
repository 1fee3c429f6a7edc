/*
 * Exercises the engine both inside the test process, through Program::StartUp and Run, and as the
 * separate binary KV_ENGINE_BINARY, judged by its exit status, console output and files. Tests
 * that start it build a temporary game folder from the same parts (config.json, profiles.json and
 * the scripts), then vary or leave out one of them. In-process runs end by an SDL quit event that
 * must be queued before Run is called. RunEngineIn and RunEngineSplit block until the child ends,
 * so tests that signal the engine or must survive a hang use EngineProcess, which polls and sends
 * the output to files in the game folder.
 */
#include "engine/host/Program.h"
#include "engine/save/GameSaveData.h"
#include "platform/imaging/PngEncoder.h"

#include "support/GameScripts.h"
#include "support/TempFolder.h"
#include "platform/gpu/VkGraphicsDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <chrono>
#include <optional>
#include <thread>
#include <unistd.h>

namespace kv::engine {
namespace {

using platform::GraphicsBackend;
using kv::testing::RequiredVariables;

// Some keys stand both at the root and in the active profile with different values, so a test can
// tell which one won: the window must be 200 x 120 and not 640 x 480, and titled "End To End" and
// not "Root Name". Keys found only at the root still apply: product.name gives the "e2e" in the
// save path.
const char* ProfilesJson = R"({
  "activeProfile": "test",
  "profiles": { "test": { "designWidth": 200, "designHeight": 120, "product.displayName": "End To End" } },
  "designWidth": 640,
  "designHeight": 480,
  "product.name": "e2e",
  "product.displayName": "Root Name",
  "icons.waitLine": "icon/wl%02d.png#2",
  "icons.waitPage": "icon/wp%02d.png#2",
  "icons.waitAuto": "icon/wa%02d.png#2",
  "icons.backlogVoice": "icon/bv%02d.png#1"
})";

// The name is pasted into the JSON as it is, so it must hold no quote or backslash.
std::string ConfigJson(const char* backend) {
    return std::string(R"({"graphics.backend": ")") + backend + R"(", "audio.backend": "null", "graphics.vsync": false})";
}

// The startup script (its "main" chapter's body given) and the four system scripts every game compiles.
void WriteScripts(testing::TempFolder& game, const std::string& body = "") {
    // The last brace is added after the body, so a body may close main itself and open a function
    // that this brace then closes, as the script error test does with Helper.
    game.Write("content/kvs/boot.kvs", std::string("chapter main {\n") + RequiredVariables + body + "}\n");
    for (const char* name : {"sys_backlog", "sys_menu", "sys_load", "sys_save"})
        game.Write(std::string("content/kvs/") + name + ".kvs", "chapter main {\n}\n");
    // The render context loads the wait-line icon's frames at start-up.
    const std::uint8_t pixels[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // Two by two pixels of four bytes make the 16 bytes above, and 8 is the length of one row. The
    // files written are frames 1 and 2 of the profile's "icon/wl%02d.png#2".
    const std::vector<std::byte> png = platform::EncodePng(2, 2, pixels, 8);
    for (const char* name : {"content/icon/wl01.png", "content/icon/wl02.png"})
        game.Write(name, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

// The setting is the text put in config.json and the backend is what the device must then report.
// They need not name the same thing: "Direct3D 11" and an empty setting are both expected to give
// the platform's default.
struct RunCase {
    const char* setting;
    GraphicsBackend backend;
    bool onOwnThread;
};

class EngineRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(EngineRun, OpensPresentsAClearedFrameAndEndsOnQuit) {
    // Set before StartUp, so that messages raised while the device is being created fail the test
    // too.
    platform::SetVulkanValidationHandler([](std::string_view message) { ADD_FAILURE() << "Vulkan validation: " << message; });
    testing::TempFolder game;
    game.Write("config.json", ConfigJson(GetParam().setting));
    game.Write("profiles.json", ProfilesJson);
    WriteScripts(game);

    auto started = Program::StartUp(game.Path(), Program::DefaultServices(game.Path()));
    GameContext& context = *started->Context;
    SDL_Window* sdlWindow = started->Window->Handle();
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 120);
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "End To End");
    EXPECT_EQ(context.Device().BackendType(), GetParam().backend);
    EXPECT_NE(context.Render(), nullptr); // frames and present go through the render context

    // Fill both buffers with red, so the engine's own clear is what the capture shows.
    platform::GraphicsDevice& device = context.Device();
    auto commands = device.CreateCommandList();
    for (int i = 0; i < 2; ++i) {
        commands->Begin();
        commands->SetFramebuffer(context.Swapchain().Framebuffer());
        commands->ClearColorTarget(0, {1, 0, 0, 1});
        commands->End();
        device.SubmitCommands(*commands);
        device.SwapBuffers(context.Swapchain());
    }

    // Drops the events queued while the window was opened, leaving the quit as the one pushed for
    // the first frame. The capture is asked for only now, after the two red presents, or it would
    // hold one of those instead of the engine's frame.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    context.Swapchain().CaptureNextPresent();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL returns 1 only when the event was really queued. The test stops here otherwise, since
    // Run would have nothing to end it.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    // get() waits for the loop to end, also when it runs on its own thread, so the checks below
    // read a finished state.
    context.Run(GetParam().onOwnThread).get();

    EXPECT_FALSE(started->Window->Exists());
    EXPECT_EQ(context.CurrentFrame().FrameId, 0); // the quit arrived in the first frame, which still presented
    const auto& frame = context.Swapchain().CapturedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width, 200u);
    EXPECT_EQ(frame->Height, 120u);
    // Two opposite corners and the middle: a clear that covered only part of the 200 x 120 frame
    // would leave red at one of them.
    for (auto [x, y] : {std::pair{0u, 0u}, {199u, 119u}, {100u, 60u}})
        EXPECT_EQ(frame->PixelAt(x, y), 0x000000FFu) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineRun,
                         ::testing::Values(RunCase{"OpenGL", GraphicsBackend::OpenGL, false},
                                           RunCase{"gles", GraphicsBackend::OpenGLES, false},
                                           RunCase{"Direct3D 11", platform::PlatformDefaultBackend(), false},
                                           RunCase{"GL ES", GraphicsBackend::OpenGLES, true},
                                           RunCase{"VULKAN", GraphicsBackend::Vulkan, false},
                                           RunCase{"", platform::PlatformDefaultBackend(), true}),
                         [](const auto& info) {
                             // Test names must be unique and may not hold spaces, so the setting
                             // ("GL ES") cannot serve. The index is needed because the platform's
                             // default backend equals one named in another row: if it is OpenGL,
                             // rows 0 and 2 would otherwise share a name.
                             return std::string(ToString(info.param.backend)) + (info.param.onOwnThread ? "OwnThread" : "") +
                                    std::to_string(info.index);
                         });

TEST(Program, EveryStartCompilesTheScriptsAgainInTheSameFolder) {
    testing::TempFolder game;
    game.Write("config.json", ConfigJson("gl"));
    game.Write("profiles.json", ProfilesJson);
    WriteScripts(game);
    // The second pass starts with the first one's compiled files in place and after its engine has
    // been destroyed at the end of the loop body.
    for (int run = 0; run < 2; ++run) {
        auto started = Program::StartUp(game.Path(), Program::DefaultServices(game.Path()));
        for (const char* file : {"boot.kvx", "sys_backlog.kvx", "sys_menu.kvx", "sys_load.kvx", "sys_save.kvx", "_globals"})
            EXPECT_TRUE(std::filesystem::is_regular_file(game.Path() / "content/kvx" / file)) << run << " " << file;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&quit), 1);
        started->Context->Run(false).get();
    }
    // A missing startup script ends start-up.
    std::filesystem::remove(game.Path() / "content/kvs/boot.kvs");
    // The compiled boot.kvx of the earlier passes is still in the folder, so this also shows that
    // it does not stand in for a missing source.
    EXPECT_THROW(Program::StartUp(game.Path(), Program::DefaultServices(game.Path())), FileNotFoundException);
}

TEST(Program, ErrorReportIsMessageThenTrace) {
    std::ostringstream out;
    Program::ReportError(out, InvalidOperationException("This program location is expected to be unreachable."));
    std::string text = out.str();
    // Two line ends, one for the message and one for the trace after it. The trace's own text is
    // left unchecked.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text.substr(0, text.find('\n')), "This program location is expected to be unreachable.");
}

// An exception that carries a file name gets a second, indented line with it; another kind gets
// its message alone.
TEST(Program, AStartUpFailureNamesTheFileThatWasNotFound) {
    std::ostringstream missing, other;
    Program::ReportStartUpError(missing, FileNotFoundException("File not found", "kvs/sys_menu.kvs"));
    EXPECT_EQ(missing.str(), "File not found\n   file: kvs/sys_menu.kvs\n");
    Program::ReportStartUpError(other, FormatException("The value of 'font.size' must be between 1 and 4096, not 0."));
    EXPECT_EQ(other.str(), "The value of 'font.size' must be between 1 and 4096, not 0.\n");
}

// A status of -1 means that the shell could not be started at all; otherwise it is the exit
// status, or 128 plus the signal's number.
struct Outcome {
    int status = -1;
    std::string output;
};

// Runs the engine binary in a folder, as a player starts it, and collects its console output.
Outcome RunEngineIn(const std::filesystem::path& folder) {
    // The paths stand in single quotes and so must not contain one. The binary's path must be
    // absolute, because the shell changes folder first. Errors join the same pipe, so the output
    // holds both streams.
    std::string command = "cd '" + folder.string() + "' && '" KV_ENGINE_BINARY "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    Outcome o;
    std::array<char, 512> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) o.output.append(buffer.data(), n);
    int raw = pclose(pipe);
    // A shell reports a child killed by a signal as 128 plus its number. Doing the same sum when
    // the shell's own process was killed gives one result for both: signal 11 is 139 either way.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return o;
}

struct SplitOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

// As RunEngineIn, with the script's console (stdout) apart from the error report (stderr).
SplitOutcome RunEngineSplit(const std::filesystem::path& folder) {
    // popen gives one pipe, which stdout takes, so stderr goes through a file. The folder must be
    // absolute, since the redirection is resolved after the cd.
    const std::filesystem::path errFile = folder / "stderr.txt";
    std::string command = "cd '" + folder.string() + "' && '" KV_ENGINE_BINARY "' 2>'" + errFile.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    SplitOutcome o;
    std::array<char, 512> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) o.out.append(buffer.data(), n);
    int raw = pclose(pipe);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // Read only after pclose, when the child has ended and its report is complete.
    std::ifstream in(errFile, std::ios::binary);
    o.err.assign(std::istreambuf_iterator<char>(in), {});
    return o;
}

TEST(Binary, RunsTheStartupScriptFrameByFrameUntilItExits) {
    testing::TempFolder game;
    game.Write("config.json", ConfigJson("gl"));
    game.Write("profiles.json", ProfilesJson);
    WriteScripts(game, R"(
    log("start");
    $i = 0;
    while ($i < 3) {
        $i++;
        log($i);
        Wait(20);
    }
    WaitKey(30);
    log("end");
    Exit();
    Wait(1000);
)");
    // The counter is raised before it is logged, so the loop prints 1 to 3 and not 0 to 2. No key
    // is ever sent, so "end" also shows that WaitKey(30) gives up by itself. The exact comparison
    // allows nothing else on stdout.
    const std::string expected = "[VM]: start\n[VM]: 1\n[VM]: 2\n[VM]: 3\n[VM]: end\n";
    for (int run = 0; run < 2; ++run) { // the second run recompiles over the first one's cache
        SplitOutcome o = RunEngineSplit(game.Path());
        EXPECT_EQ(o.status, 0) << run << ": " << o.err;
        EXPECT_EQ(o.out, expected) << run;
    }
}

TEST(Binary, AScriptErrorPrintsTheMessageAndTheScriptsStackAndFails) {
    testing::TempFolder game;
    game.Write("config.json", ConfigJson("gl"));
    game.Write("profiles.json", ProfilesJson);
    WriteScripts(game, R"(
    log("before");
    Wait(20);
    Helper();
}

function Helper() {
    $x = Integer("1.5");
)");
    SplitOutcome o = RunEngineSplit(game.Path());
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.out, "[VM]: before\n");
    const std::string message = "Error while dispatching a built-in function call: unexpected argument type.\n";
    const std::size_t at = o.err.find(message);
    ASSERT_NE(at, std::string::npos) << o.err;
    // What follows the message must be the trace at once: rfind with position 0 matches only at
    // the start of the string.
    const std::string trace = o.err.substr(at + message.size());
    EXPECT_EQ(trace.rfind("   at ", 0), 0u) << trace;
    EXPECT_NE(trace.find("Helper"), std::string::npos) << trace;
    EXPECT_NE(trace.find("main"), std::string::npos) << trace;
    EXPECT_LT(trace.find("Helper"), trace.find("main")) << trace; // innermost first
}

// The engine binary started in a folder, its output to files there, for tests that signal or kill it.
class EngineProcess {
public:
    // The child changes folder before it reopens its streams, so both files land in the game
    // folder, and they stay open across execl. execl returns only on failure; _exit then leaves
    // without running the test process's exit handlers or flushing its copied buffers a second
    // time. 127 is the shell's status for a command that could not be run.
    explicit EngineProcess(const std::filesystem::path& folder) : folder_(folder) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0) _exit(127);
            if (!freopen("stdout.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr)) _exit(127);
            execl(KV_ENGINE_BINARY, KV_ENGINE_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Kills and reaps a child that a failed assertion left running. Once WaitFor has reaped it,
    // the system may give the pid to another process, hence exited_. The pid must be positive
    // because kill with -1 would reach every process the user may signal.
    ~EngineProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // To be used only until WaitFor has returned a status, since the pid is no longer the child's
    // after that.
    void Signal(int signal) { kill(pid_, signal); }
    // The exit status (128 + signal when a signal ended it), or nothing when it is still running after `seconds`.
    std::optional<int> WaitFor(double seconds) {
        // Polls every 10 ms, so 10 seconds are 1000 tries. With WNOHANG, waitpid returns 0 while
        // the child runs and its pid once, when it has ended.
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    // Gives what the file holds at this moment, and an empty string when it does not exist yet, so
    // a test can poll it from the moment the child is started.
    std::string Output(const char* file) const {
        std::ifstream in(folder_ / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// A frame whose script never yields (a loop, a chapter that keeps calling itself) still ends on SIGTERM or SIGINT.
TEST(Binary, ASignalEndsAFrameThatNeverEnds) {
    struct Row { const char* name; const char* body; int signal; };
    const Row rows[] = {
        {"loop", "    log(\"spinning\");\n    while (true) {\n        $n++;\n    }\n", SIGTERM},
        {"chapter", "    log(\"spinning\");\n    call_chapter boot;\n", SIGINT},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        testing::TempFolder game;
        game.Write("config.json", ConfigJson("gl"));
        game.Write("profiles.json", ProfilesJson);
        WriteScripts(game, r.body);
        EngineProcess engine(game.Path());
        // Until the script runs: its first line is flushed before the loop starts.
        for (int i = 0; i < 1000 && engine.Output("stdout.txt").find("spinning") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(engine.Output("stdout.txt").find("spinning"), std::string::npos) << engine.Output("stderr.txt");
        // The line is printed just before the endless part, so this pause lets the script get well
        // into it before the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        engine.Signal(r.signal);
        const std::optional<int> status = engine.WaitFor(10);
        ASSERT_TRUE(status) << "still running";
        // Zero means that the engine took the signal as a request to quit. Killed by it, the
        // status would be 143 for SIGTERM (128 + 15) or 130 for SIGINT.
        EXPECT_EQ(*status, 0) << engine.Output("stderr.txt");
    }
}

// A kill at any moment of a save leaves the slot's previous save whole: the script saves without pause and is killed
// at varying times; each time the save on disk must read back whole.
TEST(Binary, AKillDuringASaveLeavesTheLastSaveLoadable) {
    testing::TempFolder game;
    game.Write("config.json", ConfigJson("gl"));
    game.Write("profiles.json", ProfilesJson);
    // A save of some size, so that its write takes a while.
    WriteScripts(game, R"(
    $text = "";
    $i = 0;
    while ($i < 2000) {
        $text = $text + "line of dialogue ";
        $i++;
    }
    log("saving");
    while (true) {
        Save(1);
        Wait(0);
    }
)");
    // Saves go below this folder, so the environment must set it for the test to know where to
    // look.
    const char* userData = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(userData, nullptr);
    // The path is built from product.name, the active profile and the slot number of Save(1) in
    // four digits.
    const std::filesystem::path save = std::filesystem::path(userData) / "Harrowmoor/e2e/test/0001/0001.sav";
    // A save left by an earlier run of the test would satisfy the first wait below before this
    // engine had written anything.
    std::filesystem::remove_all(save.parent_path());
    int checked = 0;
    for (int run = 0; run < 12; ++run) {
        EngineProcess engine(game.Path());
        for (int i = 0; i < 1000 && !std::filesystem::exists(save); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(std::filesystem::exists(save)) << engine.Output("stderr.txt");
        // From 3 ms in the first run to 80 ms in the twelfth, in steps of 7, so that the kills
        // fall at different points of the work.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 * run + 3));
        // SIGKILL cannot be caught, so the engine gets no chance to finish or tidy up its write.
        // The wait after it makes sure that the process is gone before the file is read.
        engine.Signal(SIGKILL);
        ASSERT_TRUE(engine.WaitFor(10));
        std::ifstream in(save, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(bytes.empty()) << "run " << run;
        EXPECT_NO_THROW(GameSaveData::Read({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}))
            << "run " << run;
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}

// Settings that are not regular files are refused at start-up, not waited on (a FIFO) or read without end.
TEST(Binary, SettingsThatAreNotRegularFilesEndStartUp) {
    for (const char* kind : {"fifo", "zero"}) {
        SCOPED_TRACE(kind);
        testing::TempFolder game;
        game.Write("profiles.json", ProfilesJson);
        WriteScripts(game);
        const std::filesystem::path config = game.Path() / "config.json";
        // Opening a FIFO to read blocks until someone opens it to write, and /dev/zero never comes
        // to an end, so a plain read of either would never return.
        if (std::string(kind) == "fifo") ASSERT_EQ(mkfifo(config.c_str(), 0644), 0);
        else std::filesystem::create_symlink("/dev/zero", config);
        EngineProcess engine(game.Path());
        // A time limit instead of RunEngineIn, which would hang together with the engine.
        const std::optional<int> status = engine.WaitFor(20);
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, 1);
        EXPECT_NE(engine.Output("stderr.txt").find("not a regular file"), std::string::npos) << engine.Output("stderr.txt");
    }
}

TEST(Binary, StartupFailuresPrintTheMessageAndFail) {
    struct Row { const char* name; bool writeConfig; std::string profiles; std::string expected; };
    std::string noWaitPage = ProfilesJson;
    // Removes the whole line, its two leading spaces and comma included, and the 1 takes its line
    // break too. What is left is still valid JSON, so the missing property is the only thing
    // start-up can object to.
    noWaitPage.erase(noWaitPage.find(R"(  "icons.waitPage")"), std::string(R"(  "icons.waitPage": "icon/wp%02d.png#2",)").size() + 1);
    const Row rows[] = {
        {"no icons.waitPage", true, noWaitPage, "Bad game profile: missing required property 'icons.waitPage'\n"},
        {"no config.json", false, ProfilesJson, "Could not find file '"},
        {"broken profiles", true, "{", "The JSON document is not valid"},
    };
    for (const auto& r : rows) {
        testing::TempFolder game;
        if (r.writeConfig) game.Write("config.json", ConfigJson("gl"));
        game.Write("profiles.json", r.profiles);
        Outcome o = RunEngineIn(game.Path());
        EXPECT_EQ(o.status, 1) << r.name << ": " << o.output;
        // The expected text is a prefix, because a path or the parser's own detail may follow it.
        // As both streams are joined, it must also be the very first thing printed.
        EXPECT_EQ(o.output.rfind(r.expected, 0), 0u) << r.name << ": " << o.output;
        // The C++ runtime's report of an uncaught exception begins with this word, so its absence
        // shows that the failure was caught and reported.
        EXPECT_EQ(o.output.find("terminate"), std::string::npos) << r.name;
    }
}

} // namespace
} // namespace kv::engine

// CPU use of an idle game, read from outside: kvengine (beside this benchmark) plays a copy of the demo whose startup
// script shows a still scene (a background and two characters) and waits for a key, in an offscreen window, where
// asking for vertical sync does not hold presents back. With vsync asked for, the engine paces its frames to the
// refresh and leaves the still frames undrawn; the reference is the same game with vsync off drawing every frame
// (KV_DRAW_EVERY_FRAME=1), which presents as fast as it can. Each case samples the process's user and system time
// from /proc over a few seconds, after start-up. bench/idle/idle-cores.sh measures the demo itself per driver.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr auto StartUp = std::chrono::seconds(2);
constexpr auto Sampled = std::chrono::seconds(5);

const char* IdleScene = R"(chapter main {
    $SYSTEM_save_path = "";
    $SYSTEM_present_preprocess = "";
    $SYSTEM_present_text = "";
    $SYSTEM_present_process = "";
    $SYSTEM_r_button_down = false;
    $SYSTEM_XBOX360_button_start_down = false;
    $SYSTEM_XBOX360_button_a_down = false;
    $SYSTEM_XBOX360_button_b_down = false;
    $SYSTEM_XBOX360_button_y_down = false;
    $SYSTEM_XBOX360_button_left_down = false;
    $SYSTEM_XBOX360_button_up_down = false;
    $SYSTEM_XBOX360_button_right_down = false;
    $SYSTEM_XBOX360_button_down_down = false;
    $SYSTEM_XBOX360_button_lb_down = false;
    $SYSTEM_XBOX360_button_rb_down = false;
    $SYSTEM_backlog_enable = true;
    $SYSTEM_backlog_row_max = 50;
    $SYSTEM_backlog_position_x = 100;
    $SYSTEM_backlog_position_y = 80;
    $SYSTEM_backlog_row_interval = 4;
    $SYSTEM_skip = false;
    $SYSTEM_menu_lock = false;
    $SYSTEM_backlog_lock = false;
    $SYSTEM_skip_lock = false;
    CreateColor("back", 0, 0, 0, 1280, 720, "#304060");
    CreateColor("left", 10, 200, 120, 300, 600, "#C08080");
    CreateColor("right", 10, 780, 120, 300, 600, "#80A0C0");
    WaitKey();
}
)";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the demo with the idle scene as its startup script and vsync as given.
fs::path IdleGame(bool vsync) {
    const fs::path game = fs::temp_directory_path() / ("kv-bench-pacing-" + std::to_string(::getpid()) + (vsync ? "-on" : "-off"));
    fs::remove_all(game);
    fs::copy(fs::path(KV_SOURCE_DIR) / "demo", game, fs::copy_options::recursive);
    nlohmann::json config = nlohmann::json::parse(ReadFile(game / "config.json"));
    config["graphics.vsync"] = vsync;
    std::ofstream(game / "config.json", std::ios::binary | std::ios::trunc) << config.dump(2);
    const nlohmann::json profiles = nlohmann::json::parse(ReadFile(game / "profiles.json"));
    const std::string content = profiles.value("dev.contentRoot", "content");
    const std::string scripts = profiles.value("dev.scriptRoot", "kvs");
    const std::string startup = profiles.value("startupScript", "boot.kvs");
    std::ofstream(game / content / scripts / startup, std::ios::binary | std::ios::trunc) << IdleScene;
    return game;
}

// User plus system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) throw std::runtime_error("the engine is gone");
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip; // state .. cmajflt
    long long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void IdleCores(benchmark::State& state, bool vsync) {
    const fs::path engine = fs::read_symlink("/proc/self/exe").parent_path() / "kvengine";
    const fs::path game = IdleGame(vsync);
    double cores = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            if (chdir(game.c_str()) != 0) _exit(127);
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            setenv("KV_DRAW_EVERY_FRAME", vsync ? "0" : "1", 1);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(engine.c_str(), engine.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(StartUp);
        const double before = CpuSeconds(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(Sampled);
        const double used = CpuSeconds(pid) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        cores = used / wall;
    }
    fs::remove_all(game);
    state.counters["cores"] = cores;
}

} // namespace

BENCHMARK_CAPTURE(IdleCores, VsyncAskedPaced, true)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(IdleCores, VsyncOffReference, false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();

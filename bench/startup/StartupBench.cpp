// Start-up of a game with 20 MB of dialogue-heavy script to its first presented frame, read from outside: kvplay
// (beside this benchmark) runs the generated game for one frame, offscreen, as a whole process. Cold starts with no
// compiled modules; warm starts with the modules of the run before still up to date, the reference being the cold
// start of the same game in the same run. Each case reports the median wall time and peak resident memory of several
// runs (wait4's rusage of the child).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 7;

struct RunResult {
    double Seconds = 0;
    double PeakMegabytes = 0;
};

fs::path Tool(const char* name) { return fs::read_symlink("/proc/self/exe").parent_path() / name; }

// The game, generated once per process.
const fs::path& Game() {
    static const fs::path game = [] {
        fs::path dir = fs::temp_directory_path() / ("kv-bench-startup-" + std::to_string(::getpid()));
        const std::string command = "python3 '" + (fs::path(KV_SOURCE_DIR) / "bench/startup/make_game.py").string() +
                                    "' '" + dir.string() + "' --mb 20 >/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("could not generate the game");
        return dir;
    }();
    return game;
}

struct RemoveGame {
    ~RemoveGame() {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("kv-bench-startup-" + std::to_string(::getpid())), ec);
    }
} removeGame;

// kvplay for one frame; `capture`, when given, is where that frame is written.
RunResult Play(const std::string& capture = {}) {
    const fs::path kvplay = Tool("kvplay");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        const std::string captureArg = "0=" + capture;
        if (capture.empty())
            execl(kvplay.c_str(), kvplay.c_str(), "--frames", "1", Game().c_str(), static_cast<char*>(nullptr));
        else
            execl(kvplay.c_str(), kvplay.c_str(), "--frames", "1", "--capture", captureArg.c_str(), Game().c_str(),
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("kvplay failed on the generated game (status " + std::to_string(status) + ")");
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void ColdModules() { fs::remove_all(Game() / "content" / "kvx"); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double warmSeconds = 0, coldSeconds = 0;

void StartUp(benchmark::State& state, bool warm) {
    try {
        // Once, untimed: the game runs and presents its first frame.
        ColdModules();
        const fs::path png = Game() / "first-frame.png";
        Play(png.string());
        if (!fs::exists(png) || fs::file_size(png) == 0) throw std::runtime_error("the first frame was never presented");
        fs::remove(png);
        std::vector<double> seconds, megabytes;
        for (auto _ : state) {
            for (int i = 0; i < Runs; ++i) {
                if (!warm) ColdModules();
                const RunResult r = Play();
                seconds.push_back(r.Seconds);
                megabytes.push_back(r.PeakMegabytes);
            }
        }
        const double median = Median(seconds);
        (warm ? warmSeconds : coldSeconds) = median;
        state.counters["median_ms"] = median * 1000.0;
        state.counters["min_ms"] = *std::min_element(seconds.begin(), seconds.end()) * 1000.0;
        state.counters["peak_rss_MB"] = Median(megabytes);
        state.counters["script_MB"] = 20;
        if (warm && coldSeconds > 0) state.counters["warm_vs_cold"] = median / coldSeconds;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

BENCHMARK_CAPTURE(StartUp, ColdReference, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StartUp, Warm, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

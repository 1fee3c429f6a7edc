/*
 * Runs kvplay as a child process on a temporary copy of a game and collects its exit code, output
 * and captured frames. The constructor makes the copy, SetBackend and Write change it, and Run
 * turns the options into arguments and an environment, starts the child, waits for it and reads
 * back the files it left. Captures come back as decoded pixels, which PlayResult::Capture, PixelAt
 * and NearColour offer to the tests. Run clears its work folder each time but keeps the data
 * folder, so saves carry over to the next run.
 */
#include "support/PlayRun.h"

#include "platform/imaging/ImageDecoder.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kv::testing {

namespace {

namespace fs = std::filesystem;

// A run that takes longer is stuck: it is killed and reported.
constexpr auto RunTimeLimit = std::chrono::seconds(180);

// A file that cannot be opened gives an empty string, not an error. In SetBackend the JSON parser
// then throws on the empty text.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path FixturesFolder() {
    const char* fixtures = std::getenv("KV_FIXTURES");
    return fixtures ? fs::path(fixtures) : fs::path(KV_SOURCE_DIR) / "tests" / "fixtures";
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    // Without the casts the channels would print as characters: 65 as "A".
    return out << "(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ", " << int(c.A) << ")";
}

Rgba PlayImage::PixelAt(std::uint32_t x, std::uint32_t y) const {
    if (x >= Width || y >= Height)
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the " +
                                std::to_string(Width) + " x " + std::to_string(Height) + " image");
    // Widened before multiplying, so the product cannot wrap at 32 bits. In an image 100 wide,
    // pixel (3, 2) starts at byte (2 * 100 + 3) * 4 = 812.
    const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 4;
    return {Pixels[i], Pixels[i + 1], Pixels[i + 2], Pixels[i + 3]};
}

const PlayImage& PlayResult::Capture(std::int64_t frame) const {
    // Static, so the reference returned for a missing frame stays valid. ADD_FAILURE does not stop
    // the test, and NearColour then reports any position as outside this 0 x 0 image.
    static const PlayImage none;
    auto it = Captures.find(frame);
    if (it == Captures.end()) {
        ADD_FAILURE() << "frame " << frame << " was not captured; kvplay said:\n" << Stderr;
        return none;
    }
    return it->second;
}

PlayGame::PlayGame(std::string_view fixture) : PlayGame(FromFolder{}, FixturesFolder() / "games" / fixture) {}

// folder_ is declared before game_, so the temporary folder exists by the time its path is used
// here.
PlayGame::PlayGame(FromFolder, const fs::path& source) : game_(folder_.Path() / "game") {
    if (!fs::is_directory(source)) throw std::runtime_error("no game folder " + source.string());
    fs::copy(source, game_, fs::copy_options::recursive);
}

std::unique_ptr<PlayGame> PlayGame::CopyOf(const fs::path& folder) {
    // std::make_unique could not reach the private constructor.
    return std::unique_ptr<PlayGame>(new PlayGame(FromFolder{}, folder));
}

fs::path PlayGame::SourceFolder() { return fs::path(KV_SOURCE_DIR); }

void PlayGame::SetBackend(std::string_view backend) {
    const fs::path config = game_ / "config.json";
    nlohmann::json doc = nlohmann::json::parse(ReadFile(config));
    // The key is one flat name containing a dot, not an object inside an object. The other
    // settings are written back as parsed.
    doc["graphics.backend"] = std::string(backend);
    std::ofstream(config, std::ios::binary | std::ios::trunc) << doc.dump(2);
}

fs::path PlayGame::Write(const fs::path& relative, std::string_view content) const {
    const fs::path p = game_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
    return p;
}

fs::path PlayGame::KvPlayPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "kvplay"; }

PlayResult PlayGame::Run(const PlayOptions& options) const {
    const fs::path work = folder_.Path() / "run";
    // Captures are later recognised by their file existing, so one left from an earlier run would
    // pass for a new one.
    fs::remove_all(work);
    fs::create_directories(work / "captures");
    fs::create_directories(folder_.Path() / "data");

    const fs::path tool = KvPlayPath();
    if (!fs::exists(tool)) throw std::runtime_error("kvplay is not built beside the test: " + tool.string());
    std::vector<std::string> args{tool.string()};
    if (options.Frames) args.insert(args.end(), {"--frames", std::to_string(*options.Frames)});
    if (options.FrameMilliseconds) {
        // A stream writes 16.5 as "16.5", without the trailing zeros of std::to_string, and keeps
        // six significant digits.
        std::ostringstream ms;
        ms << *options.FrameMilliseconds;
        args.insert(args.end(), {"--frame-ms", ms.str()});
    }
    if (!options.Input.empty()) {
        std::ofstream(work / "input.txt", std::ios::binary) << options.Input;
        args.insert(args.end(), {"--input", (work / "input.txt").string()});
    }
    auto capturePath = [&](std::int64_t frame) { return work / "captures" / ("frame-" + std::to_string(frame) + ".png"); };
    for (std::int64_t frame : options.Captures) args.insert(args.end(), {"--capture", std::to_string(frame) + "=" + capturePath(frame).string()});
    args.push_back(game_.string());

    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not change or grow until execve has
    // run.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (work / "stdout.txt").string(), err = (work / "stderr.txt").string();
    const std::string data = (folder_.Path() / "data").string();

    // Saves go below the run's folder. The environment is built before the fork: the child of a threaded process
    // may only make async-signal-safe calls until it executes.
    std::vector<std::string> environment{"XDG_DATA_HOME=" + data};
    for (const std::string& e : options.Environment) environment.push_back(e);
    auto overridden = [&](std::string_view entry) {
        // The name keeps its '=', so "HOME=" does not match "HOMEPAGE=". An entry without '='
        // gives an empty name (npos + 1 is 0), which matches everything, and the entry is left
        // out.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& e : environment)
            if (std::string_view(e).starts_with(name)) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Output goes to files, so the child cannot block on a full pipe while the parent only
        // waits.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stream buffers inherited from the test process. Codes
        // 126 (no redirection) and 127 (execve failed) show up in ExitCode.
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    PlayResult result;
    const auto deadline = std::chrono::steady_clock::now() + RunTimeLimit;
    int status = 0;
    for (;;) {
        // With WNOHANG this returns 0 while the child still runs, which lets the loop check the
        // deadline about every 5 ms.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, so that no zombie remains and `status` is filled in for
            // ExitCode.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "kvplay did not finish within " << RunTimeLimit.count() << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal gets 128 plus the signal's number, as in a shell: SIGKILL gives
    // 137.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Stdout = ReadFile(out);
    result.Stderr = ReadFile(err);
    for (std::int64_t frame : options.Captures) {
        const fs::path path = capturePath(frame);
        // A frame that was not written is left out without an error here; PlayResult::Capture
        // reports it if the test asks for it.
        if (!fs::exists(path)) continue;
        const std::string bytes = ReadFile(path);
        platform::RgbaImage decoded =
            platform::DecodeImage(std::as_bytes(std::span(bytes.data(), bytes.size())));
        result.Captures[frame] = PlayImage{decoded.Width, decoded.Height, std::move(decoded.Pixels)};
    }
    return result;
}

::testing::AssertionResult NearColour(const PlayImage& image, std::uint32_t x, std::uint32_t y, Rgba expected,
                                      int tolerance) {
    // Checked first because PixelAt would throw; this way the test gets a failure message and can
    // go on.
    if (x >= image.Width || y >= image.Height)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the " << image.Width << " x "
                                             << image.Height << " capture";
    const Rgba got = image.PixelAt(x, y);
    // The limit is inclusive: with a tolerance of 2, 100 matches 102 but not 103. Alpha is
    // compared like the colours.
    auto near = [&](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= tolerance; };
    if (near(got.R, expected.R) && near(got.G, expected.G) && near(got.B, expected.B) && near(got.A, expected.A))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got << ", expected " << expected
                                         << " within " << tolerance;
}

} // namespace kv::testing

// kvs-run [--encoding utf8|cp932|detect] [--frames N] [--frame-ms MS] SCRIPT_ROOT STARTUP_FILE
// Compiles the scripts reachable from STARTUP_FILE and runs its "main" chapter headless on a manual clock. log,
// assert, assert_eq, fail, fail_msg and String act; every other built-in keeps its default. Exit 0 when every thread has ended
// or the frames are used up; 1 on an error, with its message and the script's stack trace on stderr. With --frames, a
// frame whose scripts do not yield within a second of wall time is cut off there and counts as run, so the bound
// holds even for a script that never yields.
#include "../common/ScriptToolOptions.h"
#include "common/Clock.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/SourceReferenceResolver.h"
#include "script/vm/KvScriptVM.h"
#include "script/vm/ScriptFormat.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

namespace {

constexpr std::chrono::seconds MaxFrameWallTime{1};

int Usage() {
    std::cerr << "usage: kvs-run [--encoding utf8|cp932|detect] [--frames N] [--frame-ms MS] SCRIPT_ROOT STARTUP_FILE\n";
    return 2;
}

std::optional<long long> ParseCount(const std::string& text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoll(text);
}

class HeadlessBuiltIns final : public kv::script::BuiltInFunctions {
public:
    void Assert(bool condition) override {
        if (!condition) throw kv::InvalidOperationException("Assertion failed.");
    }
    std::string FormatString(const std::string& format, std::span<const kv::script::ConstantValue> arguments) override {
        return kv::script::FormatScriptString(format, arguments);
    }
};

// A compile folder of our own that goes away with the run.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvs-run-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw kv::IOException("Cannot create a temporary folder.");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

int main(int argc, char** argv) {
    using namespace kv::script;
    std::optional<kv::platform::TextEncoding> encoding = kv::platform::TextEncoding::ShiftJis();
    std::optional<long long> frames;
    long long frameMs = 16;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--encoding" || arg == "--frames" || arg == "--frame-ms") && i + 1 >= argc) return Usage();
        if (arg == "--encoding") {
            if (!kv::tools::ParseEncoding(argv[++i], encoding)) return Usage();
        } else if (arg == "--frames") {
            frames = ParseCount(argv[++i]);
            if (!frames) return Usage();
        } else if (arg == "--frame-ms") {
            auto ms = ParseCount(argv[++i]);
            if (!ms) return Usage();
            frameMs = *ms;
        } else if (arg.starts_with("--")) {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return Usage();

    std::string trace;
    try {
        TempFolder out;
        DefaultSourceReferenceResolver resolver(positional[0]);
        Compilation compilation(resolver, out.Path(), std::string(Compilation::DefaultGlobalsFileName), encoding);
        const std::string files[] = {positional[1]};
        const auto modules = compilation.GetSourceModules(files);
        compilation.Emit(modules);
        kv::tools::PrintDiagnostics(compilation, std::cerr);

        FileSystemKvxModuleLocator locator(out.Path());
        const auto globals = ReadAllBytes(out.Path() / std::string(Compilation::DefaultGlobalsFileName));
        kv::ManualClock clock;
        KvScriptVM vm(locator, globals, clock);
        HeadlessBuiltIns builtins;
        auto process = vm.CreateProcess(compilation.ModuleName(*modules.front()), "main");
        using WallClock = std::chrono::steady_clock;
        WallClock::time_point frameDeadline = WallClock::time_point::max();
        vm.SetInterruptPoll([&frameDeadline] { return WallClock::now() >= frameDeadline; });
        try {
            for (long long frame = 0; !frames || frame < *frames; ++frame) {
                if (frames) frameDeadline = WallClock::now() + MaxFrameWallTime;
                try {
                    vm.Run(process, builtins);
                } catch (const kv::OperationCanceledException&) {
                    std::cerr << "kvs-run: frame " << frame << " did not yield within a second and was cut off\n";
                    clock.Advance(frameMs * kv::Clock::TicksPerMillisecond);
                    continue;
                }
                if (!process->IsRunning() || (process->Threads().empty() && process->PendingActionCount() == 0)) break;
                clock.Advance(frameMs * kv::Clock::TicksPerMillisecond);
            }
        } catch (...) {
            trace = vm.FormatLastStackTrace();
            throw;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "kvs-run: " << e.what() << '\n';
        std::cerr << trace;
        return 1;
    }
}

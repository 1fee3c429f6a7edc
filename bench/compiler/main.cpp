// Full compile (read, decode, lex, parse, bind, emit, write) beside `luac5.4 -o` on the same game written in Lua, in
// the same run, on two corpora: a generated story that is mostly dialogue (make_story.py: chapters reached from one
// startup script, voices, FONT and RUBY markup, about 30 % Japanese lines) and a code-heavy one. Each is measured on
// one core (the whole process pinned, luac included) and on every core, with the peak memory of each side's whole process
// (kvsc and luac5.4) read by /usr/bin/time; module loading is measured beside compiling. measure.sh takes the same figures from outside.
#include "script/compiler/Compilation.h"
#include "script/compiler/SourceReferenceResolver.h"
#include "script/vm/GlobalsLookupTable.h"
#include "script/vm/KvxModule.h"
#include "script/vm/KvxModuleLocator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kv::script;

namespace {

struct Corpus {
    const char* Name = "";
    fs::path Root;
    fs::path KvsRoot, KvxRoot;
    std::vector<std::string> Roots; // the names the engine compiles from
    std::vector<std::string> Modules;
    fs::path LuaFile; // one file: luac5.4 given several files at once aborts on this system
    std::size_t KvsBytes = 0, LuaBytes = 0;
};

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

fs::path TempRoot(const char* name) { return fs::temp_directory_path() / (std::string("kv-bench-compiler-") + name + "-" + std::to_string(::getpid())); }

std::size_t FolderBytes(const fs::path& root, const char* extension, std::vector<std::string>* modules = nullptr) {
    std::size_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != extension) continue;
        bytes += e.file_size();
        if (modules) modules->push_back(fs::relative(e.path(), root).replace_extension().generic_string());
    }
    return bytes;
}

Corpus& Story() {
    static Corpus corpus = [] {
        Corpus c;
        c.Name = "story";
        c.Root = TempRoot("story");
        const std::string command = "python3 " KV_SOURCE_DIR "/bench/compiler/make_story.py " + c.Root.string() + " >/dev/null";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "make_story.py failed\n");
        c.KvsRoot = c.Root / "kvs";
        c.KvxRoot = c.Root / "kvx";
        c.LuaFile = c.Root / "lua" / "story.lua";
        c.Roots = {"startup.kvs", "sys_backlog.kvs", "sys_menu.kvs", "sys_load.kvs", "sys_save.kvs"};
        c.KvsBytes = FolderBytes(c.KvsRoot, ".kvs");
        c.LuaBytes = fs::file_size(c.LuaFile);
        return c;
    }();
    return corpus;
}

// Mostly functions with arithmetic, branches, loops and built-in calls; every file is a root.
Corpus& Code() {
    static Corpus corpus = [] {
        constexpr int FileCount = 220, FunctionsPerFile = 200;
        Corpus c;
        c.Name = "code";
        c.Root = TempRoot("code");
        c.KvsRoot = c.Root / "kvs";
        c.KvxRoot = c.Root / "kvx";
        c.LuaFile = c.Root / "lua" / "game.lua";
        int n = 0;
        std::string allLua;
        for (int file = 0; file < FileCount; ++file) {
            std::string kvs, lua;
            kvs += "chapter main {\n    $count = 0;\n";
            lua += "function main()\n    count = 0\n";
            for (int i = 0; i < 4; ++i) {
                kvs += "    f" + std::to_string(n + i) + "($count, " + std::to_string(i) + ");\n";
                lua += "    f" + std::to_string(n + i) + "(count, " + std::to_string(i) + ")\n";
            }
            kvs += "    <pre box00>[intro" + std::to_string(file) + "]\nThe story goes on in part " + std::to_string(file) +
                   ".\nIt is a long night.\n\nMorning comes.\n</pre>\n}\n\n";
            lua += "    Say(\"box00\", [[The story goes on in part " + std::to_string(file) +
                   ".\nIt is a long night.\n\nMorning comes.\n]])\nend\n\n";
            for (int f = 0; f < FunctionsPerFile; ++f, ++n) {
                const std::string i = std::to_string(n), k = std::to_string(n % 100);
                kvs += "function f" + i + "(a, b) {\n    $v" + k + " = $a + $b * 2 - 1;\n    if ($v" + k + " > 10) {\n        $w = $v" + k +
                       " - 10;\n    } else {\n        $w = $v" + k + " + \"text" + i + "\";\n    }\n    while ($w < 100) {\n        $w += 7;\n"
                       "        if ($w == 50) { break; }\n    }\n    Fade(\"layer/" + i + "\", 300, 1000, Axl2, 0);\n    CreateText(\"text/" + i +
                       "\", 10, Center, Top, 400, 40, \"line " + i + "\");\n}\n\n";
                lua += "function f" + i + "(a, b)\n    v" + k + " = a + b * 2 - 1\n    if v" + k + " > 10 then\n        w = v" + k +
                       " - 10\n    else\n        w = v" + k + " .. \"text" + i + "\"\n    end\n    while w < 100 do\n        w = w + 7\n"
                       "        if w == 50 then break end\n    end\n    Fade(\"layer/" + i + "\", 300, 1000, Axl2, 0)\n    CreateText(\"text/" + i +
                       "\", 10, Center, Top, 400, 40, \"line " + i + "\")\nend\n\n";
            }
            const std::string name = "part" + std::to_string(file);
            Write(c.KvsRoot / (name + ".kvs"), kvs);
            allLua += lua;
            c.Roots.push_back(name + ".kvs");
            c.KvsBytes += kvs.size();
        }
        Write(c.LuaFile, allLua);
        c.LuaBytes = allLua.size();
        return c;
    }();
    return corpus;
}

// The story as the engine's start-up compile does it (its five system scripts one by one, then Emit); the code
// corpus, whose every file is a root, as kvsc does it (the roots parsed together).
void CompileOnce(const Corpus& c) {
    DefaultSourceReferenceResolver resolver(c.KvsRoot.string());
    Compilation compilation(resolver, c.KvxRoot, "_globals", kv::platform::TextEncoding::Utf8());
    if (c.Roots.size() > 5) {
        compilation.Emit(compilation.GetSourceModules(c.Roots));
        return;
    }
    std::vector<SourceModuleSymbol*> roots;
    for (const auto& name : c.Roots) roots.push_back(&compilation.GetSourceModule(name));
    compilation.Emit(roots);
}

void Luac(const Corpus& c) {
    const std::string command = "luac5.4 -o " + (c.Root / "game.luac").string() + " " + c.LuaFile.string();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "luac5.4 failed\n");
}

template <typename F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds (user and system) of this process, or of its ended children; on a busy machine they tell more
// than wall time on one core, which other processes share.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs f with the whole process (and the children it starts) on one core, or on every core it had.
class CoreScope {
public:
    explicit CoreScope(bool one) {
        sched_getaffinity(0, sizeof all_, &all_);
        if (!one) return;
        cpu_set_t single;
        CPU_ZERO(&single);
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &single);
                break;
            }
        }
        sched_setaffinity(0, sizeof single, &single);
    }
    ~CoreScope() { sched_setaffinity(0, sizeof all_, &all_); }

private:
    cpu_set_t all_{};
};

// Peak resident memory of a command as /usr/bin/time reports it, in bytes; -1 when it cannot be measured.
long PeakBytes(const std::string& command) {
    const fs::path report = fs::temp_directory_path() / ("kv-bench-peak-" + std::to_string(::getpid()));
    const std::string line = "/usr/bin/time -f %M -o " + report.string() + " " + command + " >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) return -1;
    long kilobytes = -1;
    std::ifstream(report) >> kilobytes;
    fs::remove(report);
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

fs::path ToolPath(const char* name) { return fs::read_symlink("/proc/self/exe").parent_path() / name; }

struct Figures {
    double Kv[2] = {0, 0}, Lua[2] = {0, 0}; // [one core, every core]
    double KvCpu = 0, LuaCpu = 0;            // on one core
    double Load = 0, Verify = 0;
};
Figures storyFigures, codeFigures;

Corpus& CorpusOf(const benchmark::State& state) { return state.range(0) == 0 ? Story() : Code(); }
Figures& FiguresOf(const benchmark::State& state) { return state.range(0) == 0 ? storyFigures : codeFigures; }

void BM_CompileKvScript(benchmark::State& state) {
    const auto& c = CorpusOf(state);
    const bool one = state.range(1) != 0;
    CoreScope cores(one);
    double total = 0;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) total += Seconds([&] { CompileOnce(c); });
    FiguresOf(state).Kv[one ? 0 : 1] = total / static_cast<double>(state.iterations());
    if (one) FiguresOf(state).KvCpu = (CpuSeconds(RUSAGE_SELF) - cpu) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(c.KvsBytes * state.iterations()));
    state.counters["source_MB"] = static_cast<double>(c.KvsBytes) / 1e6;
}

void BM_LuacReference(benchmark::State& state) {
    const auto& c = CorpusOf(state);
    const bool one = state.range(1) != 0;
    CoreScope cores(one);
    double total = 0;
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) total += Seconds([&] { Luac(c); });
    FiguresOf(state).Lua[one ? 0 : 1] = total / static_cast<double>(state.iterations());
    if (one) FiguresOf(state).LuaCpu = (CpuSeconds(RUSAGE_CHILDREN) - cpu) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(c.LuaBytes * state.iterations()));
    state.counters["source_MB"] = static_cast<double>(c.LuaBytes) / 1e6;
}

// Loading as the machine does it: the tables; code and strings come on first use.
void LoadAll(const Corpus& c, bool verify, std::size_t& moduleBytes) {
    FileSystemKvxModuleLocator locator(c.KvxRoot);
    GlobalsLookupTable globals(ReadAllBytes(c.KvxRoot / "_globals"));
    benchmark::DoNotOptimize(globals);
    moduleBytes = 0;
    for (const auto& name : c.Modules) {
        auto bytes = locator.Open(name);
        moduleBytes += bytes.size();
        auto module = KvxModule::Load(name, std::move(bytes));
        if (verify) module->VerifyAll(); // every subroutine and string checked and decoded
        benchmark::DoNotOptimize(module);
    }
}

void BM_LoadModules(benchmark::State& state) {
    auto& c = CorpusOf(state);
    if (c.Modules.empty()) {
        CompileOnce(c);
        FolderBytes(c.KvxRoot, ".kvx", &c.Modules);
    }
    std::size_t moduleBytes = 0;
    double total = 0;
    const bool verify = state.range(1) != 0;
    for (auto _ : state) total += Seconds([&] { LoadAll(c, verify, moduleBytes); });
    (verify ? FiguresOf(state).Verify : FiguresOf(state).Load) = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(c.KvsBytes * state.iterations()));
    state.counters["module_MB"] = static_cast<double>(moduleBytes) / 1e6;
}

// corpus: 0 story, 1 code
BENCHMARK(BM_CompileKvScript)->Unit(benchmark::kMillisecond)->Iterations(5)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"corpus", "one_core"});
BENCHMARK(BM_LuacReference)->Unit(benchmark::kMillisecond)->Iterations(5)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"corpus", "one_core"});
BENCHMARK(BM_LoadModules)->Unit(benchmark::kMillisecond)->Iterations(5)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"corpus", "verify_all"});

void Report(const Corpus& c, const Figures& f) {
    auto rate = [](std::size_t bytes, double seconds) { return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0; };
    // The whole processes, measured from outside: kvsc over the same roots, and luac5.4.
    std::string kvsc = ToolPath("kvsc").string() + " --encoding utf8 --root " + c.KvsRoot.string() + " --out " + c.KvxRoot.string();
    for (const auto& name : c.Roots) kvsc += " " + name;
    long kvPeak, luaPeak;
    {
        CoreScope cores(true);
        kvPeak = PeakBytes(kvsc);
        luaPeak = PeakBytes("luac5.4 -o " + (c.Root / "game.luac").string() + " " + c.LuaFile.string());
    }
    std::printf("\n%s: KvScript %.1f MB, Lua %.1f MB\n", c.Name, static_cast<double>(c.KvsBytes) / 1e6, static_cast<double>(c.LuaBytes) / 1e6);
    for (int i = 0; i < 2; ++i) {
        std::printf("  %-10s compile %7.0f ms (%6.1f MB/s)   luac5.4 -o %7.0f ms (%6.1f MB/s)   luac time / compile time %.2fx\n",
                    i == 0 ? "one core" : "all cores", f.Kv[i] * 1e3, rate(c.KvsBytes, f.Kv[i]), f.Lua[i] * 1e3,
                    rate(c.LuaBytes, f.Lua[i]), f.Kv[i] > 0 ? f.Lua[i] / f.Kv[i] : 0.0);
    }
    std::printf("  CPU time on one core: compile %.0f ms, luac5.4 -o %.0f ms (with its shell); luac / compile %.2fx\n", f.KvCpu * 1e3,
                f.LuaCpu * 1e3, f.KvCpu > 0 ? f.LuaCpu / f.KvCpu : 0.0);
    std::printf("  peak memory on one core: compile %.1f MB (%.2f bytes per source byte), luac %.1f MB; compile / luac %.2fx\n",
                static_cast<double>(kvPeak) / 1e6, static_cast<double>(kvPeak) / static_cast<double>(c.KvsBytes),
                static_cast<double>(luaPeak) / 1e6, luaPeak > 0 ? static_cast<double>(kvPeak) / static_cast<double>(luaPeak) : 0.0);
    std::printf("  module loading (tables) %.0f ms, with every subroutine checked %.0f ms; compile / load %.1fx\n",
                f.Load * 1e3, f.Verify * 1e3, f.Load > 0 ? f.Kv[1] / f.Load : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Report(Story(), storyFigures);
    Report(Code(), codeFigures);
    std::printf("goals: one core at least 1.0x, all cores at least 2.0x; peak memory at most 2.0x\n");
    std::error_code ec;
    fs::remove_all(Story().Root, ec);
    fs::remove_all(Code().Root, ec);
    return 0;
}

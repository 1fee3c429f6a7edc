// Full compile throughput (decode, lex, parse, bind, emit, write) over a generated game of more than 10 MB, beside
// `luac5.4 -o` on the same game written in Lua, and module loading throughput beside compiling.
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
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace kv::script;

namespace {

constexpr int FileCount = 220;
constexpr int FunctionsPerFile = 200;

struct Corpus {
    fs::path Root;
    fs::path KvsRoot, KvxRoot, LuaRoot;
    std::vector<std::string> KvsFiles;
    fs::path LuaFile; // one file: luac5.4 given several files at once aborts on this system
    std::size_t KvsBytes = 0, LuaBytes = 0;
};

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

Corpus& GetCorpus() {
    static Corpus corpus = [] {
        Corpus c;
        c.Root = fs::temp_directory_path() / ("kv-bench-compiler-" + std::to_string(::getpid()));
        c.KvsRoot = c.Root / "kvs";
        c.KvxRoot = c.Root / "kvx";
        c.LuaRoot = c.Root / "lua";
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
            c.KvsFiles.push_back(name + ".kvs");
            c.KvsBytes += kvs.size();
            c.LuaBytes += lua.size();
        }
        c.LuaFile = c.LuaRoot / "game.lua";
        Write(c.LuaFile, allLua);
        return c;
    }();
    return corpus;
}

struct Figures {
    double SequentialSeconds = 0, CompileSeconds = 0, LuacSeconds = 0, LoadSeconds = 0, VerifySeconds = 0;
} figures;

// Parallel: the root files parsed on several threads (GetSourceModules); sequential: one GetSourceModule at a time.
void CompileOnce(const Corpus& c, bool parallel = true) {
    DefaultSourceReferenceResolver resolver(c.KvsRoot.string());
    Compilation compilation(resolver, c.KvxRoot, "_globals", kv::platform::TextEncoding::Utf8());
    if (parallel) {
        compilation.Emit(compilation.GetSourceModules(c.KvsFiles));
        return;
    }
    std::vector<SourceModuleSymbol*> roots;
    for (const auto& f : c.KvsFiles) roots.push_back(&compilation.GetSourceModule(f));
    compilation.Emit(roots);
}

template <typename F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CompileKvScript(benchmark::State& state) {
    const auto& c = GetCorpus();
    double total = 0;
    const bool parallel = state.range(0) != 0;
    for (auto _ : state) total += Seconds([&] { CompileOnce(c, parallel); });
    (parallel ? figures.CompileSeconds : figures.SequentialSeconds) = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(c.KvsBytes * state.iterations()));
    state.counters["source_MB"] = static_cast<double>(c.KvsBytes) / 1e6;
}

void BM_LuacReference(benchmark::State& state) {
    const auto& c = GetCorpus();
    const std::string command = "luac5.4 -o " + (c.Root / "game.luac").string() + " " + c.LuaFile.string();
    double total = 0;
    for (auto _ : state) {
        total += Seconds([&] {
            if (std::system(command.c_str()) != 0) state.SkipWithError("luac5.4 failed");
        });
    }
    figures.LuacSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(c.LuaBytes * state.iterations()));
    state.counters["source_MB"] = static_cast<double>(c.LuaBytes) / 1e6;
}

// Loading as the machine does it: the tables; code and strings come on first use.
void LoadAll(const Corpus& c, bool verify, std::size_t& moduleBytes) {
    FileSystemKvxModuleLocator locator(c.KvxRoot);
    GlobalsLookupTable globals(ReadAllBytes(c.KvxRoot / "_globals"));
    benchmark::DoNotOptimize(globals);
    moduleBytes = 0;
    for (const auto& f : c.KvsFiles) {
        const std::string name = f.substr(0, f.size() - 4);
        auto bytes = locator.Open(name);
        moduleBytes += bytes.size();
        auto module = KvxModule::Load(name, std::move(bytes));
        if (verify) module->VerifyAll(); // every subroutine and string checked and decoded
        benchmark::DoNotOptimize(module);
    }
}

void BM_LoadModules(benchmark::State& state) {
    const auto& c = GetCorpus();
    if (!fs::exists(c.KvxRoot / "_globals")) CompileOnce(c);
    std::size_t moduleBytes = 0;
    double total = 0;
    const bool verify = state.range(0) != 0;
    for (auto _ : state) total += Seconds([&] { LoadAll(c, verify, moduleBytes); });
    (verify ? figures.VerifySeconds : figures.LoadSeconds) = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(c.KvsBytes * state.iterations()));
    state.counters["module_MB"] = static_cast<double>(moduleBytes) / 1e6;
}

BENCHMARK(BM_CompileKvScript)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1)->ArgName("parallel_parse");
BENCHMARK(BM_LuacReference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadModules)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1)->ArgName("verify_all");

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& c = GetCorpus();
    auto rate = [](std::size_t bytes, double seconds) { return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0; };
    const double compile = rate(c.KvsBytes, figures.CompileSeconds);
    const double sequential = rate(c.KvsBytes, figures.SequentialSeconds);
    const double luac = rate(c.LuaBytes, figures.LuacSeconds);
    const double load = rate(c.KvsBytes, figures.LoadSeconds);
    const double verify = rate(c.KvsBytes, figures.VerifySeconds);
    std::printf("\nKvScript corpus %.1f MB in %d files; Lua corpus %.1f MB\n", static_cast<double>(c.KvsBytes) / 1e6, FileCount,
                static_cast<double>(c.LuaBytes) / 1e6);
    std::printf("compile (decode..write): %8.1f MB/s  (%.0f ms), roots parsed in parallel\n", compile, figures.CompileSeconds * 1e3);
    std::printf("compile, one thread:     %8.1f MB/s  (%.0f ms)\n", sequential, figures.SequentialSeconds * 1e3);
    std::printf("luac5.4 -o reference:    %8.1f MB/s  (%.0f ms)\n", luac, figures.LuacSeconds * 1e3);
    std::printf("module loading (tables): %8.1f MB/s of source  (%.0f ms)\n", load, figures.LoadSeconds * 1e3);
    std::printf("loading + all code/text: %8.1f MB/s of source  (%.0f ms)\n", verify, figures.VerifySeconds * 1e3);
    if (luac > 0) std::printf("compile / luac:  %.2fx (goal > 1); one thread: %.2fx\n", compile / luac, sequential / luac);
    if (compile > 0) std::printf("load / compile:  %.2fx (goal >= 10); with every subroutine checked: %.2fx\n", load / compile,
                                 verify / compile);
    std::error_code ec;
    fs::remove_all(c.Root, ec);
    return 0;
}

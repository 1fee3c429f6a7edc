// Lexing and parsing throughput over a generated game-script corpus (dialogue blocks, calls, ifs, selects, includes),
// beside the Lua 5.4 compiler's parse-only time ("luac5.4 -p") on a Lua corpus of the same shape from the same
// generator, measured in the same run.
#include "common/Utf.h"
#include "script/syntax/SourceText.h"
#include "script/syntax/StringInternTable.h"
#include "script/syntax/SyntaxTree.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using namespace kv::script;

// The least size of each corpus. Chunks are added in pairs until both reach it, so the language
// with the shorter chunk decides the count and the other ends up larger.
constexpr std::size_t TargetBytes = 10u * 1024 * 1024;

// The same chunks in both languages. KvScript is parsed in memory from the UTF-16 text, and its
// UTF-8 form gives the byte count; luac reads the Lua text from LuaFile, which main removes at the
// end.
struct Corpus {
    std::string Kvs;
    std::u16string KvsText;
    std::string Lua;
    std::filesystem::path LuaFile;
    int Chunks = 0;
};

// One chunk of each language with the same statements.
void AppendChunk(Corpus& c, int n) {
    // Doubled braces come out as single ones. The chunk number goes into the names, so chunk 7 has
    // main_7 and s00007, and each chunk brings identifiers and strings of its own.
    c.Kvs += fmt::format(
        "chapter main_{0} {{\n"
        "    $count = $count + 1;\n"
        "    Wait(100);\n"
        "    if ($count > 3 && #flag_{0} == 0) {{ CreateSprite(\"bg/room_{0}\", 0, 0, Center); }} else {{ log \"no\"; }}\n"
        "    select {{\n"
        "        case \"a\": {{ $choice = 1; break; }}\n"
        "        case \"b\": {{ $choice = $choice * 2 - 1; break; }}\n"
        "    }}\n"
        "    while ($i < 10) {{ $i += 1; }}\n"
        "    call_scene sub/mod_{0} -> s1;\n"
        "<pre box00>\n"
        "[s{0:05}]\n"
        "「こんにちは、<FONT size=20>世界</FONT>」と彼女は言った。<BR>次の行です。\n"
        "<voice name=hero src=v{0:05}>二つ目の台詞。\n"
        "\n"
        "{{ Fade(\"bg\", 500, 1.0); }}\n"
        "</pre>\n"
        "}}\n",
        n);
    // The select becomes an if/elseif, and the dialogue a long-bracket string. The functions are
    // global, since Lua allows only 200 local variables in one function and the file has far more
    // chunks than that.
    c.Lua += fmt::format(
        "function main_{0}()\n"
        "    count = count + 1\n"
        "    Wait(100)\n"
        "    if count > 3 and flag_{0} == 0 then CreateSprite(\"bg/room_{0}\", 0, 0, Center) else log(\"no\") end\n"
        "    if sel == \"a\" then\n"
        "        choice = 1\n"
        "    elseif sel == \"b\" then\n"
        "        choice = choice * 2 - 1\n"
        "    end\n"
        "    while i < 10 do i = i + 1 end\n"
        "    call_scene(\"sub/mod_{0}\", \"s1\")\n"
        "    dialogue(\"box00\", \"s{0:05}\", [[\n"
        "「こんにちは、<FONT size=20>世界</FONT>」と彼女は言った。<BR>次の行です。\n"
        "<voice name=hero src=v{0:05}>二つ目の台詞。]])\n"
        "    blank()\n"
        "    Fade(\"bg\", 500, 1.0)\n"
        "end\n",
        n);
}

Corpus& GetCorpus() {
    // Built on the first call and shared by both benchmarks and main, so the generating,
    // converting and writing happen outside the timed sections.
    static Corpus corpus = [] {
        Corpus c;
        c.Kvs = "#include \"common.kvs\"\n#include \"system/menu.kvs\"\n";
        c.Lua = "local common = require(\"common\")\nlocal menu = require(\"system.menu\")\n";
        while (c.Kvs.size() < TargetBytes || c.Lua.size() < TargetBytes) AppendChunk(c, c.Chunks++);
        c.KvsText = kv::Utf8ToUtf16(c.Kvs);
        c.LuaFile = std::filesystem::temp_directory_path() / fmt::format("kv-bench-frontend-{}.lua", ::getpid());
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before luac opens it.
        std::ofstream(c.LuaFile, std::ios::binary) << c.Lua;
        return c;
    }();
    return corpus;
}

// Mean seconds per iteration, kept for the summary in main; 0 means that benchmark did not run.
double kvsSeconds = 0;
double luacSeconds = 0;

void BM_KvScriptLexAndParse(benchmark::State& state) {
    Corpus& c = GetCorpus();
    // One table serves all iterations, so names from the first parse are already in it for the
    // later ones.
    StringInternTable interner;
    double total = 0;
    for (auto _ : state) {
        // Building the source text and freeing the tree count too, as luac's run includes its own.
        auto start = std::chrono::steady_clock::now();
        {
            auto tree = SyntaxTree::Parse(SourceText(c.KvsText, "corpus.kvs"), interner);
            benchmark::DoNotOptimize(tree.get());
            // A corpus that does not parse without diagnostics would time error handling, so it is
            // reported as a failure.
            if (!tree->Diagnostics().empty()) state.SkipWithError("the corpus has diagnostics");
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    kvsSeconds = total / static_cast<double>(state.iterations());
    // Counts the UTF-8 size, not the UTF-16 text that is parsed, so that the rate compares with
    // luac's, which reads UTF-8.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(c.Kvs.size()));
}
BENCHMARK(BM_KvScriptLexAndParse)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LuacParseOnly(benchmark::State& state) {
    Corpus& c = GetCorpus();
    // The quotes keep the shell from splitting a temporary path that contains spaces.
    const std::string command = "luac5.4 -p '" + c.LuaFile.string() + "'";
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The time covers starting a shell and luac and reading the file, as well as the parsing.
        // A missing luac gives a non-zero code too and marks the benchmark as failed.
        int rc = std::system(command.c_str());
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rc != 0) state.SkipWithError("luac5.4 -p failed");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    luacSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(c.Lua.size()));
}
// Manual time, because the work is done in a child process, whose CPU time this process's own
// clock does not show.
BENCHMARK(BM_LuacParseOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Corpus& c = GetCorpus();
    if (kvsSeconds > 0 && luacSeconds > 0) {
        // Each rate divides a corpus's own size by its own time, which evens out their different
        // lengths. MB here means a million bytes.
        double kvsRate = static_cast<double>(c.Kvs.size()) / kvsSeconds / 1e6;
        double luaRate = static_cast<double>(c.Lua.size()) / luacSeconds / 1e6;
        std::printf("corpus: %d chunks; KvScript %.1f MB, Lua %.1f MB\n", c.Chunks, static_cast<double>(c.Kvs.size()) / 1e6,
                    static_cast<double>(c.Lua.size()) / 1e6);
        std::printf("KvScript lex+parse: %.1f ms (%.1f MB/s)\n", kvsSeconds * 1e3, kvsRate);
        std::printf("luac5.4 -p:         %.1f ms (%.1f MB/s)\n", luacSeconds * 1e3, luaRate);
        // Above 1 KvScript is the faster: 60 MB/s against 40 MB/s prints 1.50.
        std::printf("ratio (KvScript throughput / luac throughput): %.2f\n", kvsRate / luaRate);
    }
    std::error_code ec;
    // With an error_code, a file that cannot be removed does not turn a finished run into a
    // failure.
    std::filesystem::remove(c.LuaFile, ec);
    return 0;
}

// Reading every member of a large generated KVA archive through the content manager, beside reading the same bytes
// from loose files with plain POSIX reads; and the cost of one path lookup. Prints the archive/loose time ratio.
#include "content/ArchiveWriters.h" // the test fixture writer (tests/ is on the include path)
#include "content/ContentManager.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kv::content;

namespace {

constexpr int MemberCount = 3000;
constexpr std::size_t MemberSize = 64 * 1024; // 3000 x 64 KiB: about 190 MB

// One set of random bytes stored twice, in a KVA archive and as loose files, so both readers
// handle equal content. The directory belongs to this object and is deleted with it.
struct Corpus {
    fs::path root;
    std::vector<std::string> names;

    Corpus() {
        root = fs::temp_directory_path() / ("kv-content-bench-" + std::to_string(::getpid()));
        // The process id keeps simultaneous runs apart; clearing first drops what an earlier
        // process with the same id may have left.
        fs::remove_all(root);
        fs::create_directories(root / "loose");
        testing::KvaWriter writer;
        // The fixed seed gives the same member contents on every run.
        std::mt19937 random(42);
        std::string data(MemberSize, '\0');
        for (int i = 0; i < MemberCount; ++i) {
            for (auto& c : data) c = static_cast<char>(random());
            std::string name = "folder" + std::to_string(i % 30) + "/member" + std::to_string(i) + ".bin";
            // The archive stores the name without "data/", which the managers below supply by
            // mounting game.kva as "data"; the loose tree has a real data folder. For i = 31 the
            // shared name is data/folder1/member31.bin, so one list serves both readers.
            names.push_back("data/" + name);
            writer.File(name, data);
            // Needed before the write, since ofstream creates no folders; when the folder already
            // exists the call does nothing.
            fs::create_directories(root / "loose" / "data" / ("folder" + std::to_string(i % 30)));
            std::ofstream(root / "loose" / "data" / name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        testing::Bytes archive = writer.Build();
        std::ofstream(root / "game.kva", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    }
    ~Corpus() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec, so no filesystem error is
        // thrown out of the destructor.
        fs::remove_all(root, ec);
    }
};

Corpus& TheCorpus() {
    // Built on the first call and destroyed after main returns, so the files outlast every
    // benchmark.
    static Corpus corpus;
    return corpus;
}

void BM_ReadArchiveMembers(benchmark::State& state) {
    Corpus& corpus = TheCorpus();
    // Mounted outside the timed loop: the figure covers opening and reading members, not opening
    // the archive.
    ContentManager manager(corpus.root.string(), nullptr, {{"game.kva", "data", std::nullopt}});
    std::vector<std::byte> buffer(MemberSize);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& name : corpus.names) {
            auto stream = manager.OpenStream(name);
            while (std::size_t n = stream->Read(buffer)) total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * MemberCount * static_cast<std::int64_t>(MemberSize));
}

void BM_ReadLooseFiles(benchmark::State& state) {
    Corpus& corpus = TheCorpus();
    std::vector<std::string> paths;
    // Path strings are joined beforehand, which leaves only open, read and close in the timed
    // loop.
    for (const auto& name : corpus.names) paths.push_back((corpus.root / "loose" / name).string());
    std::vector<char> buffer(MemberSize);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& path : paths) {
            int fd = ::open(path.c_str(), O_RDONLY);
            while (true) {
                ssize_t n = ::read(fd, buffer.data(), buffer.size());
                // Stops at end of file (0) and on an error (-1). A full 64 KiB read is therefore
                // followed by one more call that returns 0.
                if (n <= 0) break;
                total += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * MemberCount * static_cast<std::int64_t>(MemberSize));
}

void BM_FindArchiveMember(benchmark::State& state) {
    Corpus& corpus = TheCorpus();
    ContentManager manager(corpus.root.string(), nullptr, {{"game.kva", "data", std::nullopt}});
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.TryFindArchive(corpus.names[i]));
        // One name per iteration, wrapping from 2999 to 0, so the reported time is that of a
        // single lookup.
        i = (i + 1) % corpus.names.size();
    }
}

void BM_OpenArchiveMember(benchmark::State& state) {
    Corpus& corpus = TheCorpus();
    ContentManager manager(corpus.root.string(), nullptr, {{"game.kva", "data", std::nullopt}});
    std::size_t i = 0;
    for (auto _ : state) {
        // Nothing is read from the stream, which separates the cost of opening from that of
        // copying data.
        benchmark::DoNotOptimize(manager.OpenStream(corpus.names[i]));
        i = (i + 1) % corpus.names.size();
    }
}

BENCHMARK(BM_ReadArchiveMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLooseFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindArchiveMember);
BENCHMARK(BM_OpenArchiveMember);

// Keeps each run's time so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The adjusted time is per iteration and in the benchmark's own unit, so the two read
        // benchmarks must keep the same unit for their ratio to hold. A repeated name keeps its
        // last time.
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the corpus now, so that writing it falls outside every measurement.
    TheCorpus();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto archive = reporter.times.find("BM_ReadArchiveMembers");
    auto loose = reporter.times.find("BM_ReadLooseFiles");
    // A benchmark filter can leave out either run; the ratio is then not printed. The lookups use
    // the registered function names, so renaming a benchmark means changing them too.
    if (archive != reporter.times.end() && loose != reporter.times.end() && loose->second > 0)
        std::printf("archive through the content manager / loose files with plain reads: %.2f\n",
                    archive->second / loose->second);
    benchmark::Shutdown();
    return 0;
}

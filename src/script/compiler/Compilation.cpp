/*
 * Parses source files into cached trees, joins the files of a module through its includes, and
 * emits the modules and then one file of global and flag names. A tree is looked up in
 * treesByPath_, then taken from prefetched_, then parsed; from its first use trees_ owns it.
 * Parsing ahead on several threads only fills these caches, and its errors are dropped because the
 * ordinary path meets them again. Module code is generated on the thread that calls Emit, since
 * builders and slot tables are shared without a lock, while other threads finish and write the
 * files.
 */
#include "script/compiler/Compilation.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/compiler/KvxModuleBuilder.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/syntax/StringInternTable.h"
#include "script/format/Opcode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include <sched.h>

namespace kv::script {

namespace {

// The module names that chapter and scene calls in a statement name, nested statements included.
void CollectCallTargets(const Statement* statement, std::vector<std::u16string_view>& out) {
    // Null is normal here: an if without an else passes its empty branch down.
    if (!statement) return;
    switch (statement->Kind()) {
    case SyntaxNodeKind::Block:
        for (const auto& s : static_cast<const Block&>(*statement).Statements) CollectCallTargets(s.get(), out);
        break;
    case SyntaxNodeKind::IfStatement: {
        const auto& s = static_cast<const IfStatement&>(*statement);
        CollectCallTargets(s.Then.get(), out);
        CollectCallTargets(s.Else.get(), out);
        break;
    }
    case SyntaxNodeKind::WhileStatement: CollectCallTargets(static_cast<const WhileStatement&>(*statement).Body.get(), out); break;
    case SyntaxNodeKind::SelectStatement: CollectCallTargets(static_cast<const SelectStatement&>(*statement).Body.get(), out); break;
    case SyntaxNodeKind::SelectSection: CollectCallTargets(static_cast<const SelectSection&>(*statement).Body.get(), out); break;
    case SyntaxNodeKind::DialogueBlock:
        for (const auto& s : static_cast<const DialogueBlock&>(*statement).Statements) CollectCallTargets(s.get(), out);
        break;
    case SyntaxNodeKind::CallChapterStatement:
        out.push_back(static_cast<const CallChapterStatement&>(*statement).TargetModule.Value);
        break;
    case SyntaxNodeKind::CallSceneStatement: {
        const auto& s = static_cast<const CallSceneStatement&>(*statement);
        // A scene call without a module names no further file, so it adds nothing.
        if (s.TargetModule) out.push_back(s.TargetModule->Value);
        break;
    }
    // A new statement kind that nests others needs its own case above. Otherwise calls inside it
    // are not prefetched, and their files are parsed one at a time when they are first needed.
    default: break;
    }
}

// The cores this process may run on (a pinned process gets no more threads than it has cores).
std::size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the cores allowed to the process: 2 for one pinned to 2 of 16.
    // If the call fails, the hardware count is used, and since that may be reported as 0 it is
    // raised to 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs the jobs that finish and write modules on a few threads (or at once, without threads). Wait raises the
// error of the first failed job in the order they were added, as writing them one by one would have.
class ModuleWriter {
public:
    explicit ModuleWriter(std::size_t threads) {
        // At most four threads, however many are asked for. Zero is valid and leaves the pool
        // empty, which Add takes as the sign to run jobs itself.
        for (std::size_t t = 0; t < std::min<std::size_t>(threads, 4); ++t) pool_.emplace_back([this] { Work(); });
    }
    ~ModuleWriter() { Stop(); }
    ModuleWriter(const ModuleWriter&) = delete;
    ModuleWriter& operator=(const ModuleWriter&) = delete;

    void Add(std::function<void()> job) {
        if (pool_.empty()) {
            // Without threads an exception leaves Add directly and is not kept for Wait.
            job();
            return;
        }
        std::lock_guard lock(mutex_);
        // The error slot is made when the job is added, so its index is the order of adding and
        // not the order of finishing.
        errors_.emplace_back();
        queue_.push_back({std::move(job), errors_.size() - 1});
        wake_.notify_one();
    }

    void Wait() {
        Stop();
        // If job 2 fails before job 1 does, the error of job 1 is still the one thrown. Stop has
        // joined the threads by now, so the list is read without the lock.
        for (const auto& error : errors_)
            if (error) std::rethrow_exception(error);
    }

private:
    struct Job {
        std::function<void()> Run;
        std::size_t Index;
    };

    void Work() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
            // A worker leaves only when the queue is empty, so jobs added before Stop are still
            // run.
            if (queue_.empty()) return;
            Job job = std::move(queue_.front());
            queue_.pop_front();
            // The job runs without the lock; holding it would make the workers take turns and
            // block Add.
            lock.unlock();
            std::exception_ptr error;
            try {
                job.Run();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            // Written under the lock because Add may be growing errors_ at the same moment.
            errors_[job.Index] = error;
        }
    }

    void Stop() {
        {
            // The flag is set under the lock so that a worker cannot test it, miss the
            // notification and then sleep for good.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        pool_.clear(); // joins once the queue is empty
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::deque<std::exception_ptr> errors_;
    bool stopping_ = false;
    std::vector<std::jthread> pool_;
};

// Every file name that a tree leads to: its includes, then the modules its calls name.
std::vector<std::u16string_view> ReachedNames(const SyntaxTree& tree) {
    std::vector<std::u16string_view> names;
    for (const auto& include : tree.Root().Includes) names.push_back(include.Value);
    for (const auto& subroutine : tree.Root().Subroutines)
        if (subroutine) CollectCallTargets(subroutine->Body.get(), names);
    return names;
}

} // namespace

Compilation::Compilation(SourceReferenceResolver& resolver, std::filesystem::path outputDirectory, std::string globalsFileName,
                         std::optional<platform::TextEncoding> encoding)
    : resolver_(&resolver), outputDirectory_(std::move(outputDirectory)), globalsFileName_(std::move(globalsFileName)),
      encoding_(encoding), interner_(std::make_unique<StringInternTable>()) {}

Compilation::~Compilation() {
    // The trees are most of what a compilation holds, node by node: they are taken apart on several threads.
    const std::size_t threads = std::min<std::size_t>({UsableCores(), 8, trees_.size() / 4});
    // One thread for every four trees, up to the cores and eight: 20 trees on 8 cores take 5
    // threads. Below 8 trees the result is under 2, and the members' own destruction frees them.
    if (threads < 2) return;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add hands each index to one thread only, so no tree is reset twice and no lock is
        // needed.
        for (std::size_t i; (i = next.fetch_add(1)) < trees_.size();) trees_[i].reset();
    };
    std::vector<std::jthread> pool;
    try {
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads, or this one alone.
    }
    work();
}

const SyntaxTree& Compilation::GetSyntaxTree(std::string_view name) {
    const ResolvedPath path = resolver_->Resolve(name);
    if (auto it = treesByPath_.find(path); it != treesByPath_.end()) return *it->second;
    std::unique_ptr<SyntaxTree> tree;
    // A prefetched tree joins trees_ only when it is asked for. This keeps the order of trees_,
    // and so of the diagnostics, independent of thread timing, and files that nobody asks for
    // report nothing.
    if (auto it = prefetched_.find(path); it != prefetched_.end()) {
        tree = std::move(it->second);
        prefetched_.erase(it);
    } else {
        tree = SyntaxTree::Parse(resolver_->OpenText(path, encoding_), *interner_);
    }
    const SyntaxTree* raw = tree.get();
    trees_.push_back(std::move(tree));
    treesByPath_.emplace(path, raw);
    return *raw;
}

void Compilation::ParseInParallel(const std::vector<ResolvedPath>& paths) {
    std::vector<std::unique_ptr<SyntaxTree>> parsed(paths.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // Each thread interns into its own table, so the parsers share none and need no lock
        // around it.
        StringInternTable interner;
        for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
            try {
                parsed[i] = SyntaxTree::Parse(resolver_->OpenText(paths[i], encoding_), interner);
            } catch (...) {
                // Left unparsed: the sequential path meets the same error where it belongs.
            }
        }
    };
    // The calling thread counts as one: 3 paths on 16 cores give 3, which starts two more threads.
    // With no paths no thread starts and work returns at once.
    const std::size_t threads = std::min<std::size_t>({paths.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    pool.clear();
    // The workers are joined, so the maps are changed by this thread alone, and in the order of
    // the paths rather than of finishing.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!parsed[i] || treesByPath_.contains(paths[i])) continue;
        treesByPath_.emplace(paths[i], parsed[i].get());
        trees_.push_back(std::move(parsed[i]));
    }
}

void Compilation::Prefetch(std::span<SourceModuleSymbol* const> roots) {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<ResolvedPath> queue;
    std::unordered_set<ResolvedPath> known;
    std::size_t busy = 0;
    bool failed = false;
    // Called with the lock held.
    auto discover = [&](const std::vector<std::u16string_view>& names) {
        for (auto name : names) {
            try {
                ResolvedPath path = resolver_->Resolve(Utf16ToUtf8(name));
                // known also covers files that are queued or being parsed, which neither map shows
                // yet, so no file is parsed twice.
                if (treesByPath_.contains(path) || prefetched_.contains(path) || !known.insert(path).second) continue;
                queue.push_back(std::move(path));
            } catch (const std::exception&) {
                // Unresolvable: the emitter reports it where the name is written.
            }
        }
    };
    for (const SourceModuleSymbol* root : roots)
        for (const auto& file : root->Files) discover(ReachedNames(*file->Tree));
    if (queue.empty()) return;

    auto work = [&] {
        StringInternTable interner;
        std::unique_lock lock(mutex);
        while (true) {
            // An empty queue is not the end while another worker is busy, as its tree may name
            // more files. The work is over when the queue is empty and busy is 0.
            wake.wait(lock, [&] { return !queue.empty() || busy == 0 || failed; });
            if (queue.empty() || failed) return;
            ResolvedPath path = std::move(queue.back());
            queue.pop_back();
            ++busy;
            lock.unlock();
            std::unique_ptr<SyntaxTree> tree;
            std::vector<std::u16string_view> names;
            bool ok = true;
            try {
                tree = SyntaxTree::Parse(resolver_->OpenText(path, encoding_), interner);
                names = ReachedNames(*tree);
            } catch (const std::bad_alloc&) {
                // Out of memory ends the whole prefetch, as parsing further ahead would only ask
                // for more. Files not reached are parsed on demand.
                ok = false;
            } catch (...) {
                // Left unparsed: the compilation meets the same error where it belongs.
            }
            lock.lock();
            --busy;
            if (!ok) failed = true;
            if (tree) {
                // The names are views into the tree, so they are used while this thread still
                // holds it.
                discover(names);
                prefetched_.emplace(std::move(path), std::move(tree));
            }
            // All are woken, because this step may have queued several files or, with busy at 0,
            // ended the work for everyone.
            wake.notify_all();
        }
    };
    const std::size_t threads = std::min<std::size_t>(UsableCores(), 8);
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    pool.clear();
}

std::vector<SourceModuleSymbol*> Compilation::GetSourceModules(std::span<const std::string> names) {
    // Waves: the named files, then the files they include, and so on.
    std::vector<ResolvedPath> wave;
    std::unordered_set<ResolvedPath> seen;
    for (const auto& name : names) {
        try {
            ResolvedPath path = resolver_->Resolve(name);
            if (!treesByPath_.contains(path) && seen.insert(path).second) wave.push_back(std::move(path));
        } catch (const std::exception&) {
        }
    }
    // If a includes b and c, and b includes d, the waves are a, then b and c, then d. An include
    // cycle ends because a parsed or seen path is not taken again.
    while (!wave.empty()) {
        ParseInParallel(wave);
        std::vector<ResolvedPath> following;
        for (const auto& path : wave) {
            auto it = treesByPath_.find(path);
            // A file that failed to parse has no tree here, so its includes are unknown and are
            // not followed.
            if (it == treesByPath_.end()) continue;
            for (const auto& include : it->second->Root().Includes) {
                try {
                    ResolvedPath next = resolver_->Resolve(Utf16ToUtf8(include.Value));
                    if (!treesByPath_.contains(next) && seen.insert(next).second) following.push_back(std::move(next));
                } catch (const std::exception&) {
                }
            }
        }
        wave = std::move(following);
    }
    std::vector<SourceModuleSymbol*> modules;
    modules.reserve(names.size());
    // Modules are built one by one in the order of the names, now mostly from cached trees.
    for (const auto& name : names) modules.push_back(&GetSourceModule(name));
    return modules;
}

std::string Compilation::ModuleName(const SourceModuleSymbol& module) const { return Utf16ToUtf8(module.Name); }

SourceModuleSymbol& Compilation::GetSourceModule(const SyntaxTree& tree) {
    // Modules are keyed by the address of their root tree, which stays put because trees_ holds
    // the trees by pointer.
    if (auto it = modules_.find(&tree); it != modules_.end()) return *it->second;
    const std::string& root = resolver_->RootDirectory();
    auto module = std::make_unique<SourceModuleSymbol>(Utf8ToUtf16(ModuleNameOf(root, tree.Source().Path())), *this);
    std::unordered_set<const SyntaxTree*> visited;
    // Depth first in include order; a file already in the module is skipped, which also ends include cycles.
    std::function<void(const SyntaxTree&)> add = [&](const SyntaxTree& file) {
        if (!visited.insert(&file).second) return;
        module->Files.push_back(std::make_unique<SourceFileSymbol>(Utf8ToUtf16(ModuleNameOf(root, file.Source().Path())), *module,
                                                                   file.Source().Path(), file));
        for (const auto& include : file.Root().Includes) add(GetSyntaxTree(Utf16ToUtf8(include.Value)));
    };
    add(tree);
    // The module is stored only once complete: if an include cannot be loaded, the exception
    // passes this line and no partial module stays cached. The files' references to the module
    // remain valid, as only the owning pointer moves.
    return *modules_.emplace(&tree, std::move(module)).first->second;
}

KvxModuleBuilder& Compilation::GetModuleBuilder(SourceModuleSymbol& module) {
    const std::string& key = module.Root().FullPath;
    if (auto it = buildersByPath_.find(key); it != buildersByPath_.end()) return *it->second;
    builders_.push_back(std::make_unique<KvxModuleBuilder>(*this, module));
    // The map holds plain pointers and builders_ owns the objects, so references already handed
    // out survive the growth of builders_.
    buildersByPath_.emplace(key, builders_.back().get());
    return *builders_.back();
}

std::uint16_t Compilation::Slot(TokenMap<std::u16string>& table, std::vector<std::uint16_t>& system, std::size_t limit,
                                std::u16string_view name, const char* sigil) {
    // A known name is answered before the limit is tested, so a full table still serves its names
    // and only a new one is refused.
    if (auto slot = table.TryGet(name)) return *slot;
    if (table.Count() >= limit)
        throw InvalidOperationException("more than " + std::to_string(limit) + " '" + sigil + "' variables (at '" + Utf16ToUtf8(name) + "')");
    const std::uint16_t slot = table.GetOrAdd(name);
    // Reached once per name, when its slot is made, so the system list has no duplicates. The
    // prefix must be in capitals.
    if (name.starts_with(u"SYSTEM")) system.push_back(slot);
    return slot;
}

std::uint16_t Compilation::GetGlobalSlot(std::u16string_view name) { return Slot(globals_, globalSystem_, GlobalTableSize, name, "$"); }

std::uint16_t Compilation::GetFlagSlot(std::u16string_view name) { return Slot(flags_, flagSystem_, FlagTableSize, name, "#"); }

void Compilation::Report(const SyntaxTree& tree, CompilerDiagnosticCode code, TextSpan span, std::vector<std::u16string> arguments) {
    diagnostics_.push_back({&tree, Diagnostic{static_cast<int>(code), span, std::move(arguments)}});
}

std::vector<CompilationDiagnostic> Compilation::GetDiagnostics() const {
    std::vector<CompilationDiagnostic> out;
    // Diagnostics of the trees come first, in the order the trees were taken up, then those given
    // to Report. The entries point to trees owned here and must not outlive the compilation.
    for (const auto& tree : trees_)
        for (const auto& d : tree->Diagnostics()) out.push_back({tree.get(), d});
    out.insert(out.end(), diagnostics_.begin(), diagnostics_.end());
    return out;
}

void Compilation::Emit(std::span<SourceModuleSymbol* const> roots) {
    std::filesystem::create_directories(outputDirectory_);
    // Modules written beside an old globals file would not match its slots; without it the cache counts as stale.
    std::filesystem::remove(outputDirectory_ / globalsFileName_);

    Prefetch(roots);
    // The code of each module is emitted here, in order; the files are finished and written beside it.
    ModuleWriter writer(UsableCores() - 1);
    try {
        std::unordered_set<const KvxModuleBuilder*> emitted;
        for (SourceModuleSymbol* root : roots) {
            KvxModuleBuilder& builder = GetModuleBuilder(*root);
            // EmitCode runs here, before Add is entered; only the job it returns goes to another
            // thread. The set is needed because two roots can share one builder.
            if (emitted.insert(&builder).second) writer.Add(builder.EmitCode());
        }
        // Emitting creates builders for the modules that calls reach.
        while (true) {
            // EmitCode may add to builders_, which would invalidate an iterator over it, so the
            // pass walks a copy.
            std::vector<KvxModuleBuilder*> snapshot;
            for (const auto& b : builders_) snapshot.push_back(b.get());
            bool any = false;
            for (KvxModuleBuilder* builder : snapshot) {
                if (!emitted.insert(builder).second) continue;
                writer.Add(builder->EmitCode());
                any = true;
            }
            // Passes repeat until one finds nothing new. If root A calls B and B calls C, the
            // first pass emits B, the second C, and the third ends the loop.
            if (!any) break;
        }
    } catch (...) {
        writer.Wait(); // an earlier module's failure is the one to report
        throw;
    }
    // Waiting before the globals file is written means that a failed module throws here and leaves
    // no globals file behind, so the output does not pass for a complete one.
    writer.Wait();

    auto table = [](const TokenMap<std::u16string>& names, const std::vector<std::uint16_t>& system) {
        GlobalNameTable t;
        t.Names.reserve(names.Count());
        for (const auto& n : names.Items()) t.Names.push_back(Utf16ToUtf8(n));
        t.SystemIndices = system;
        return t;
    };
    WriteFileReplacing(outputDirectory_ / globalsFileName_, SerializeGlobals(table(globals_, globalSystem_), table(flags_, flagSystem_)));
    prefetched_.clear(); // files that no binding asked for after all
}

} // namespace kv::script

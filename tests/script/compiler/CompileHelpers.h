// Compiling small in-memory script sets into a temporary folder, for compiler tests.
#pragma once

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/SourceReferenceResolver.h"
#include "script/vm/KvxModule.h"
#include "script/vm/KvxModuleLocator.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kv::script::test {

// Sources by module path ("a.kvs", "lib/b.kvs") under the root "/mem/R"; names resolve like the folder resolver
// (exact case here), with ".kvs" added when missing. Every stamp is 0.
class MemorySourceResolver final : public SourceReferenceResolver {
public:
    explicit MemorySourceResolver(std::map<std::string, std::string> files) : files_(std::move(files)) {}
    const std::string& RootDirectory() const override { return root_; }
    // A leading "R/" is dropped first, so "R/sub/b" and "sub/b" both give "/mem/R/sub/b.kvs". The
    // exact key is tried before the one with ".kvs" added, and a name matching neither throws.
    ResolvedPath Resolve(std::string_view name) const override {
        std::string n(name);
        if (n.starts_with("R/")) n = n.substr(2);
        if (files_.contains(n)) return ResolvedPath{root_ + "/" + n};
        if (files_.contains(n + ".kvs")) return ResolvedPath{root_ + "/" + n + ".kvs"};
        throw FileNotFoundException("File not found", std::string(name));
    }
    SourceText OpenText(const ResolvedPath& path, std::optional<platform::TextEncoding>) const override {
        // Skips the root and its slash to get back to the map key: "/mem/R/lib/b.kvs" becomes
        // "lib/b.kvs". A path outside the map makes at() throw.
        return SourceText(Utf8ToUtf16(files_.at(path.Path.substr(root_.size() + 1))), path.Path);
    }
    std::int64_t GetModificationStamp(const ResolvedPath&) const override { return 0; }

private:
    std::string root_ = "/mem/R";
    std::map<std::string, std::string> files_;
};

class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        // The process id keeps test processes running side by side apart; the counter does so for
        // folders within one process.
        path_ = std::filesystem::temp_directory_path() / ("kvc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Clears what an earlier process with the same id may have left. The folder itself is not
        // created here.
        std::filesystem::remove_all(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct CompileResult {
    std::vector<CompilationDiagnostic> Diagnostics; // Tree is cleared: the trees die with the compilation
    std::vector<std::int32_t> DiagnosticLines;      // zero-based line of each diagnostic's start
    // Keys are output paths without ".kvx", with forward slashes, such as "sub/b".
    std::map<std::string, std::vector<std::uint8_t>> Modules; // by module name
    std::vector<std::uint8_t> Globals;

    // Throws std::out_of_range when no module of that name was written.
    std::unique_ptr<KvxModule> Load(const std::string& name) const { return KvxModule::Load(name, Modules.at(name)); }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& d : Diagnostics) codes.push_back(d.Item.Code);
        return codes;
    }
};

// Roots only start the compile: a chapter or scene call into another file gets that module written
// too, while an included file adds none.
inline CompileResult Compile(std::map<std::string, std::string> files, std::vector<std::string> roots = {"a.kvs"}) {
    MemorySourceResolver resolver(std::move(files));
    // Declared before the compilation, so it is destroyed after it. The folder goes when this
    // function returns, so every output must be read into the result by then.
    TempFolder out;
    Compilation compilation(resolver, out.Path());
    std::vector<SourceModuleSymbol*> modules;
    for (const auto& r : roots) modules.push_back(&compilation.GetSourceModule(r));
    compilation.Emit(modules);
    CompileResult result;
    result.Diagnostics = compilation.GetDiagnostics();
    for (auto& d : result.Diagnostics) {
        // Needs the tree's source text, so the line is worked out before the pointer is cleared.
        result.DiagnosticLines.push_back(d.Tree->Source().GetLineIndex(d.Item.Span.Start));
        d.Tree = nullptr;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.Path())) {
        if (!entry.is_regular_file()) continue;
        auto rel = std::filesystem::relative(entry.path(), out.Path()).generic_string();
        // Compares the whole relative path, so only a "_globals" at the top of the folder counts.
        if (rel == "_globals") result.Globals = ReadAllBytes(entry.path());
        else if (rel.ends_with(".kvx")) result.Modules[rel.substr(0, rel.size() - 4)] = ReadAllBytes(entry.path());
    }
    return result;
}

// The code of subroutine `name` of module "a" in a one-file compile.
inline std::vector<std::uint8_t> CodeOf(const CompileResult& result, const std::string& name, const std::string& module = "a") {
    auto m = result.Load(module);
    auto index = m->FindSubroutine(name);
    if (!index) throw KeyNotFoundException(name);
    const auto code = m->GetSubroutineCode(*index).Code;
    // Copies the bytes out, since the loaded module dies on return.
    return {code.begin(), code.end()};
}

} // namespace kv::script::test

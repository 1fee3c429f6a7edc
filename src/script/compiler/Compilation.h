// Compiles a set of root modules and every module they reach into compiled modules, and writes the globals file.
#pragma once

#include "script/compiler/SourceReferenceResolver.h"
#include "script/compiler/Symbols.h"
#include "script/compiler/TokenMap.h"
#include "script/syntax/Diagnostic.h"
#include "script/syntax/SyntaxTree.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kv::script {

class KvxModuleBuilder;
class StringInternTable;

// Codes of the binder and the emitter.
enum class CompilerDiagnosticCode : int {
    UnknownName = 17,            // argument: the name
    InvalidAssignmentTarget = 18,
    ModuleNotFound = 19,         // argument: the module path
    ModuleWithoutMain = 20,
    BreakOutsideLoop = 101,
    NoValue = 102,               // a value is used where none is produced; a null stands in its place
    BezierPointCount = 103,      // a point count other than 1 + 3k; the leftover points are ignored
};

struct CompilationDiagnostic {
    const SyntaxTree* Tree = nullptr;
    Diagnostic Item;
};

class Compilation {
public:
    static constexpr std::string_view DefaultGlobalsFileName = "_globals";

    // Without an encoding every file's encoding is detected.
    Compilation(SourceReferenceResolver& resolver, std::filesystem::path outputDirectory,
                std::string globalsFileName = std::string(DefaultGlobalsFileName),
                std::optional<platform::TextEncoding> encoding = std::nullopt);
    ~Compilation();
    Compilation(const Compilation&) = delete;
    Compilation& operator=(const Compilation&) = delete;

    const SourceReferenceResolver& Resolver() const { return *resolver_; }
    const std::filesystem::path& OutputDirectory() const { return outputDirectory_; }

    // Resolves the name and parses the file once; an unresolvable name raises "File not found".
    const SyntaxTree& GetSyntaxTree(std::string_view name);
    // The module whose root file is the tree, created once: the tree, then its includes depth first (a file already
    // in the module is skipped, so include cycles end).
    SourceModuleSymbol& GetSourceModule(const SyntaxTree& tree);
    SourceModuleSymbol& GetSourceModule(std::string_view name) { return GetSourceModule(GetSyntaxTree(name)); }
    // The modules of several root names, as GetSourceModule gives them one by one; the files they name and include
    // are read and parsed on several threads first. Trees, modules and errors come in the order of the names.
    std::vector<SourceModuleSymbol*> GetSourceModules(std::span<const std::string> names);
    KvxModuleBuilder& GetModuleBuilder(SourceModuleSymbol& module);
    // The module of a symbol's root file, as the output and the import tables name it.
    std::string ModuleName(const SourceModuleSymbol& module) const;

    // Slots of '$' and '#' names, in order of first use. More names than the machine's tables hold (5000 and
    // 2000) raise an invalid-operation error.
    std::uint16_t GetGlobalSlot(std::u16string_view name);
    std::uint16_t GetFlagSlot(std::u16string_view name);
    bool IsGlobalName(std::u16string_view name) const { return globals_.Contains(name); }
    const TokenMap<std::u16string>& Globals() const { return globals_; }
    const TokenMap<std::u16string>& Flags() const { return flags_; }

    // Writes one module per root and per module they reach, then the globals file; every file goes to a temporary
    // name first and is renamed into place. A stale globals file is removed before any module is written.
    void Emit(std::span<SourceModuleSymbol* const> roots);

    void Report(const SyntaxTree& tree, CompilerDiagnosticCode code, TextSpan span, std::vector<std::u16string> arguments = {});
    // Every tree's lexing and parsing diagnostics, in the order the trees were made, then those of binding and emitting.
    std::vector<CompilationDiagnostic> GetDiagnostics() const;

private:
    // Parses the files not parsed yet, in parallel, and adds their trees in the given order.
    void ParseInParallel(const std::vector<ResolvedPath>& paths);
    // Parses, on several threads, every file that the roots reach through includes and chapter and scene calls, as
    // each is discovered. The trees wait in prefetched_ until GetSyntaxTree asks for them, so trees, slots and
    // diagnostics come in the order of a compilation on one thread.
    void Prefetch(std::span<SourceModuleSymbol* const> roots);
    std::uint16_t Slot(TokenMap<std::u16string>& table, std::vector<std::uint16_t>& system, std::size_t limit,
                       std::u16string_view name, const char* sigil);

    SourceReferenceResolver* resolver_;
    std::filesystem::path outputDirectory_;
    std::string globalsFileName_;
    std::optional<platform::TextEncoding> encoding_;
    std::unique_ptr<StringInternTable> interner_;

    std::vector<std::unique_ptr<SyntaxTree>> trees_;
    std::unordered_map<ResolvedPath, const SyntaxTree*> treesByPath_;
    std::unordered_map<ResolvedPath, std::unique_ptr<SyntaxTree>> prefetched_;
    std::unordered_map<const SyntaxTree*, std::unique_ptr<SourceModuleSymbol>> modules_;
    std::vector<std::unique_ptr<KvxModuleBuilder>> builders_; // in creation order
    std::unordered_map<std::string, KvxModuleBuilder*> buildersByPath_;

    TokenMap<std::u16string> globals_{4096};
    TokenMap<std::u16string> flags_{256};
    std::vector<std::uint16_t> globalSystem_;
    std::vector<std::uint16_t> flagSystem_;
    std::vector<CompilationDiagnostic> diagnostics_;
};

} // namespace kv::script

// Assembles one compiled module: its subroutine, string and import tables, the code of every subroutine, and the file.
#pragma once

#include "script/compiler/Emitter.h"
#include "script/compiler/KvxModuleImage.h"
#include "script/compiler/Symbols.h"
#include "script/compiler/TokenMap.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::script {

class Compilation;

class KvxModuleBuilder {
public:
    // The subroutine table holds the module's chapters, then scenes, then functions.
    KvxModuleBuilder(Compilation& compilation, SourceModuleSymbol& module);

    Compilation& GetCompilation() const { return *compilation_; }
    SourceModuleSymbol& Module() const { return *module_; }
    const std::string& ModuleName() const { return moduleName_; }

    std::uint16_t GetStringIndex(std::u16string_view text);
    std::uint16_t GetImportIndex(const SourceModuleSymbol& target);
    std::uint16_t GetSubroutineIndex(const SubroutineSymbol& symbol) const;

    // Emits every subroutine and returns the module's content.
    KvxModuleImage Build();
    // Builds and writes "<output directory>/<module name>.kvx", creating the folders the name implies.
    void Emit();
    // Emit in two steps: the code here (it assigns the compilation's slots, so modules take this step one after
    // another), and the returned job, which fills the string table and the string operands, converts the strings,
    // serializes and writes the file. The job may run on another thread while later modules are emitted.
    std::function<void()> EmitCode();
    std::filesystem::path OutputPath() const;

private:
    // The code, names and imports: all of the image but the strings and the source stamp.
    KvxModuleImage BuildCode();
    // Numbers the strings that the code names and writes each index over its placeholder.
    void ResolveStrings(KvxModuleImage& image);

    Compilation* compilation_;
    SourceModuleSymbol* module_;
    std::string moduleName_;
    TokenMap<const SubroutineSymbol*> subroutines_;
    // Views into the compilation's syntax trees, which outlive every builder; dropped once the module is written.
    TokenMap<std::u16string_view> strings_{512};
    TokenMap<const SourceModuleSymbol*> imports_{8};
    std::vector<std::vector<Emitter::StringUse>> pendingStrings_; // per subroutine, until ResolveStrings
};

} // namespace kv::script

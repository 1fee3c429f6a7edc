#include "script/compiler/KvxModuleBuilder.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/Emitter.h"
#include "script/compiler/KvxModuleWriter.h"

namespace kv::script {

KvxModuleBuilder::KvxModuleBuilder(Compilation& compilation, SourceModuleSymbol& module)
    : compilation_(&compilation), module_(&module), moduleName_(compilation.ModuleName(module)) {
    const auto subroutines = module.Subroutines();
    if (subroutines.size() > 0x10000)
        throw InvalidOperationException("Module '" + moduleName_ + "': the subroutine count does not fit in 16 bits.");
    for (const auto* s : subroutines) subroutines_.GetOrAdd(s);
}

std::uint16_t KvxModuleBuilder::GetStringIndex(std::u16string_view text) {
    if (strings_.Count() == 0x10000 && !strings_.Contains(text))
        throw InvalidOperationException("Module '" + moduleName_ + "': more than 65536 strings.");
    return strings_.GetOrAdd(text);
}

std::uint16_t KvxModuleBuilder::GetImportIndex(const SourceModuleSymbol& target) {
    if (imports_.Count() == 0x10000 && !imports_.Contains(&target))
        throw InvalidOperationException("Module '" + moduleName_ + "': more than 65536 imports.");
    return imports_.GetOrAdd(&target);
}

std::uint16_t KvxModuleBuilder::GetSubroutineIndex(const SubroutineSymbol& symbol) const {
    if (auto index = subroutines_.TryGet(&symbol)) return *index;
    throw InvalidOperationException("Module '" + moduleName_ + "' has no subroutine '" + Utf16ToUtf8(symbol.Name) + "'.");
}

KvxModuleImage KvxModuleBuilder::Build() {
    KvxModuleImage image;
    image.SourceStamp = compilation_->Resolver().GetModificationStamp(ResolvedPath{module_->Root().FullPath});
    image.Subroutines.reserve(subroutines_.Count());
    for (const SubroutineSymbol* symbol : subroutines_.Items()) {
        KvxSubroutineImage sub;
        switch (symbol->Kind()) {
        case SymbolKind::Chapter: sub.Kind = SubroutineKind::Chapter; break;
        case SymbolKind::Scene: sub.Kind = SubroutineKind::Scene; break;
        default: sub.Kind = SubroutineKind::Function; break;
        }
        sub.Name = Utf16ToUtf8(symbol->Name);
        for (const DialogueBlock* block : symbol->Declaration->DialogueBlocks)
            sub.Blocks.push_back({Utf16ToUtf8(block->BoxName.Value), Utf16ToUtf8(block->BlockName.Value)});
        Emitter emitter(*this, *symbol);
        emitter.EmitSubroutine(sub.Code, sub.BlockOffsets);
        image.Subroutines.push_back(std::move(sub));
    }
    // Imports and strings are complete only once every subroutine is emitted.
    for (const SourceModuleSymbol* target : imports_.Items()) image.Imports.push_back(compilation_->ModuleName(*target));
    image.Strings.reserve(strings_.Count());
    for (const auto& text : strings_.Items()) image.Strings.push_back(Utf16ToUtf8(text));
    return image;
}

std::filesystem::path KvxModuleBuilder::OutputPath() const {
    const std::filesystem::path relative = std::filesystem::path(moduleName_ + ".kvx").lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        throw InvalidOperationException("Module name '" + moduleName_ + "' leaves the output directory.");
    return compilation_->OutputDirectory() / relative;
}

void KvxModuleBuilder::Emit() {
    const auto image = Build();
    const auto bytes = SerializeKvxModule(image, moduleName_);
    const auto path = OutputPath();
    std::filesystem::create_directories(path.parent_path());
    WriteFileReplacing(path, bytes);
    strings_.Clear();
}

} // namespace kv::script

/*
 * Gathers the subroutine, import and string tables of one module and turns them, with the emitted
 * code, into an image or a file. Subroutine numbers are fixed on construction, so other modules
 * can refer to them at any time. BuildCode runs one Emitter per subroutine, which calls back for
 * import and subroutine indices. String numbers are assigned afterwards by ResolveStrings, and
 * only then can the image be completed and serialized.
 */
#include "script/compiler/KvxModuleBuilder.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/Emitter.h"
#include "script/compiler/KvxModuleWriter.h"

#include <memory>
#include <optional>

namespace kv::script {

KvxModuleBuilder::KvxModuleBuilder(Compilation& compilation, SourceModuleSymbol& module)
    : compilation_(&compilation), module_(&module), moduleName_(compilation.ModuleName(module)) {
    const auto subroutines = module.Subroutines();
    // 65536 subroutines are allowed, since the highest index is then 65535.
    if (subroutines.size() > 0x10000)
        throw InvalidOperationException("Module '" + moduleName_ + "': the subroutine count does not fit in 16 bits.");
    for (const auto* s : subroutines) subroutines_.GetOrAdd(s);
}

std::uint16_t KvxModuleBuilder::GetStringIndex(std::u16string_view text) {
    // A full table refuses only new text; strings already in it still resolve. GetImportIndex
    // applies the same rule to modules.
    if (strings_.Count() == 0x10000 && !strings_.Contains(text))
        throw InvalidOperationException("Module '" + moduleName_ + "': more than 65536 strings.");
    return strings_.GetOrAdd(text);
}

std::uint16_t KvxModuleBuilder::GetImportIndex(const SourceModuleSymbol& target) {
    if (imports_.Count() == 0x10000 && !imports_.Contains(&target))
        throw InvalidOperationException("Module '" + moduleName_ + "': more than 65536 imports.");
    return imports_.GetOrAdd(&target);
}

// Unlike the other two lookups this one adds nothing: a symbol must be asked of the builder of its
// own module, or it throws.
std::uint16_t KvxModuleBuilder::GetSubroutineIndex(const SubroutineSymbol& symbol) const {
    if (auto index = subroutines_.TryGet(&symbol)) return *index;
    throw InvalidOperationException("Module '" + moduleName_ + "' has no subroutine '" + Utf16ToUtf8(symbol.Name) + "'.");
}

namespace {

// What a module's file needs beyond its code: the source stamp and the strings in UTF-8.
void CompleteImage(KvxModuleImage& image, const Compilation& compilation, const SourceModuleSymbol& module,
                   const TokenMap<std::u16string_view>& strings) {
    image.SourceStamp = compilation.Resolver().GetModificationStamp(ResolvedPath{module.Root().FullPath});
    image.Strings.reserve(strings.Count());
    for (const auto& text : strings.Items()) image.Strings.push_back(Utf16ToUtf8(text));
}

} // namespace

KvxModuleImage KvxModuleBuilder::BuildCode() {
    KvxModuleImage image;
    image.Subroutines.reserve(subroutines_.Count());
    for (const SubroutineSymbol* symbol : subroutines_.Items()) {
        KvxSubroutineImage sub;
        switch (symbol->Kind()) {
        case SymbolKind::Chapter: sub.Kind = SubroutineKind::Chapter; break;
        case SymbolKind::Scene: sub.Kind = SubroutineKind::Scene; break;
        default: sub.Kind = SubroutineKind::Function; break;
        }
        sub.Name = Utf16ToUtf8(symbol->Name);
        // Same order as the offsets that EmitSubroutine records, so names and offsets pair up by
        // index.
        for (const DialogueBlock* block : symbol->Declaration->DialogueBlocks)
            sub.Blocks.push_back({Utf16ToUtf8(block->BoxName.Value), Utf16ToUtf8(block->BlockName.Value)});
        // Optional so that the handler can tell a failure in the constructor, which leaves no
        // strings to collect, from one during emission.
        std::optional<Emitter> emitter;
        try {
            emitter.emplace(*this, *symbol);
            emitter->EmitSubroutine(sub.Code, sub.BlockOffsets);
        } catch (...) {
            // Numbered as they were met, the strings named before the failure may have overflowed the table
            // first: then that is the error.
            if (emitter) pendingStrings_.push_back(std::move(emitter->StringUses()));
            for (const auto& uses : pendingStrings_)
                for (const auto& use : uses) GetStringIndex(use.Text);
            // Reached only if the strings fitted; the original error then goes on unchanged.
            throw;
        }
        // Added even when the list is empty, because ResolveStrings pairs lists and subroutines by
        // position.
        pendingStrings_.push_back(std::move(emitter->StringUses()));
        image.Subroutines.push_back(std::move(sub));
    }
    // Imports are complete only once every subroutine is emitted.
    for (const SourceModuleSymbol* target : imports_.Items()) image.Imports.push_back(compilation_->ModuleName(*target));
    return image;
}

void KvxModuleBuilder::ResolveStrings(KvxModuleImage& image) {
    // In the order the code named them, subroutine by subroutine: the table is the one naming them as emitted would give.
    for (std::size_t s = 0; s < pendingStrings_.size(); ++s) {
        auto& code = image.Subroutines[s].Code;
        for (const auto& use : pendingStrings_[s]) {
            const std::uint16_t index = GetStringIndex(use.Text);
            // Overwrites the two zero bytes, low byte first: index 0x0123 becomes 0x23, 0x01.
            code[use.Position] = static_cast<std::uint8_t>(index);
            code[use.Position + 1] = static_cast<std::uint8_t>(index >> 8);
        }
    }
    pendingStrings_.clear();
}

KvxModuleImage KvxModuleBuilder::Build() {
    KvxModuleImage image = BuildCode();
    ResolveStrings(image);
    // Must follow ResolveStrings, which fills the table that is copied here.
    CompleteImage(image, *compilation_, *module_, strings_);
    return image;
}

std::filesystem::path KvxModuleBuilder::OutputPath() const {
    const std::filesystem::path relative = std::filesystem::path(moduleName_ + ".kvx").lexically_normal();
    // Normalizing folds inner steps, so only a leading ".." can climb out: a/../b becomes b and
    // passes, a/../../b becomes ../b and is refused.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        throw InvalidOperationException("Module name '" + moduleName_ + "' leaves the output directory.");
    return compilation_->OutputDirectory() / relative;
}

void KvxModuleBuilder::Emit() { EmitCode()(); }

// The bytecode is produced at once, while numbering and writing wait in the returned function.
// That function uses this builder, so the builder must still exist when it runs, and it is to be
// run once, as it empties the string table.
std::function<void()> KvxModuleBuilder::EmitCode() {
    // Shared so that the function, whose captures are const, can still change the image, and
    // copies of it refer to the same one.
    auto image = std::make_shared<KvxModuleImage>(BuildCode());
    auto path = OutputPath();
    std::filesystem::create_directories(path.parent_path());
    // The strings are views into the trees, which outlive the builder; nothing adds to them after the code.
    return [this, image, path = std::move(path)] {
        ResolveStrings(*image);
        CompleteImage(*image, *compilation_, *module_, strings_);
        WriteFileReplacing(path, SerializeKvxModule(*image, moduleName_));
        strings_.Clear();
    };
}

} // namespace kv::script

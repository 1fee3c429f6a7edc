/*
 * Builds the symbols of a source file from its syntax tree and answers name lookups across the
 * files of a module. Each file symbol owns its declarations in lists and indexes them in tables
 * whose keys are views of the symbols' own names. Lookups go through the tables, while the
 * numbering order of subroutines comes from the lists, so a symbol can be listed without being
 * reachable by name.
 */
#include "script/compiler/Symbols.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/syntax/SyntaxTree.h"

namespace kv::script {

std::string NamedSymbol::ToString() const { return std::string(KindText()) + " '" + Utf16ToUtf8(Name) + "'"; }

FunctionSymbol::FunctionSymbol(const FunctionDeclaration& declaration, SourceFileSymbol& file) : SubroutineSymbol(declaration, file) {
    Parameters.reserve(declaration.Parameters.size());
    for (const auto& p : declaration.Parameters) {
        auto symbol = std::make_unique<ParameterSymbol>(std::u16string(p->Name.Value), *this);
        // The key views the symbol's own Name, which stays put when the unique_ptr moves into the
        // list. Renaming a symbol afterwards would break the table.
        if (!ParametersByName.emplace(symbol->Name, symbol.get()).second)
            throw ArgumentException("An item with the same key has already been added. Key: " + Utf16ToUtf8(symbol->Name) +
                                    " (parameter of function '" + Utf16ToUtf8(Name) + "' in '" + file.FullPath + "')");
        Parameters.push_back(std::move(symbol));
    }
}

SourceFileSymbol::SourceFileSymbol(std::u16string name, SourceModuleSymbol& module, std::string fullPath, const SyntaxTree& tree)
    : NamedSymbol(std::move(name)), Module(&module), FullPath(std::move(fullPath)), Tree(&tree) {
    const auto& root = tree.Root();
    Chapters.reserve(root.ChapterCount);
    Scenes.reserve(root.SceneCount);
    Functions.reserve(root.FunctionCount);
    ChaptersByName.reserve(root.ChapterCount);
    ScenesByName.reserve(root.SceneCount);
    FunctionsByName.reserve(root.FunctionCount);
    // Checks one file only: the same chapter name in two files of a module raises nothing here,
    // and the earlier file wins the lookup.
    auto duplicate = [&](const char* kind, std::u16string_view what) {
        throw ArgumentException("An item with the same key has already been added. Key: " + Utf16ToUtf8(what) + " (" + kind +
                                " in '" + FullPath + "')");
    };
    for (const auto& decl : root.Subroutines) {
        if (const auto* c = decl->As<ChapterDeclaration>()) {
            auto symbol = std::make_unique<ChapterSymbol>(*c, *this);
            if (!ChaptersByName.emplace(symbol->Name, symbol.get()).second) duplicate("chapter", symbol->Name);
            Chapters.push_back(std::move(symbol));
        } else if (const auto* s = decl->As<SceneDeclaration>()) {
            auto symbol = std::make_unique<SceneSymbol>(*s, *this);
            if (!ScenesByName.emplace(symbol->Name, symbol.get()).second) duplicate("scene", symbol->Name);
            Scenes.push_back(std::move(symbol));
        } else if (const auto* f = decl->As<FunctionDeclaration>()) {
            auto symbol = std::make_unique<FunctionSymbol>(*f, *this);
            // On a repeated name the table keeps its old key, a view into the earlier function's
            // Name, and takes the new pointer. That key stays valid only because the earlier
            // function remains in Functions.
            FunctionsByName.insert_or_assign(symbol->Name, symbol.get());
            Functions.push_back(std::move(symbol));
        }
    }
}

namespace {

// The member pointer picks which of the three tables to search, so one loop serves chapters,
// scenes and functions. Returns null when no file has the name.
template <typename T>
T* FindIn(const std::vector<std::unique_ptr<SourceFileSymbol>>& files,
          std::unordered_map<std::u16string_view, T*> SourceFileSymbol::*table, std::u16string_view name) {
    for (const auto& file : files) {
        const auto& map = (*file).*table;
        if (auto it = map.find(name); it != map.end()) return it->second;
    }
    return nullptr;
}

} // namespace

ChapterSymbol* SourceModuleSymbol::FindChapter(std::u16string_view name) const { return FindIn(Files, &SourceFileSymbol::ChaptersByName, name); }
SceneSymbol* SourceModuleSymbol::FindScene(std::u16string_view name) const { return FindIn(Files, &SourceFileSymbol::ScenesByName, name); }
FunctionSymbol* SourceModuleSymbol::FindFunction(std::u16string_view name) const { return FindIn(Files, &SourceFileSymbol::FunctionsByName, name); }

// Three passes over the files keep the kinds grouped: if file A has chapter c1 and function f1,
// and file B has chapter c2 and scene s1, the result is c1, c2, s1, f1. Functions replaced in the
// name table are included. The pointers are borrowed from Files.
std::vector<const SubroutineSymbol*> SourceModuleSymbol::Subroutines() const {
    std::vector<const SubroutineSymbol*> out;
    for (const auto& f : Files) for (const auto& c : f->Chapters) out.push_back(c.get());
    for (const auto& f : Files) for (const auto& s : f->Scenes) out.push_back(s.get());
    for (const auto& f : Files) for (const auto& fn : f->Functions) out.push_back(fn.get());
    return out;
}

} // namespace kv::script

// Symbols of a compilation: modules, their files, and the chapters, scenes, functions and parameters declared there.
#pragma once

#include "script/syntax/SyntaxNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::script {

class Compilation;
class SyntaxTree;
class SourceFileSymbol;
class SourceModuleSymbol;

enum class SymbolKind : std::uint8_t { Module = 0, SourceFile = 1, Chapter = 2, Scene = 3, Function = 4, Parameter = 5 };

class Symbol {
public:
    virtual ~Symbol() = default;
    virtual SymbolKind Kind() const = 0;
    // "Chapter 'main'", "Module 'startup'", ...
    virtual std::string ToString() const = 0;
};

class NamedSymbol : public Symbol {
public:
    explicit NamedSymbol(std::u16string name) : Name(std::move(name)) {}
    std::string ToString() const override;
    std::u16string Name;

protected:
    virtual std::string_view KindText() const = 0;
};

class SubroutineSymbol : public NamedSymbol {
public:
    SubroutineSymbol(const SubroutineDeclaration& declaration, SourceFileSymbol& file)
        : NamedSymbol(std::u16string(declaration.Name.Value)), Declaration(&declaration), File(&file) {}
    // Equality is that of the declaration.
    bool operator==(const SubroutineSymbol& other) const { return Declaration == other.Declaration; }

    const SubroutineDeclaration* Declaration;
    SourceFileSymbol* File;
};

class ChapterSymbol final : public SubroutineSymbol {
public:
    using SubroutineSymbol::SubroutineSymbol;
    SymbolKind Kind() const override { return SymbolKind::Chapter; }

protected:
    std::string_view KindText() const override { return "Chapter"; }
};

class SceneSymbol final : public SubroutineSymbol {
public:
    using SubroutineSymbol::SubroutineSymbol;
    SymbolKind Kind() const override { return SymbolKind::Scene; }

protected:
    std::string_view KindText() const override { return "Scene"; }
};

class FunctionSymbol;

class ParameterSymbol final : public NamedSymbol {
public:
    ParameterSymbol(std::u16string name, FunctionSymbol& function) : NamedSymbol(std::move(name)), Function(&function) {}
    SymbolKind Kind() const override { return SymbolKind::Parameter; }
    FunctionSymbol* Function;

protected:
    std::string_view KindText() const override { return "Parameter"; }
};

class FunctionSymbol final : public SubroutineSymbol {
public:
    // Parameter names must be distinct (a duplicate raises an argument error).
    FunctionSymbol(const FunctionDeclaration& declaration, SourceFileSymbol& file);
    SymbolKind Kind() const override { return SymbolKind::Function; }

    std::vector<std::unique_ptr<ParameterSymbol>> Parameters;
    std::unordered_map<std::u16string_view, ParameterSymbol*> ParametersByName;

protected:
    std::string_view KindText() const override { return "Function"; }
};

// One file of a module with its declarations, by name and in declaration order.
class SourceFileSymbol final : public NamedSymbol {
public:
    // A second chapter or scene of one name raises an argument error naming the file and the name; a later function
    // of an existing name replaces the earlier one in the table (both stay in the list).
    SourceFileSymbol(std::u16string name, SourceModuleSymbol& module, std::string fullPath, const SyntaxTree& tree);
    SymbolKind Kind() const override { return SymbolKind::SourceFile; }

    SourceModuleSymbol* Module;
    std::string FullPath;
    const SyntaxTree* Tree;

    std::vector<std::unique_ptr<ChapterSymbol>> Chapters;
    std::vector<std::unique_ptr<SceneSymbol>> Scenes;
    std::vector<std::unique_ptr<FunctionSymbol>> Functions;
    std::unordered_map<std::u16string_view, ChapterSymbol*> ChaptersByName;
    std::unordered_map<std::u16string_view, SceneSymbol*> ScenesByName;
    std::unordered_map<std::u16string_view, FunctionSymbol*> FunctionsByName;

protected:
    std::string_view KindText() const override { return "SourceFile"; }
};

class SourceModuleSymbol final : public NamedSymbol {
public:
    SourceModuleSymbol(std::u16string name, Compilation& compilation) : NamedSymbol(std::move(name)), Compilation_(&compilation) {}
    SymbolKind Kind() const override { return SymbolKind::Module; }

    Compilation& GetCompilation() const { return *Compilation_; }
    SourceFileSymbol& Root() const { return *Files.front(); }
    // The root file first, then the included files, depth first in include order.
    std::vector<std::unique_ptr<SourceFileSymbol>> Files;

    // The root file's table first, then each further file's; the first hit wins.
    ChapterSymbol* FindChapter(std::u16string_view name) const;
    SceneSymbol* FindScene(std::u16string_view name) const;
    FunctionSymbol* FindFunction(std::u16string_view name) const;
    // Chapters, then scenes, then functions, each group in declaration order across the files.
    std::vector<const SubroutineSymbol*> Subroutines() const;

protected:
    std::string_view KindText() const override { return "Module"; }

private:
    Compilation* Compilation_;
};

} // namespace kv::script

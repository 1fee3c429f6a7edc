// Source resolution, module assembly, output files and the limits of the compiled format.
#include "script/compiler/Symbols.h"
#include "script/vm/GlobalsLookupTable.h"
#include "script/vm/KvxModuleLocator.h"
#include "script/vm/SystemVariableLookup.h"

#include "script/compiler/CompileHelpers.h"
#include "script/compiler/StackBalance.h"
#include "script/vm/HexBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <span>

#include <sched.h>

namespace kv::script {
namespace {

namespace fs = std::filesystem;
using test::Compile;
using test::FromHex;
using test::ToHex;

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(SourceResolution, NamesUnderTheRoot) {
    test::TempFolder dir;
    const fs::path root = dir.Path() / "R";
    WriteText(root / "a.kvs", "");
    WriteText(root / "Sub" / "B.kvs", "");
    WriteText(dir.Path() / "outside.kvs", "");
    DefaultSourceReferenceResolver resolver(root.string());
    EXPECT_EQ(resolver.RootName(), "R");
    const std::string a = resolver.Resolve("a.kvs").Path;
    for (const char* name : {"a", "R/a", "R/a.kvs", "/a.kvs", "/R/a.kvs", "\\R\\a.kvs", "A.KVS"})
        EXPECT_EQ(resolver.Resolve(name).Path, a) << name;
    EXPECT_EQ(resolver.Resolve("sub/b").Path, (root / "Sub" / "B.kvs").string());
    for (const char* name : {"missing", "../outside", "a.kvs.kvs", "", "R"}) {
        try {
            resolver.Resolve(name);
            ADD_FAILURE() << name;
        } catch (const FileNotFoundException& e) {
            EXPECT_STREQ(e.what(), "File not found");
            EXPECT_EQ(e.FileName(), name);
        }
    }
    EXPECT_EQ(ModuleNameOf(root.string(), (root / "Sub" / "B.kvs").string()), "Sub/B");
    EXPECT_EQ(ModuleNameOf("/r", "/r/x.KVS"), "x");
    EXPECT_THROW(ModuleNameOf("/r", "/elsewhere/x.kvs"), InvalidOperationException);
}

// Files are read whole whatever their size, one after another on one thread, and a vanished one is not found.
TEST(SourceResolution, FilesAreReadWhole) {
    test::TempFolder dir;
    std::string big = "\xEF\xBB\xBF";
    for (int i = 0; i < 40000; ++i) big += "line \xE3\x81\x82 " + std::to_string(i) + "\n";
    const std::pair<const char*, std::string> rows[] = {{"big.kvs", big}, {"empty.kvs", ""}, {"small.kvs", "a\r\nb"}};
    for (const auto& [name, text] : rows) WriteText(dir.Path() / name, text);
    DefaultSourceReferenceResolver resolver(dir.Path().string());
    for (const auto& [name, text] : rows) {
        const SourceText source = resolver.OpenText(resolver.Resolve(name), platform::TextEncoding::Utf8());
        EXPECT_EQ(source.Text(), SourceText::FromBytes(text, "x", platform::TextEncoding::Utf8()).Text()) << name;
        EXPECT_EQ(source.Path(), (dir.Path() / name).string());
    }
    const ResolvedPath small = resolver.Resolve("small");
    fs::remove(dir.Path() / "small.kvs");
    EXPECT_THROW(resolver.OpenText(small, std::nullopt), FileNotFoundException);
}

TEST(Symbols, ModuleFilesTablesAndTexts) {
    test::MemorySourceResolver resolver({{"a.kvs", "#include \"b\"\n#include \"c\"\nchapter main { }\nfunction f(x, y) { }\n"},
                                         {"b.kvs", "#include \"a\"\n#include \"c\"\nscene main { }\nfunction f() { }\n"},
                                         {"c.kvs", "#include \"b\"\nchapter c { }\n"}});
    test::TempFolder out;
    Compilation compilation(resolver, out.Path());
    auto& module = compilation.GetSourceModule("a");
    // Cycles end and a file already in the module is not listed again.
    ASSERT_EQ(module.Files.size(), 3u);
    EXPECT_EQ(module.Files[1]->Name, u"b");
    EXPECT_EQ(module.Files[2]->Name, u"c");
    EXPECT_EQ(&compilation.GetSourceModule("R/a.kvs"), &module);
    EXPECT_EQ(module.ToString(), "Module 'a'");
    EXPECT_EQ(module.Root().ToString(), "SourceFile 'a'");
    EXPECT_EQ(module.FindChapter(u"main")->ToString(), "Chapter 'main'");
    EXPECT_EQ(module.FindScene(u"main")->ToString(), "Scene 'main'");
    EXPECT_EQ(module.FindChapter(u"c")->File->Name, u"c");
    // The root file's table first.
    EXPECT_EQ(module.FindFunction(u"f")->File, &module.Root());
    EXPECT_EQ(module.FindFunction(u"f")->Parameters[1]->ToString(), "Parameter 'y'");
    EXPECT_EQ(module.FindFunction(u"f")->Kind(), SymbolKind::Function);
    const auto subs = module.Subroutines();
    ASSERT_EQ(subs.size(), 5u); // chapters main, c; scene main; functions f, f
    EXPECT_EQ(subs[1]->Name, u"c");
    EXPECT_EQ(subs[2]->Kind(), SymbolKind::Scene);
}

TEST(Symbols, ParallelParsingGivesTheSameModules) {
    test::MemorySourceResolver resolver({{"a.kvs", "#include \"c\"\nchapter main { }\n"}, {"b.kvs", "chapter main { $x = ; }\n"},
                                         {"c.kvs", "#include \"a\"\nfunction f() { }\n"}});
    test::TempFolder out;
    Compilation compilation(resolver, out.Path());
    const std::vector<std::string> names = {"a", "b.kvs", "R/a"};
    const auto modules = compilation.GetSourceModules(names);
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0], &compilation.GetSourceModule("a.kvs"));
    EXPECT_EQ(modules[2], modules[0]);
    EXPECT_EQ(modules[0]->Files.size(), 2u);
    EXPECT_EQ(modules[1]->Name, u"b");
    // b's parse diagnostic is kept once.
    EXPECT_EQ(compilation.GetDiagnostics().size(), 1u);
    const std::vector<std::string> bad = {"a", "missing"};
    EXPECT_THROW(compilation.GetSourceModules(bad), FileNotFoundException);
}

TEST(Symbols, DuplicatesAreErrorsNamingFileAndName) {
    const std::string chapter = ErrorOf([] { Compile({{"a.kvs", "chapter x { }\nchapter x { }\n"}}); });
    EXPECT_NE(chapter.find("Key: x"), std::string::npos) << chapter;
    EXPECT_NE(chapter.find("/mem/R/a.kvs"), std::string::npos) << chapter;
    EXPECT_NE(ErrorOf([] { Compile({{"a.kvs", "chapter main { }\nscene s { }\nscene s { }\n"}}); }).find("scene"), std::string::npos);
    EXPECT_NE(ErrorOf([] { Compile({{"a.kvs", "chapter main { }\nfunction f(p, p) { }\n"}}); }).find("Key: p"), std::string::npos);
    // A chapter and a scene may share a name.
    EXPECT_EQ(ErrorOf([] { Compile({{"a.kvs", "chapter s { }\nscene s { }\n"}}); }), "");
    // An include that does not resolve is a hard failure.
    EXPECT_EQ(ErrorOf([] { Compile({{"a.kvs", "#include \"gone\"\nchapter main { }\n"}}); }), "File not found");
}

TEST(Compilation, SlotsFollowFirstUseAndSystemNames) {
    auto result = Compile({{"a.kvs", "chapter main { $b = 1; $SYSTEM_x = $a; #SYSTEM_f = 1; $System_y = 0; call_chapter c; }\n"},
                           {"c.kvs", "chapter main { $a = $b; $SYSTEM_z = 2; }\n"}});
    GlobalsLookupTable table(result.Globals);
    EXPECT_EQ(table.Names(GlobalTableKind::Globals), (std::vector<std::string>{"b", "SYSTEM_x", "a", "System_y", "SYSTEM_z"}));
    EXPECT_EQ(table.SystemSlots(GlobalTableKind::Globals), (std::vector<std::uint16_t>{1, 4}));
    EXPECT_EQ(table.SystemSlots(GlobalTableKind::Flags), std::vector<std::uint16_t>{0});
    // A module reached by a call is emitted once, after the roots.
    EXPECT_EQ(result.Modules.size(), 2u);
}

TEST(Compilation, LimitsAreCompileErrors) {
    // A jump over more than 32767 bytes.
    std::string body = "while (true) {\n";
    for (int i = 0; i < 4000; ++i) body += "$v = 1234567;\n"; // 9 bytes each
    body += "}\n";
    EXPECT_EQ(ErrorOf([&] { Compile({{"a.kvs", "chapter main {\n" + body + "}\n"}}); }),
              "Module 'a', subroutine 'main': a jump does not fit in 16 bits.");
    // More code than a u16 length.
    std::string longBody;
    for (int i = 0; i < 7300; ++i) longBody += "$v = 1234567;\n";
    EXPECT_EQ(ErrorOf([&] { Compile({{"a.kvs", "chapter main {\n" + longBody + "}\n"}}); }),
              "Module 'a', subroutine 'main': the code length does not fit in 16 bits.");
    // More than 255 arguments.
    std::string args = "0";
    for (int i = 0; i < 255; ++i) args += ", 0";
    EXPECT_EQ(ErrorOf([&] { Compile({{"a.kvs", "chapter main { Wait(" + args + "); }\n"}}); }),
              "Module 'a', subroutine 'main': a call has more than 255 arguments.");
    // More '$' names than the machine holds.
    std::string names;
    for (int i = 0; i <= 5000; ++i) names += "$v" + std::to_string(i) + " = 0;\n";
    const std::string tooMany = ErrorOf([&] { Compile({{"a.kvs", "chapter main {\n" + names + "}\n"}}); });
    EXPECT_EQ(tooMany, "Module 'a', subroutine 'main': more than 5000 '$' variables (at 'v5000').");
    std::string flags;
    for (int i = 0; i <= 2000; ++i) flags += "#f" + std::to_string(i) + " = 0;\n";
    EXPECT_NE(ErrorOf([&] { Compile({{"a.kvs", "chapter main {\n" + flags + "}\n"}}); }).find("2000 '#'"), std::string::npos);
    // More strings than a module's table holds: spread over scenes, or in one subroutine that is also too long,
    // where the table fills before the code ends. A module after the failing one changes nothing.
    std::string scenes, one;
    for (int s = 0; s < 33; ++s) {
        scenes += "scene s" + std::to_string(s) + " {\n";
        for (int i = 0; i < 2000; ++i) scenes += "$v = \"" + std::to_string(s * 2000 + i) + "\";\n";
        scenes += "}\n";
    }
    for (int i = 0; i <= 65536; ++i) one += "$v = \"" + std::to_string(i) + "\";\n";
    for (const std::string& text : {"chapter main { call_chapter b; }\n" + scenes, "chapter main {\n" + one + "call_chapter b; }\n"})
        EXPECT_EQ(ErrorOf([&] { Compile({{"a.kvs", text}, {"b.kvs", "chapter main { $w = \"x\"; }\n"}}); }),
                  "Module 'a': more than 65536 strings.");
}

TEST(Compilation, LoneSurrogatesBecomeReplacementCharacters) {
    test::MemorySourceResolver unused({});
    std::string source = "chapter main { $x = \"a";
    auto result = Compile({{"a.kvs", source + "\xED\xA0\x80" + "\"; }"}});
    EXPECT_EQ(result.Load("a")->GetString(0), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Counts the opening of each file; the files reached by calls are opened on several threads.
class CountingResolver final : public SourceReferenceResolver {
public:
    explicit CountingResolver(std::map<std::string, std::string> files) : inner_(std::move(files)) {}
    const std::string& RootDirectory() const override { return inner_.RootDirectory(); }
    ResolvedPath Resolve(std::string_view name) const override { return inner_.Resolve(name); }
    SourceText OpenText(const ResolvedPath& path, std::optional<platform::TextEncoding> encoding) const override {
        {
            std::lock_guard lock(mutex_);
            ++opened_[path.Path.substr(RootDirectory().size() + 1)];
        }
        return inner_.OpenText(path, encoding);
    }
    std::int64_t GetModificationStamp(const ResolvedPath& path) const override { return inner_.GetModificationStamp(path); }
    std::map<std::string, int> Opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    test::MemorySourceResolver inner_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, int> opened_;
};

// The modules that calls reach, in loops, branches and the code of dialogue blocks, are parsed ahead on several
// threads; each file is still read once, and slots and diagnostics follow the order of a compilation on one thread.
TEST(Compilation, ReachedModulesAreParsedAheadInTheOrderOfOneThread) {
    CountingResolver resolver({
        {"a.kvs", "chapter main {\n while ($i < 2) { call_chapter c1; }\n if ($x) { call_scene c2 -> s; }\n"
                  "<pre box00>[b]\nhi\n{ call_chapter c3; }\n</pre>\n call_chapter gone;\n}\n"},
        {"c1.kvs", "chapter main { $x = ; $c1 = 1; call_chapter c4; }\n"},
        {"c2.kvs", "#include \"lib\"\nscene s { $c2 = 1; }\n"},
        {"lib.kvs", "function f() { $lib = 1; call_chapter c3; }\n"},
        {"c3.kvs", "chapter main { $c3 = 1; }\n"},
        {"c4.kvs", "chapter main { $x = ; $c4 = 1; }\n"},
        {"unused.kvs", "chapter main { }\n"},
    });
    test::TempFolder out;
    std::vector<std::string> lines;
    std::vector<std::string> globals;
    {
        Compilation compilation(resolver, out.Path());
        SourceModuleSymbol* root = &compilation.GetSourceModule("a");
        compilation.Emit(std::span(&root, 1));
        for (const auto& d : compilation.GetDiagnostics())
            lines.push_back(d.Tree->Source().Path().substr(7) + " " + std::to_string(d.Item.Code));
        for (const auto& name : compilation.Globals().Items()) globals.push_back(Utf16ToUtf8(name));
    }
    EXPECT_EQ(resolver.Opened(), (std::map<std::string, int>{{"a.kvs", 1}, {"c1.kvs", 1}, {"c2.kvs", 1}, {"c3.kvs", 1},
                                                             {"c4.kvs", 1}, {"lib.kvs", 1}}));
    // Trees in the order the emitter met them (a, c1, c2, lib, c3, c4), then the binder's diagnostics.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 7), "c1.kvs ");
    EXPECT_EQ(lines[1].substr(0, 7), "c4.kvs ");
    EXPECT_EQ(lines[2], "a.kvs 19");
    EXPECT_EQ(globals, (std::vector<std::string>{"i", "x", "c1", "c2", "lib", "c3", "c4"}));
}

// Modules are written beside the emission of later ones; a failure is still the first one in emission order, and
// no globals file is written.
TEST(Compilation, TheFirstFailingModuleIsTheOneReported) {
    std::string loop = "while (true) {\n";
    for (int i = 0; i < 4000; ++i) loop += "$v = 1234567;\n";
    loop += "}\n";
    test::MemorySourceResolver resolver({{"a.kvs", "chapter main { $s = \"" + std::string(70000, 'x') + "\"; call_chapter b; }\n"},
                                         {"b.kvs", "chapter main {\n" + loop + "}\n"}});
    test::TempFolder out;
    Compilation compilation(resolver, out.Path());
    SourceModuleSymbol* root = &compilation.GetSourceModule("a");
    EXPECT_EQ(ErrorOf([&] { compilation.Emit(std::span(&root, 1)); }), "Module 'a': a string does not fit in 16 bits.");
    EXPECT_FALSE(fs::exists(out.Path() / "_globals"));
}

fs::path FixtureRoot() { return fs::path(KV_SOURCE_DIR) / "tests" / "fixtures" / "compiler" / "game" / "kvs"; }

void CompileFixture(const fs::path& out, bool parallel) {
    DefaultSourceReferenceResolver resolver(FixtureRoot().string());
    Compilation compilation(resolver, out, "_globals", platform::TextEncoding::Utf8());
    const std::vector<std::string> names = {"startup.kvs", "sys_backlog.kvs", "sys_menu.kvs", "sys_load.kvs", "sys_save.kvs"};
    std::vector<SourceModuleSymbol*> roots;
    if (parallel) {
        roots = compilation.GetSourceModules(names);
    } else {
        for (const auto& name : names) roots.push_back(&compilation.GetSourceModule(name));
    }
    compilation.Emit(roots);
    EXPECT_TRUE(compilation.GetDiagnostics().empty());
}

std::map<std::string, std::vector<std::uint8_t>> ReadOutput(const fs::path& out) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) files[fs::relative(e.path(), out).generic_string()] = ReadAllBytes(e.path());
    return files;
}

TEST(Compilation, FixtureGameCompilesTwiceIdenticallyAndLoads) {
    test::TempFolder first;
    test::TempFolder fresh;
    CompileFixture(first.Path(), false);
    WriteText(first.Path() / "_globals.tmp", "left over"); // an interrupted earlier run
    CompileFixture(first.Path(), true);
    CompileFixture(fresh.Path(), true);
    const auto a = ReadOutput(first.Path());
    const auto b = ReadOutput(fresh.Path());
    EXPECT_EQ(a, b);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"_globals", "chapters/ch1.kvx", "startup.kvx", "sys_backlog.kvx", "sys_load.kvx",
                                               "sys_menu.kvx", "sys_save.kvx"}));

    // Every module loads, checks and keeps its stack balanced on every path.
    FileSystemKvxModuleLocator locator(first.Path());
    for (const auto& name : names) {
        if (name == "_globals") continue;
        const std::string module = name.substr(0, name.size() - 4);
        auto m = KvxModule::Load(module, locator.Open(module));
        m->VerifyAll();
        for (std::size_t i = 0; i < m->SubroutineCount(); ++i)
            EXPECT_EQ(test::CheckStackBalance(m->GetSubroutineCode(i)), "") << module << " " << m->GetRuntimeInfo(i).Name;
    }
    // The game declares all required system variables.
    GlobalsLookupTable globals(a.at("_globals"));
    SystemVariableLookup system(globals);
    EXPECT_TRUE(system.IsPresent(SystemVariable::Skip));
    EXPECT_FALSE(system.IsPresent(SystemVariable::LastText));
}

// Runs f with the calling thread (whose cores the compilation counts) on one core, so nothing runs beside it.
template <typename F> void OnOneCore(F f) {
    cpu_set_t all, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    f();
    ::sched_setaffinity(0, sizeof all, &all);
}

struct Outcome {
    std::map<std::string, std::vector<std::uint8_t>> Files;
    std::vector<std::string> Diagnostics;
    std::string Error;
    bool operator==(const Outcome&) const = default;
};

Outcome CompileRoot(const std::map<std::string, std::string>& files) {
    test::MemorySourceResolver resolver(files);
    test::TempFolder out;
    Outcome outcome;
    Compilation compilation(resolver, out.Path());
    outcome.Error = ErrorOf([&] {
        SourceModuleSymbol* root = &compilation.GetSourceModule("a");
        compilation.Emit(std::span(&root, 1));
    });
    for (const auto& d : compilation.GetDiagnostics())
        outcome.Diagnostics.push_back(d.Tree->Source().Path() + " " + std::to_string(d.Item.Code) + " " + d.Item.Span.ToString());
    outcome.Files = ReadOutput(out.Path());
    return outcome;
}

// Files parsed ahead and modules written on other threads give the files, slots, diagnostics and errors of a
// compilation on one core. The cases: a bare name that an earlier module made a global (and one that no module
// does), diagnostics, a scene of the module, calls into other modules, many modules, and one over the slot limit.
TEST(Compilation, ThreadsChangeNothingOfOneCore) {
    std::map<std::string, std::string> game = {
        {"a.kvs", "chapter main { $g = 1; x = 2; call_chapter b; call_chapter c; call_chapter d; call_chapter e; }\n"},
        {"b.kvs", "chapter main { $late = 1; y = $late; call_scene @-> s; f($g); }\nscene s { #f = 1; $v = (q = 1); }\n"
                  "function f(p) { $w = p; }\n"},
        {"c.kvs", "chapter main { late = 5; $c = late; nothing = 1; $n = nothing; }\n"},
        {"d.kvs", "chapter main { $d = 1; call_chapter e; }\n"},
        {"e.kvs", "chapter main {\n<pre box00>[b]\nhello\n\n{ $e = late; }\n</pre>\nbreak; }\n"},
    };
    std::string calls;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "m" + std::to_string(i);
        calls += "call_chapter " + name + "; ";
        game[name + ".kvs"] = "chapter main { $" + name + " = $late; late = " + std::to_string(i) + "; #f" + name + " = 1; " +
                              (i % 5 == 3 ? "zz = 1; $z = nothing; " : "") + "}\nscene s { }\n";
    }
    game["e.kvs"] = "chapter main {\n" + calls + "\n<pre box00>[b]\nhello\n\n{ $e = late; }\n</pre>\nbreak; }\n";
    Outcome alone;
    OnOneCore([&] { alone = CompileRoot(game); });
    const Outcome ahead = CompileRoot(game);
    EXPECT_EQ(alone.Error, "");
    EXPECT_EQ(alone.Files.size(), 46u);
    // x, y, q (the assignment and its value), nothing, break, and zz in 8 of the m modules
    EXPECT_EQ(alone.Diagnostics.size(), 14u);
    EXPECT_EQ(ahead, alone);

    std::string names;
    for (int i = 0; i <= 5000; ++i) names += "$v" + std::to_string(i) + " = 0;\n";
    game["m7.kvs"] = "chapter main {\n" + names + "}\n";
    OnOneCore([&] { alone = CompileRoot(game); });
    EXPECT_EQ(alone.Error, "Module 'm7', subroutine 'main': more than 5000 '$' variables (at 'v4983').");
    EXPECT_EQ(CompileRoot(game), alone);
}

} // namespace
} // namespace kv::script

/*
 * Loads start-up scripts from throwaway game folders and checks the modules on disk, the log
 * messages and the diagnostics text. Most tests write sources with WriteGame and go through Load,
 * which gathers all three results of one start-up. Staleness tests first load with forced
 * recompilation to get a full cache, then change sources or modules and load again without force.
 * The location, staleness and deletion rules are also called directly, with no start-up around
 * them.
 */
#include "engine/host/ScriptBuildCache.h"

#include "common/Errors.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "engine/support/FakeScriptMachine.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kv::engine {
namespace {

namespace fs = std::filesystem;

// The roots are relative and are resolved against the game folder that Load passes on. With
// recompile set, even an unchanged cache is built again; without it, the cache is used as long as
// it is up to date.
GameProfile ScriptProfile(bool recompile) {
    GameProfile p;
    p.ContentRoot = "content";
    p.ScriptRoot = "kvs";
    p.UseUtf8 = true;
    p.RecompileScripts = recompile;
    return p;
}

// boot.kvs calls ch/one, so a build from it has to follow a call into a subfolder. No script here
// calls the four sys_ scripts, yet a build writes a module for each of them.
void WriteGame(const testing::TempFolder& game) {
    game.Write("content/kvs/boot.kvs", "chapter main {\n    $SYSTEM_skip = false;\n    call_chapter ch/one;\n}\n");
    game.Write("content/kvs/ch/one.kvs", "chapter main {\n}\n");
    for (const char* name : {"sys_backlog", "sys_menu", "sys_load", "sys_save"})
        game.Write(std::string("content/kvs/") + name + ".kvs", "chapter main {\n}\n");
}

struct StartupRun {
    std::vector<std::string> messages;
    std::string diagnostics;
    LoadedScripts scripts;
};

// Log events and diagnostics are collected only after loading returns. When loading throws, the
// exception passes straight to the test and no StartupRun exists, so failure tests can check only
// the exception and the disk.
StartupRun Load(const testing::TempFolder& game, const GameProfile& profile, const ScriptMachineFactory& factory = {}) {
    auto [logger, recorder] = GameContext::CreateLogger();
    std::ostringstream diagnostics;
    StartupRun run;
    run.scripts = ScriptBuildCache::LoadStartupScript(profile, LoadedFonts{}, *logger, factory, diagnostics, game.Path());
    for (const auto& e : recorder->Events()) run.messages.push_back(e.Message);
    run.diagnostics = diagnostics.str();
    return run;
}

// Setting the time explicitly avoids sleeping: two writes in quick succession can end up with the
// same file time. Negative values lie in the past.
void SetStamp(const fs::path& file, std::int64_t secondsFromNow) {
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
}

TEST(ScriptCacheLocation, ModuleRootReplacesEveryKvs) {
    struct Row { const char* content; const char* script; const char* sourceRoot; const char* moduleRoot; const char* globals; };
    // The replacement covers the whole joined path, not just the last folder: my_kvs_game/kvs
    // becomes my_kvx_game/kvx. Without "kvs" in the path, as with content/scripts, modules share
    // the source folder. An empty script root still appends a separator, hence the trailing slash
    // in the second row.
    const Row rows[] = {
        {"content", "kvs", "content/kvs", "content/kvx", "content/kvx/_globals"},
        {"content\\kvs", "", "content\\kvs/", "content\\kvx/", "content\\kvx/_globals"},
        {"my_kvs_game", "kvs", "my_kvs_game/kvs", "my_kvx_game/kvx", "my_kvx_game/kvx/_globals"},
        {"content", "scripts", "content/scripts", "content/scripts", "content/scripts/_globals"},
        {"", "", "", "", "_globals"},
    };
    for (const auto& r : rows) {
        GameProfile p;
        p.ContentRoot = r.content;
        p.ScriptRoot = r.script;
        auto location = ScriptCacheLocation::Of(p);
        // Strings are compared, not paths, so separators and trailing slashes must match exactly.
        EXPECT_EQ(location.SourceRoot.string(), r.sourceRoot) << r.content;
        EXPECT_EQ(location.ModuleRoot.string(), r.moduleRoot) << r.content;
        EXPECT_EQ(location.GlobalsFile.string(), r.globals) << r.content;
    }
}

// The cache deletes and writes modules: roots that lead outside the game folder, or a module folder reached through
// a link, end start-up before anything outside is touched.
TEST(ScriptBuildCache, RootsStayInsideTheGameFolderAndNoLinkIsFollowedToTheModules) {
    // The outside folder holds a script that could be compiled and a module that could be deleted,
    // so a root accepted by mistake would have something to work on.
    testing::TempFolder outside;
    outside.Write("kvs/boot.kvs", "chapter main {\n}\n");
    outside.Write("kvx/keep.kvx", "precious");
    struct Row { std::string content; std::string script; const char* expected; };
    // Backslashes count as separators here: content/..\..\kvs goes one folder down and two up,
    // ending above the game folder. The explicit length 8 keeps the null character and the "ent"
    // after it, where a plain literal would end at "cont".
    const Row rows[] = {
        {"../../x", "kvs", "The content folder '../../x' leads outside the game folder."},
        {"content", "..\\..\\kvs", "The script folder 'content/..\\..\\kvs' leads outside the game folder."},
        {outside.Path().string(), "kvs", "leads outside the game folder."},
        {"content", outside.Path().string() + "/kvs", "leads outside the game folder."},
        {std::string("cont\0ent", 8), "kvs", "leads outside the game folder."},
    };
    for (const auto& r : rows) {
        testing::TempFolder game;
        WriteGame(game);
        GameProfile p = ScriptProfile(true);
        p.ContentRoot = r.content;
        p.ScriptRoot = r.script;
        try {
            Load(game, p);
            ADD_FAILURE() << r.content << " " << r.script;
        } catch (const InvalidOperationException& e) {
            // Only the end of the message is compared, since rows with absolute paths contain a
            // temporary folder name that changes from run to run.
            EXPECT_TRUE(std::string(e.what()).ends_with(r.expected)) << e.what();
        }
        EXPECT_TRUE(fs::exists(outside.Path() / "kvx/keep.kvx"));
    }
    // Inside the game folder, "." and ".." that stay inside are fine.
    testing::TempFolder game;
    WriteGame(game);
    GameProfile p = ScriptProfile(true);
    // No folder "other" exists, so the ".." has to be resolved in the path text and not by walking
    // the disk.
    p.ContentRoot = "./other/../content";
    EXPECT_NO_THROW(Load(game, p));

    // content/kvx as a link to a folder outside: refused, and the folder keeps its modules.
    testing::TempFolder linked;
    WriteGame(linked);
    // The link must be made before any load, while content/kvx does not exist yet; content itself
    // is already there from WriteGame.
    fs::create_directory_symlink(outside.Path() / "kvx", linked.Path() / "content/kvx");
    try {
        Load(linked, ScriptProfile(true));
        ADD_FAILURE() << "the link was followed";
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("links are not followed"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(outside.Path() / "kvx/keep.kvx"));
    // The check above shows that nothing was deleted through the link, this one that nothing was
    // written through it.
    EXPECT_FALSE(fs::exists(outside.Path() / "kvx/boot.kvx"));
}

TEST(ScriptBuildCache, CompilesIntoANewFolderThenRecompilesOverTheOldCache) {
    testing::TempFolder game;
    WriteGame(game);
    StartupRun first = Load(game, ScriptProfile(true));
    // Both runs in this test force recompilation, so the wording depends on what the module folder
    // holds: "empty" now, "not up-to-date" once modules exist, even though no source has changed.
    EXPECT_EQ(first.messages, std::vector<std::string>{"Bytecode cache is empty. Compiling the scripts..."});
    for (const char* file : {"boot.kvx", "ch/one.kvx", "sys_backlog.kvx", "sys_menu.kvx", "sys_load.kvx", "sys_save.kvx", "_globals"})
        EXPECT_TRUE(fs::is_regular_file(game.Path() / "content/kvx" / file)) << file;
    EXPECT_EQ(first.diagnostics, "");

    // The globals file of the first run does not block the second.
    StartupRun second = Load(game, ScriptProfile(true));
    EXPECT_EQ(second.messages, std::vector<std::string>{"Bytecode cache is not up-to-date. Recompiling the scripts..."});
    EXPECT_TRUE(fs::is_regular_file(game.Path() / "content/kvx/_globals"));
}

TEST(ScriptBuildCache, StaleDetectionWithoutForcedRecompilation) {
    testing::TempFolder game;
    WriteGame(game);
    Load(game, ScriptProfile(true));
    const fs::path sources = game.Path() / "content/kvs";
    const fs::path modules = game.Path() / "content/kvx";
    EXPECT_TRUE(ScriptBuildCache::IsBytecodeCacheUpToDate(sources, modules, "boot.kvs"));
    EXPECT_EQ(Load(game, ScriptProfile(false)).messages, std::vector<std::string>{"Bytecode cache is up-to-date."});

    SetStamp(sources / "sys_menu.kvs", 10); // touched
    EXPECT_FALSE(ScriptBuildCache::IsBytecodeCacheUpToDate(sources, modules, "boot.kvs"));
    EXPECT_EQ(Load(game, ScriptProfile(false)).messages,
              std::vector<std::string>{"Bytecode cache is not up-to-date. Recompiling the scripts..."});
    // The source's time still lies ahead of the clock when its module is rebuilt, yet the cache
    // must now count as current. Asking whether the module was written later than the source would
    // therefore not be enough.
    EXPECT_TRUE(ScriptBuildCache::IsBytecodeCacheUpToDate(sources, modules, "boot.kvs"));

    // An included file has no module of its own, and neither has a stray source no root reaches: both only make
    // the cache stale, they do not end start-up.
    game.Write("content/kvs/stray.kvs", "chapter main {\n}\n");
    EXPECT_FALSE(ScriptBuildCache::IsBytecodeCacheUpToDate(sources, modules, "boot.kvs"));
    EXPECT_NO_THROW(Load(game, ScriptProfile(false)));
    fs::remove(sources / "stray.kvs");
    game.Write("content/kvs/lib/util.kvs", "function Helper() {\n}\n");
    game.Write("content/kvs/boot.kvs", "#include \"lib/util.kvs\"\nchapter main {\n}\n");
    Load(game, ScriptProfile(false));
    EXPECT_FALSE(ScriptBuildCache::IsBytecodeCacheUpToDate(sources, modules, "boot.kvs"));
    EXPECT_NO_THROW(Load(game, ScriptProfile(false)));

    fs::remove(modules / "_globals");
    EXPECT_EQ(Load(game, ScriptProfile(false)).messages,
              std::vector<std::string>{"Bytecode cache is not up-to-date. Recompiling the scripts..."});
}

TEST(ScriptBuildCache, ShortOrUnreadableModulesAreStale) {
    testing::TempFolder game;
    game.Write("kvs/a.kvs", "chapter main {\n}\n");
    // The module exists but is only three bytes long, so finding a file of the right name must not
    // pass as up to date.
    game.Write("kvx/a.kvx", "KVX");
    EXPECT_FALSE(ScriptBuildCache::IsBytecodeCacheUpToDate(game.Path() / "kvs", game.Path() / "kvx", "a.kvs"));
    // The file has to go first, because a directory cannot be created under a name a regular file
    // holds. The answer must then be "stale", not an exception.
    fs::remove(game.Path() / "kvx/a.kvx");
    fs::create_directories(game.Path() / "kvx/a.kvx"); // a folder where the module should be
    EXPECT_FALSE(ScriptBuildCache::IsBytecodeCacheUpToDate(game.Path() / "kvs", game.Path() / "kvx", "a.kvs"));
}

TEST(ScriptBuildCache, DeletesOnlyCompiledModulesInsideTheFolder) {
    testing::TempFolder game;
    game.Write("kvx/a.kvx", "x");
    game.Write("kvx/sub/b.kvx", "x");
    game.Write("kvx/_globals", "x");
    // Only the exact, case-sensitive last extension .kvx counts: this name ends in .txt, and the
    // next differs in case, so both stay.
    game.Write("kvx/notes.kvx.txt", "x");
    game.Write("kvx/UPPER.KVX", "x");
    game.Write("elsewhere/c.kvx", "x");
    // Deletion goes down into real subfolders such as sub, but must not pass through this link to
    // elsewhere/c.kvx.
    fs::create_directory_symlink(game.Path() / "elsewhere", game.Path() / "kvx/link");
    ScriptBuildCache::DeleteCompiledModules(game.Path() / "kvx");
    EXPECT_FALSE(fs::exists(game.Path() / "kvx/a.kvx"));
    EXPECT_FALSE(fs::exists(game.Path() / "kvx/sub/b.kvx"));
    for (const char* kept : {"kvx/_globals", "kvx/notes.kvx.txt", "kvx/UPPER.KVX", "elsewhere/c.kvx"})
        EXPECT_TRUE(fs::exists(game.Path() / kept)) << kept;

    EXPECT_THROW(ScriptBuildCache::DeleteCompiledModules(""), InvalidOperationException);
    // "/." and "/tmp/.." both come down to "/", so comparing the raw text with "/" would miss
    // them.
    for (const char* root : {"/", "/.", "/tmp/.."})
        EXPECT_THROW(ScriptBuildCache::DeleteCompiledModules(root), InvalidOperationException) << root;
}

TEST(ScriptBuildCache, DiagnosticsArePrintedAndLoggedAndTheGameStillStarts) {
    testing::TempFolder game;
    WriteGame(game);
    game.Write("content/kvs/boot.kvs", "chapter main {\n    Nowhere();\n}\n");
    StartupRun run = Load(game, ScriptProfile(true));
    const std::string file = (game.Path() / "content/kvs/boot.kvs").string();
    EXPECT_EQ(run.diagnostics.rfind(file + ":2:5: code ", 0), 0u) << run.diagnostics;
    ASSERT_EQ(run.messages.size(), 2u);
    // Message 0 is the one about the state of the cache. The printed diagnostic ends in a line
    // break that the logged one lacks, so the last character is cut off before comparing.
    EXPECT_EQ(run.messages[1], run.diagnostics.substr(0, run.diagnostics.size() - 1));
    EXPECT_TRUE(fs::is_regular_file(game.Path() / "content/kvx/boot.kvx"));
}

TEST(ScriptBuildCache, AMissingStartupScriptEndsStartup) {
    testing::TempFolder game;
    // The source folder exists and holds a valid script, so what is missing is the start-up script
    // itself and not the folder.
    game.Write("content/kvs/other.kvs", "chapter main {\n}\n");
    EXPECT_THROW(Load(game, ScriptProfile(true)), FileNotFoundException);
}

TEST(ScriptBuildCache, BuildsTheMachineAndTheMainProcessAtMain) {
    testing::TempFolder game;
    WriteGame(game);
    // The test keeps its own share of the machine the factory returns, so it can look afterwards
    // at what loading did with it.
    auto machine = std::make_shared<testing::FakeScriptMachine>();
    fs::path seenModules, seenGlobals;
    StartupRun run = Load(game, ScriptProfile(true), [&](const fs::path& modules, const fs::path& globals) {
        seenModules = modules;
        seenGlobals = globals;
        return machine;
    });
    EXPECT_EQ(seenModules, game.Path() / "content/kvx");
    EXPECT_EQ(seenGlobals, game.Path() / "content/kvx/_globals");
    // The entry joins module and chapter name; the exact match also means that no second process
    // was created.
    EXPECT_EQ(machine->created, std::vector<std::string>{"boot:main"});
    ASSERT_TRUE(run.scripts.MainProcess);
    // Addresses are compared: the main process must wrap the very script process the machine
    // created, and the system variables must be the machine's own object, not a copy.
    EXPECT_EQ(&run.scripts.MainProcess->ScriptProcess(), machine->processes.at(0).get());
    EXPECT_EQ(run.scripts.SystemVariables, &machine->SystemVariables());
}

} // namespace
} // namespace kv::engine

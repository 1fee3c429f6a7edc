/*
 * Keeps a folder of compiled modules in step with the script sources and starts the script machine
 * from it. LoadStartupScript is the whole path: it derives the folders from the profile, refuses
 * roots that leave the game folder or pass through a link, compares stamps and, when the cache is
 * stale, deletes the old modules and compiles again. The refusals have to come first, because the
 * later steps delete and write below the derived module root. Nothing is held in memory between
 * calls; what carries over lies on disk, as modules and the globals file.
 */
#include "engine/host/ScriptBuildCache.h"

#include "common/AsciiCase.h"
#include "common/Errors.h"
#include "common/logging/Logger.h"
#include "engine/process/GameProcess.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/SourceReferenceResolver.h"
#include "script/vm/KvxModule.h"

#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <sstream>

namespace kv::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t StartupEventId = 1;
constexpr std::int32_t DiagnosticEventId = 2;

void LogAt(Logger& logger, std::int32_t level, std::int32_t eventId, std::string message) {
    if (logger.IsEnabled(level)) logger.Log(std::move(message), level, eventId);
}

// The extension is given with its dot, and case is ignored, so "A.KVS" is taken as a source too.
bool HasExtension(const fs::path& path, std::string_view ext) {
    return EqualsIgnoreAsciiCase(path.extension().string(), ext);
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty text is found at each position.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Drops only the last extension and keeps the folders: "sys/boot.kvs" gives "sys/boot".
std::string ModuleNameOfScript(const std::string& scriptFile) { return fs::path(scriptFile).replace_extension().string(); }

// A root from the profile, relative to the game folder, that must stay inside it: no absolute path, no ".." above it.
// Either separator counts ('\\' is the one the game's files were written with).
void RequireInsideGame(const std::string& root, const char* what) {
    // Normalising folds inner ".." parts, so looking at the first part is enough: "a/../b" becomes
    // "b" and passes, "a/../../b" becomes "../b" and is refused.
    const fs::path normal = fs::path(ReplaceAll(root, "\\", "/")).lexically_normal();
    // A NUL is refused because system calls end a path there, so the folder opened could differ
    // from the one checked. The message shows it as a visible "\0".
    if (root.find('\0') != std::string::npos || normal.has_root_path() || (!normal.empty() && *normal.begin() == ".."))
        throw InvalidOperationException(std::string("The ") + what + " '" + ReplaceAll(root, std::string(1, '\0'), "\\0") +
                                        "' leads outside the game folder.");
}

// The cache deletes and writes below the module root, so no folder on the way to it may be a link to elsewhere.
void RequireNoLinkOnTheWay(const fs::path& gameFolder, const std::string& moduleRoot) {
    // Only the parts below the game folder are tested; the game folder itself may be reached
    // through a link.
    fs::path at = gameFolder.empty() ? fs::path(".") : gameFolder;
    for (const auto& part : fs::path(ReplaceAll(moduleRoot, "\\", "/")).lexically_normal()) {
        if (part.empty() || part == ".") continue;
        at /= part;
        std::error_code ec;
        // symlink_status looks at the link itself, where status would follow it. A part that does
        // not exist yet is no link and raises nothing here, so a first run passes.
        if (fs::is_symlink(fs::symlink_status(at, ec)))
            throw InvalidOperationException("The compiled-module folder '" + moduleRoot + "' is reached through the link '" +
                                            at.string() + "'; links are not followed there.");
    }
}

} // namespace

ScriptCacheLocation ScriptCacheLocation::Of(const GameProfile& profile, const fs::path& gameFolder) {
    ScriptCacheLocation location;
    const fs::path sourceRoot = fs::path(profile.ContentRoot) / profile.ScriptRoot;
    // The replacement works on the joined text, so "data/kvs" gives "data/kvx" and a "kvs" in the
    // content root changes as well. The game folder is put in front afterwards, which leaves its
    // own name untouched.
    const fs::path moduleRoot = fs::path(ReplaceAll(sourceRoot.string(), "kvs", "kvx"));
    const bool inPlace = gameFolder.empty() || gameFolder == ".";
    location.SourceRoot = inPlace || sourceRoot.empty() ? sourceRoot : gameFolder / sourceRoot;
    location.ModuleRoot = inPlace || moduleRoot.empty() ? moduleRoot : gameFolder / moduleRoot;
    location.GlobalsFile = location.ModuleRoot.empty() ? fs::path("_globals") : location.ModuleRoot / "_globals";
    return location;
}

// Walks the sources, not the modules, so a leftover module without a source does not make the
// cache stale, and a folder without sources counts as up to date. A source root that does not
// exist raises a file-system error.
bool ScriptBuildCache::IsBytecodeCacheUpToDate(const fs::path& sourceRoot, const fs::path& moduleRoot,
                                               const std::string& /*startupScript*/) {
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot)) {
        if (!entry.is_regular_file() || !HasExtension(entry.path(), ".kvs")) continue;
        const std::string moduleName =
            script::ModuleNameOf(sourceRoot.generic_string(), entry.path().generic_string());
        const fs::path compiled = moduleRoot / (moduleName + ".kvx");

        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0)
            throw IOException("Could not read the attributes of '" + entry.path().string() + "'.");
        std::int64_t stamp = 0;
        try {
            stamp = script::KvxModule::ReadSourceStamp(compiled.string());
        } catch (const Exception&) {
            return false; // missing, short or unreadable: rebuilt like any stale module
        }
        // Equality, not order: a source put back with an older modification time also counts as
        // changed. With a stored stamp of 1000, both 999 and 1001 lead to a rebuild.
        if (stamp != static_cast<std::int64_t>(info.st_mtime)) return false;
    }
    return true;
}

void ScriptBuildCache::DeleteCompiledModules(const fs::path& moduleRoot) {
    // The path is made absolute and normalised before the test, so that a spelling such as "/x/.."
    // is recognised as the root and refused.
    const fs::path full = moduleRoot.empty() ? fs::path() : fs::absolute(moduleRoot).lexically_normal();
    if (moduleRoot.empty() || full == full.root_path())
        throw InvalidOperationException("Refusing to delete compiled modules under '" + moduleRoot.string() + "'.");
    // Paths are gathered first and removed after the walk, so the folder does not change under the
    // iterator.
    std::vector<fs::path> doomed;
    // The iterator does not enter directory links, so nothing outside the folder is reached.
    for (const auto& entry : fs::recursive_directory_iterator(moduleRoot)) {
        // is_regular_file follows links, so the link test is needed to leave linked files alone.
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        if (entry.path().extension() == ".kvx") doomed.push_back(entry.path());
    }
    for (const auto& path : doomed) fs::remove(path);
}

void ScriptBuildCache::Compile(const GameProfile& profile, const ScriptCacheLocation& location, Logger& logger,
                               std::ostream& diagnostics) {
    // Detection wins over UseUtf8 when both are set; Shift-JIS is used when neither is.
    std::optional<platform::TextEncoding> encoding;
    if (profile.DetectEncoding) encoding = std::nullopt;
    else if (profile.UseUtf8) encoding = platform::TextEncoding::Utf8();
    else encoding = platform::TextEncoding::ShiftJis();

    script::DefaultSourceReferenceResolver resolver(location.SourceRoot.string());
    script::Compilation compilation(resolver, location.ModuleRoot, std::string(script::Compilation::DefaultGlobalsFileName),
                                    encoding);
    const SystemScripts& scripts = profile.SystemScripts;
    // The roots and their includes are read and parsed on several threads, then everything they reach.
    const std::vector<std::string> names = {scripts.StartupScript, scripts.Backlog, scripts.Menu, scripts.Load, scripts.Save};
    compilation.Emit(compilation.GetSourceModules(names));

    // Compilation goes on past its diagnostics, and so does the game; they are shown so that errors are not silent.
    for (const auto& d : compilation.GetDiagnostics()) {
        const auto& source = d.Tree->Source();
        // Line index and column count from zero and are printed from one: a span starting at 57,
        // on line index 4 that starts at 50, is reported as 5:8.
        const auto line = source.GetLineIndex(d.Item.Span.Start);
        const auto column = d.Item.Span.Start - source.Lines()[static_cast<std::size_t>(line)].Start;
        std::ostringstream text;
        text << source.Path() << ':' << line + 1 << ':' << column + 1 << ": code " << d.Item.Code;
        diagnostics << text.str() << '\n';
        LogAt(logger, 1, DiagnosticEventId, text.str());
    }
    diagnostics.flush();
}

LoadedScripts ScriptBuildCache::LoadStartupScript(const GameProfile& profile, const LoadedFonts& fonts, Logger& logger,
                                                  const ScriptMachineFactory& machineFactory,
                                                  std::ostream& diagnostics, const fs::path& gameFolder) {
    const ScriptCacheLocation location = ScriptCacheLocation::Of(profile, gameFolder);
    const std::string sourceRoot = (fs::path(profile.ContentRoot) / profile.ScriptRoot).string();
    RequireInsideGame(profile.ContentRoot, "content folder");
    // The joined path is checked because the script root can climb out of a harmless content root:
    // "data" with "../../x" gives "../x". An absolute script root replaces the content root when
    // joined and is refused too.
    RequireInsideGame(sourceRoot, "script folder");
    // Built again without the game folder, since the checks take a path relative to it and would
    // refuse an absolute game folder.
    const std::string moduleRoot = ReplaceAll(sourceRoot, "kvs", "kvx");
    RequireInsideGame(moduleRoot, "compiled-module folder");
    RequireNoLinkOnTheWay(gameFolder, moduleRoot);
    // The cheap tests come first; the sources are walked only when no recompile is asked for and
    // the globals file exists.
    const bool compile = profile.RecompileScripts || !fs::exists(location.GlobalsFile) ||
                         !IsBytecodeCacheUpToDate(location.SourceRoot, location.ModuleRoot,
                                                  profile.SystemScripts.StartupScript);
    if (compile) {
        if (fs::exists(location.ModuleRoot)) {
            LogAt(logger, 0, StartupEventId, "Bytecode cache is not up-to-date. Recompiling the scripts...");
            // Clears all modules, not just the stale ones, so those whose source has been removed
            // go as well.
            DeleteCompiledModules(location.ModuleRoot);
        } else {
            // An empty root does not exist as a path, so it arrives here and never meets the
            // refusal in DeleteCompiledModules.
            if (location.ModuleRoot.empty())
                throw InvalidOperationException("Refusing to delete compiled modules under ''.");
            fs::create_directories(location.ModuleRoot);
            LogAt(logger, 0, StartupEventId, "Bytecode cache is empty. Compiling the scripts...");
        }
        Compile(profile, location, logger, diagnostics);
    } else {
        LogAt(logger, 0, StartupEventId, "Bytecode cache is up-to-date.");
    }

    LoadedScripts loaded;
    // Without a factory the modules are still brought up to date, but the result holds only null
    // pointers.
    if (!machineFactory) return loaded;
    loaded.Machine = machineFactory(location.ModuleRoot, location.GlobalsFile);
    // A non-owning pointer to what the machine returns by reference, so Machine has to be kept
    // along with it.
    loaded.SystemVariables = &loaded.Machine->SystemVariables();
    auto process = loaded.Machine->CreateProcess(ModuleNameOfScript(profile.SystemScripts.StartupScript), "main");
    loaded.MainProcess = std::make_shared<GameProcess>(std::move(process), fonts.Settings);
    return loaded;
}

} // namespace kv::engine

// The bytecode cache beside the script sources: where it lies, whether it is stale, and the start-up step that
// rebuilds it and creates the script machine and the main game process.
#pragma once

#include "engine/host/StartupServices.h"
#include "engine/process/ScriptMachine.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace kv::engine {

// Builds the machine over the compiled modules and the globals file.
using ScriptMachineFactory = std::function<std::shared_ptr<ScriptMachine>(
    const std::filesystem::path& moduleRoot, const std::filesystem::path& globalsFile)>;

struct ScriptCacheLocation {
    std::filesystem::path SourceRoot;
    std::filesystem::path ModuleRoot;
    std::filesystem::path GlobalsFile;

    // The source root is the content root joined with the script root; the module root is its text with every
    // "kvs" replaced by "kvx". Relative roots are taken from `gameFolder` (the working directory in a real run).
    static ScriptCacheLocation Of(const GameProfile& profile, const std::filesystem::path& gameFolder = ".");
};

class ScriptBuildCache {
public:
    // False as soon as one source's compiled module is missing, unreadable or carries another stamp.
    static bool IsBytecodeCacheUpToDate(const std::filesystem::path& sourceRoot,
                                        const std::filesystem::path& moduleRoot, const std::string& startupScript);
    // Removes every regular ".kvx" file under the folder, following no directory links. An empty module root or
    // a file-system root is refused with an invalid-operation error.
    static void DeleteCompiledModules(const std::filesystem::path& moduleRoot);
    // Compiles the startup script and the system scripts it needs. Diagnostics go to `diagnostics` as
    // "file:line:column: code N" lines and to the log.
    static void Compile(const GameProfile& profile, const ScriptCacheLocation& location, Logger& logger,
                        std::ostream& diagnostics);

    // The start-up task: compiles when stale, then builds the machine (when a factory is given) and the main
    // process at the startup script's "main" chapter.
    static LoadedScripts LoadStartupScript(const GameProfile& profile, const LoadedFonts& fonts, Logger& logger,
                                           const ScriptMachineFactory& machineFactory, std::ostream& diagnostics,
                                           const std::filesystem::path& gameFolder = ".");
};

} // namespace kv::engine

// The program entry: reads the two settings files of the game folder, opens the window, builds the engine and runs it.
#pragma once

#include "engine/host/GameContext.h"
#include "engine/window/DesktopWindow.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

namespace kv::engine {

struct StartedGame {
    kv::engine::Config Config;
    GameProfile Profile;
    std::unique_ptr<DesktopWindow> Window;
    std::unique_ptr<GameContext> Context;
};

class Program {
public:
    // The start-up steps: "config.json", "profiles.json", the window, the engine. Failures raise.
    static std::unique_ptr<StartedGame> StartUp(const std::filesystem::path& gameFolder, StartupServices services);

    // The whole run in the working directory. A start-up failure prints its message; an error escaping the main
    // loop prints its message and a stack trace. Returns the exit status (0 only when the run ended cleanly).
    // Nothing is disposed: the caller ends the process without running destructors.
    static int Main(std::ostream& console);

    // The builders of the services this build provides, for a game in `gameFolder`.
    // `scriptClock`, when given, is the clock of the script machine (waits and timers), else the system clock.
    static StartupServices DefaultServices(const std::filesystem::path& gameFolder = ".",
                                           const Clock* scriptClock = nullptr);

    // The two lines printed for an error that ends the run.
    // A failure before the main loop: its message, and the name of a file that was not found.
    static void ReportStartUpError(std::ostream& console, const std::exception& error);
    static void ReportError(std::ostream& console, const std::exception& error, const std::string& scriptStackTrace = {});
};

} // namespace kv::engine

/*
 * Builds folder paths from environment variables, with the user database as second source for the
 * home folder. Relative values are ignored, so the results do not depend on the working directory.
 * SystemFontFolders passes its candidates in order of preference through AddIfFolder, which drops
 * missing folders and repeats.
 */
#include "platform/fs/Folders.h"

#include "common/Errors.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace kv::platform {

namespace {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir == '/')
        return pw->pw_dir;
    throw InvalidOperationException("The home folder of the current user is not known.");
}

// XDG variables count only when they hold absolute paths.
const char* AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value == '/' ? value : nullptr;
}

void AddIfFolder(std::vector<std::filesystem::path>& out, const std::filesystem::path& p) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path a skip instead of an exception.
    if (!std::filesystem::is_directory(p, ec)) return;
    for (const auto& existing : out)
        if (existing == p) return;
    out.push_back(p);
}

} // namespace

std::filesystem::path UserDataFolder() {
    if (const char* xdg = AbsoluteEnv("XDG_DATA_HOME")) return xdg;
    return HomeFolder() / ".local" / "share";
}

std::vector<std::filesystem::path> SystemFontFolders() {
    std::vector<std::filesystem::path> out;
    try {
        // With $XDG_DATA_HOME set, this line needs no home folder, so its result is kept even when
        // the next line throws.
        AddIfFolder(out, UserDataFolder() / "fonts");
        AddIfFolder(out, HomeFolder() / ".fonts");
    } catch (const InvalidOperationException&) {
        // No home folder: only the system-wide folders.
    }
    // The standard folders always come last, so the system fonts are found whatever $XDG_DATA_DIRS holds.
    std::string list = "/usr/local/share:/usr/share";
    if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs != nullptr && *dirs != '\0')
        list = std::string(dirs) + ":" + list;
    std::string_view rest = list;
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        // Without a colon, substr takes the whole rest. "/opt/share::rel" tries /opt/share/fonts,
        // skips the empty item and "rel", then goes on to the standard folders.
        std::string_view item = rest.substr(0, colon);
        if (!item.empty() && item.front() == '/') AddIfFolder(out, std::filesystem::path(item) / "fonts");
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return out;
}

} // namespace kv::platform

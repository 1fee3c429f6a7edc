// Where the engine keeps user data and where the system keeps fonts.
#pragma once

#include <filesystem>
#include <vector>

namespace kv::platform {

// The user data folder: $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share.
// The folder is not created here.
std::filesystem::path UserDataFolder();

// The system font folders that exist, user folders first: $XDG_DATA_HOME/fonts (or ~/.local/share/fonts), ~/.fonts,
// then each absolute folder of $XDG_DATA_DIRS and finally /usr/local/share and /usr/share, each with "fonts" appended.
std::vector<std::filesystem::path> SystemFontFolders();

} // namespace kv::platform

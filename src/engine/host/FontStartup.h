// The fonts of start-up: the glyph rasteriser with the game's font files and the default font settings.
#pragma once

#include "engine/host/StartupServices.h"

#include <filesystem>
#include <vector>

namespace kv::engine {

// Adds the files one after the other (a file that is missing or no font adds nothing) and makes the default
// settings: the profile's family and size, no italic face, white text, a black outline, ruby at 0.4 of the size.
LoadedFonts LoadGameFonts(const GameProfile& profile, const std::vector<std::filesystem::path>& fontFiles);

} // namespace kv::engine

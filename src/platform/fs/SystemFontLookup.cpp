/*
 * Asks fontconfig to list the installed fonts of one family and collects their file paths. Each
 * fontconfig object is held by a unique_ptr with its own destroy function, so the early returns
 * release what was built. A failed step gives an empty list, just like a family that is not
 * installed.
 */
#include "platform/fs/SystemFontLookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace kv::platform {

std::vector<std::filesystem::path> FindSystemFontFiles(const std::string& family) {
    std::vector<std::filesystem::path> files;
    if (family.empty()) return files;
    // A configuration of its own for this one lookup (done once, at start-up), released with it; the game's
    // family is matched exactly, never substituted.
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> owned(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
    FcConfig* config = owned.get();
    if (!config) return files;

    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    if (!pattern) return files;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr), &FcObjectSetDestroy);
    if (!objects) return files;
    // The pattern holds only the family, so every style matches. FcFontList lists matching fonts,
    // whereas FcFontMatch would pick the nearest substitute.
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(FcFontList(config, pattern.get(), objects.get()),
                                                                &FcFontSetDestroy);
    if (!set) return files;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        // The string belongs to the font set, so it is copied into a path before the set is
        // destroyed.
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
            files.emplace_back(reinterpret_cast<const char*>(file));
    }
    return files;
}

} // namespace kv::platform

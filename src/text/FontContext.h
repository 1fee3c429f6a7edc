// One FreeType library instance with its stroker and the faces opened in it. Used by one thread at a time.
#pragma once

#include "text/FontFace.h"
#include "text/FontFaceKey.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_StrokerRec_* FT_Stroker;

namespace kv::text {

struct LoadedFontFile {
    // Whether at least one face of the file was not in the context before.
    bool AnyNew = false;
    // Every face of the file in index order; a face whose key was already present is the one already held.
    std::vector<std::pair<FontFaceKey, FontFace*>> Faces;
};

class FontContext {
public:
    FontContext();
    ~FontContext();
    FontContext(const FontContext&) = delete;
    FontContext& operator=(const FontContext&) = delete;

    // Opens faces 0, 1, 2, … of the file until FreeType refuses one. A missing or unreadable file loads nothing.
    LoadedFontFile LoadFontFile(const std::filesystem::path& path);
    // The same over bytes in memory, which `owner` keeps alive as long as a face reads them.
    LoadedFontFile LoadFontMemory(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner);

    // The face held under `key`, or null.
    FontFace* TryGetFace(const FontFaceKey& key) const;
    std::size_t FaceCount() const { return faces_.size(); }

    FT_Library Library() const { return library_; }
    FT_Stroker Stroker() const { return stroker_; }

private:
    FT_Library library_ = nullptr;
    FT_Stroker stroker_ = nullptr;
    std::unordered_map<FontFaceKey, std::unique_ptr<FontFace>> faces_;
};

} // namespace kv::text

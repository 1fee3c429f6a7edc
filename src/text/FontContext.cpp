#include "text/FontContext.h"

#include "platform/fs/MemoryMappedFile.h"
#include "text/FreeTypeError.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <exception>

namespace kv::text {

FontContext::FontContext() {
    // Everything later needs the library and the stroker, so failing here fails at once.
    CheckFreeType(FT_Init_FreeType(&library_));
    if (int error = FT_Stroker_New(library_, &stroker_); error != 0) {
        FT_Done_FreeType(library_);
        ThrowFreeTypeError(error);
    }
}

FontContext::~FontContext() {
    faces_.clear();
    FT_Stroker_Done(stroker_);
    FT_Done_FreeType(library_);
}

LoadedFontFile FontContext::LoadFontFile(const std::filesystem::path& path) {
    std::shared_ptr<platform::MemoryMappedFile> file;
    try {
        file = platform::MemoryMappedFile::Open(path);
    } catch (const std::exception&) {
        return {};
    }
    auto view = std::make_shared<platform::MappedView>(file->CreateView());
    auto bytes = view->Bytes();
    return LoadFontMemory({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, std::move(view));
}

LoadedFontFile FontContext::LoadFontMemory(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner) {
    LoadedFontFile result;
    if (bytes.empty()) return result;
    for (FT_Long index = 0;; ++index) {
        FT_Face handle = nullptr;
        if (FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), index, &handle) != 0) break;
        FT_Long faceCount = handle->num_faces;
        auto face = std::make_unique<FontFace>(library_, handle, owner);
        FontFaceKey key = face->Key();
        auto [it, inserted] = faces_.try_emplace(key);
        if (inserted) {
            it->second = std::move(face);
            result.AnyNew = true;
        }
        // A repeated key drops the new face here (FT_Done_Face) and lists the one already held.
        result.Faces.emplace_back(std::move(key), it->second.get());
        // FreeType refuses any index past the count; stopping there saves a failed parse.
        if (index + 1 >= faceCount) break;
    }
    return result;
}

FontFace* FontContext::TryGetFace(const FontFaceKey& key) const {
    auto it = faces_.find(key);
    return it == faces_.end() ? nullptr : it->second.get();
}

} // namespace kv::text

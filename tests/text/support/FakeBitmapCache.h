// A texture cache for glyph tests: keeps every stored bitmap in memory and lets a test evict entries.
#pragma once

#include "text/GlyphBitmapCache.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv::testing {

// A handle is an index into `entries` plus a version. Entries are never removed, so an index keeps
// its meaning for the life of the cache.
class FakeBitmapCache final : public text::GlyphBitmapCache {
public:
    struct Entry {
        bool Rgba = false;
        std::uint32_t Width = 0, Height = 0;
        std::vector<std::uint8_t> Bytes; // four per pixel when Rgba
        std::array<float, 3> Location{};
        std::uint32_t Version = 1;
        bool Alive = true;
        int Uses = 0;
    };

    // False tells the caller that the bitmap is gone and has to be stored again; only hits on live
    // entries are counted in Uses.
    bool TryMarkUsed(text::TextureCacheHandle handle) override {
        Entry* entry = Find(handle);
        if (!entry) return false;
        ++entry->Uses;
        return true;
    }

    void Upsert(text::TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                std::span<const std::uint8_t> pixels, const std::array<float, 3>& location) override {
        Store(handle, false, width, height, pixels.data(), pixels.size(), location);
    }
    // The byte count is four times the pixel count, as Store copies raw bytes.
    void Upsert(text::TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                std::span<const text::RgbaPixel> pixels, const std::array<float, 3>& location) override {
        Store(handle, true, width, height, pixels.data(), pixels.size() * 4, location);
    }

    // Only marks the entry dead. Its bytes stay readable in `entries`, and an unknown handle is
    // ignored.
    void Evict(text::TextureCacheHandle handle) {
        if (Entry* entry = Find(handle)) entry->Alive = false;
    }

    // The pointer leads into the vector, so the next insert may invalidate it.
    Entry* Find(text::TextureCacheHandle handle) {
        if (!handle.IsValid() || handle.Value.Index >= entries.size()) return nullptr;
        Entry& entry = entries[handle.Value.Index];
        return entry.Alive && entry.Version == handle.Value.Version ? &entry : nullptr;
    }
    std::size_t LiveCount(bool rgba) const {
        std::size_t n = 0;
        for (const auto& e : entries) n += e.Alive && e.Rgba == rgba;
        return n;
    }

    std::vector<Entry> entries;
    int inserts = 0;
    int reuses = 0;

private:
    void Store(text::TextureCacheHandle& handle, bool rgba, std::uint32_t width, std::uint32_t height,
               const void* pixels, std::size_t bytes, const std::array<float, 3>& location) {
        Entry* entry = Find(handle);
        // A live entry of the same format and size is overwritten and its handle kept. Anything
        // else, such as a 9x12 bitmap after an 8x12 one, appends a new entry and rewrites the
        // handle; the old entry stays alive.
        if (entry && entry->Rgba == rgba && entry->Width == width && entry->Height == height) {
            ++reuses;
        } else {
            ++inserts;
            entries.push_back({});
            entry = &entries.back();
            handle.Value = {static_cast<std::uint32_t>(entries.size() - 1), entry->Version};
        }
        entry->Rgba = rgba;
        entry->Width = width;
        entry->Height = height;
        entry->Bytes.resize(bytes);
        // An empty bitmap may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (bytes) std::memcpy(entry->Bytes.data(), pixels, bytes);
        entry->Location = location;
    }
};

} // namespace kv::testing

// The registry of loaded fonts and the parallel glyph rasteriser. Glyphs a frame asks for are rasterised in batches
// on pool tasks, each glyph on a FreeType context taken from a pool of them; the game thread stores the bitmaps in
// the texture cache when it resolves the frame's glyphs. Outlined glyphs also get four strokes packed into one RGBA
// bitmap.
#pragma once

#include "platform/async/Channel.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "text/FontContext.h"
#include "text/FontData.h"
#include "text/FontFaceKey.h"
#include "text/GlyphBitmapCache.h"
#include "text/NativeBitmapGlyph.h"
#include "text/PtFontSize.h"
#include "text/RasterizedGlyph.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace kv::text {

class GlyphRasterizer {
public:
    using RgbaPixel = text::RgbaPixel;

    struct RasterResult {
        std::uint32_t GlyphIndex = 0;
        RasterizedGlyph Glyph;
    };

    struct RasterBatch {
        FontFaceKey Font;
        PtFontSize FontSize;
        std::vector<RasterResult> Results;
        // One outline per result, in the same order, when outlines were asked for.
        std::optional<std::vector<RasterResult>> OutlineResults;
    };

    // `contextCount` FreeType contexts serve the workers; 0 means one per logical processor.
    explicit GlyphRasterizer(platform::ThreadPool& pool = platform::ThreadPool::Shared(), std::size_t contextCount = 0);
    // Waits for the batches still running, then disposes.
    ~GlyphRasterizer();
    GlyphRasterizer(const GlyphRasterizer&) = delete;
    GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

    // Loads every face of the file into the main context and, when one is new, into every pooled context, then
    // registers the new faces. Fonts are added before glyphs are requested (at start-up).
    platform::Task<void> AddFontAsync(std::filesystem::path path);
    // AddFontAsync for each path, one after the other.
    platform::Task<void> AddFontsAsync(std::vector<std::filesystem::path> paths);

    // Game thread: starts rasterising the glyphs of `glyphIndices` that are not cached yet (or were evicted), and
    // marks the cached ones used in the current frame.
    void RequestGlyphs(const FontFaceKey& font, PtFontSize size, std::span<const std::uint32_t> glyphIndices,
                       GlyphBitmapCache& textures, bool outline);
    // Game thread: blocks until every batch requested so far is stored in `textures`; returns at once when none is
    // pending. Raises the failure of a batch (several as an AggregateException).
    void ResolveGlyphs(GlyphBitmapCache& textures);

    [[noreturn]] static void ThrowFontNotLoaded(const FontFaceKey& key);

    // The registry entry of `key`, or null.
    FontData* TryGetFont(const FontFaceKey& key) const;
    // The registry entry of `key`; the font-not-loaded error when absent.
    FontData& GetFont(const FontFaceKey& key) const;
    std::size_t FontCount() const { return registry_.size(); }

    FontContext& MainContext() const { return *main_; }
    std::size_t ContextCount() const { return contexts_.size(); }
    std::uint32_t PendingBatchCount() const { return pending_.load(); }

    // Four strokes of one glyph into the four channels of one bitmap the size of the last (largest) stroke.
    // Parts of a smaller stroke that would fall outside it are left out.
    static RasterizedGlyph ComposeRgba(std::span<const GrayBitmapView, 4> strokes);

    // Waits for running batches, clears the registry and disposes every context. Safe to call twice.
    void Dispose();

private:
    struct Batch;
    class ContextLease;
    // A batch that reached the result queue; none when it failed (its error is in the bag).
    struct Completed {
        std::optional<RasterBatch> Batch;
    };

    void AddFont(const std::filesystem::path& path);
    void BeginWork();
    void EndWork();
    void StartBatch(std::shared_ptr<Batch> batch);
    void RasterizeGlyph(const std::shared_ptr<Batch>& batch, std::size_t i);
    void StrokeGlyph(const std::shared_ptr<Batch>& batch, std::size_t i, std::size_t stroke);
    void FinishPart(const std::shared_ptr<Batch>& batch);
    void ProcessRasterBatch(RasterBatch& batch, GlyphBitmapCache& textures);
    void RaiseErrors();

    platform::ThreadPool& pool_;
    std::unique_ptr<FontContext> main_;
    std::vector<std::unique_ptr<FontContext>> contexts_;
    platform::Channel<FontContext*> freeContexts_;
    std::unordered_map<FontFaceKey, std::unique_ptr<FontData>> registry_;

    std::mutex errorMutex_;
    std::vector<std::exception_ptr> errors_;
    platform::Channel<Completed> results_;
    std::atomic<std::uint32_t> pending_{0};

    // Font loads and batches whose tasks have not all ended; disposal waits for them since they use the contexts.
    std::mutex runningMutex_;
    std::condition_variable runningDone_;
    std::size_t running_ = 0;
    bool disposed_ = false;
};

} // namespace kv::text

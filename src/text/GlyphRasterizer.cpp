/*
 * Draws glyphs and their four-channel outlines on a thread pool and stores them in the texture
 * cache. RequestGlyphs marks the glyphs it lacks as Pending and starts a batch, whose tasks each
 * draw with a leased FontContext; the last to finish puts the batch in `results_`. ResolveGlyphs
 * takes one result per pending batch and uploads its bitmaps. Failures collect in `errors_` and
 * are thrown from ResolveGlyphs. `running_` counts the work Dispose must wait for, while
 * `pending_` counts batches not yet resolved.
 */
#include "text/GlyphRasterizer.h"

#include "common/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace kv::text {

namespace {
// Stroke radii in pixels, one for each channel of the outline image. The last must be the largest,
// because ComposeRgba takes the image's size from it and cuts off what lies outside.
constexpr std::array<std::int32_t, 4> kStrokeRadii{1, 2, 2, 2};
}

// One batch while its tasks run. Each glyph, and each glyph's outline, is one part; the task that ends the last
// part hands the batch on, so no task ever waits for another.
struct GlyphRasterizer::Batch {
    FontFaceKey Font;
    PtFontSize Size;
    std::vector<std::uint32_t> Glyphs;
    bool Outline = false;

    // Entry i belongs to glyph i. Each task writes only its own entry and the vectors are not
    // resized while tasks run, so they need no lock.
    std::vector<RasterResult> Results;
    std::vector<RasterResult> OutlineResults;
    std::vector<std::array<NativeBitmapGlyph, 4>> Strokes;
    // A plain array, since atomics cannot be moved as a vector's resize requires.
    std::unique_ptr<std::atomic<int>[]> StrokesLeft;
    std::atomic<std::size_t> PartsLeft{0};

    std::mutex ErrorMutex;
    std::exception_ptr Error;

    // Keeps the first error; later ones of the same batch are dropped.
    void Fail(std::exception_ptr error) {
        std::lock_guard lock(ErrorMutex);
        if (!Error) Error = std::move(error);
    }
    bool Failed() {
        std::lock_guard lock(ErrorMutex);
        return Error != nullptr;
    }
};

// A context taken from the pool, given back however the work ends.
class GlyphRasterizer::ContextLease {
public:
    // While leased, a context is out of the channel, so no second task can draw with it.
    // `contexts_` keeps the ownership.
    explicit ContextLease(GlyphRasterizer& owner) : owner_(owner), context_(*owner.freeContexts_.Read()) {}
    ~ContextLease() { owner_.freeContexts_.TryWrite(context_); }
    ContextLease(const ContextLease&) = delete;
    ContextLease& operator=(const ContextLease&) = delete;

    FontContext& Context() const { return *context_; }
    FontFace& FaceOf(const FontFaceKey& key) const {
        FontFace* face = context_->TryGetFace(key);
        if (!face) ThrowFontNotLoaded(key);
        return *face;
    }

private:
    GlyphRasterizer& owner_;
    FontContext* context_;
};

GlyphRasterizer::GlyphRasterizer(platform::ThreadPool& pool, std::size_t contextCount)
    : pool_(pool), main_(std::make_unique<FontContext>()) {
    // hardware_concurrency may answer 0 when the count is unknown.
    if (contextCount == 0) contextCount = std::max(1u, std::thread::hardware_concurrency());
    contexts_.reserve(contextCount);
    for (std::size_t i = 0; i < contextCount; ++i) {
        contexts_.push_back(std::make_unique<FontContext>());
        freeContexts_.TryWrite(contexts_.back().get());
    }
}

GlyphRasterizer::~GlyphRasterizer() { Dispose(); }

void GlyphRasterizer::Dispose() {
    {
        std::unique_lock lock(runningMutex_);
        // Nothing is freed while batches or font loads run. Work counted in `running_` must not
        // call this itself, as it would wait for its own end.
        runningDone_.wait(lock, [&] { return running_ == 0; });
        if (disposed_) return;
        disposed_ = true;
    }
    // The font data was built on `main_` and its faces, so it goes first.
    registry_.clear();
    main_.reset();
    contexts_.clear();
}

void GlyphRasterizer::ThrowFontNotLoaded(const FontFaceKey& key) {
    throw InvalidOperationException("Font '" + key.ToString() + "' has not been loaded.");
}

FontData* GlyphRasterizer::TryGetFont(const FontFaceKey& key) const {
    auto it = registry_.find(key);
    return it == registry_.end() ? nullptr : it->second.get();
}

FontData& GlyphRasterizer::GetFont(const FontFaceKey& key) const {
    FontData* font = TryGetFont(key);
    if (!font) ThrowFontNotLoaded(key);
    return *font;
}

void GlyphRasterizer::BeginWork() {
    // The check and the count share one lock: Dispose either sees this work and waits, or the work
    // is refused.
    std::lock_guard lock(runningMutex_);
    if (disposed_) throw InvalidOperationException("The glyph rasterizer has been disposed.");
    ++running_;
}

void GlyphRasterizer::EndWork() {
    // Notified under the lock: once the count reads 0 the rasterizer, this condition with it, may be gone.
    std::lock_guard lock(runningMutex_);
    --running_;
    runningDone_.notify_all();
}

// Loading waits for pool tasks, so it runs on a thread of its own rather than on a pool worker. Disposal waits for
// it as it does for batches.
platform::Task<void> GlyphRasterizer::AddFontAsync(std::filesystem::path path) {
    return AddFontsAsync({std::move(path)});
}

platform::Task<void> GlyphRasterizer::AddFontsAsync(std::vector<std::filesystem::path> paths) {
    // Counted before the thread starts, so a Dispose in between already waits for the load.
    BeginWork();
    return pool_.StartLongRunning([this, paths = std::move(paths)] {
        struct End {
            GlyphRasterizer& Owner;
            ~End() { Owner.EndWork(); }
        } end{*this};
        for (const auto& path : paths) AddFont(path);
    });
}

// Loads the file into the main context and then into every pool context. Only after that do its
// faces enter `registry_`, so a font that can be requested is one the pool tasks can find.
void GlyphRasterizer::AddFont(const std::filesystem::path& path) {
    LoadedFontFile loaded = main_->LoadFontFile(path);
    if (!loaded.AnyNew) return;
    if (contexts_.size() < 4) {
        for (auto& context : contexts_) context->LoadFontFile(path);
    } else {
        std::vector<platform::Task<void>> tasks;
        tasks.reserve(contexts_.size());
        for (auto& context : contexts_)
            tasks.push_back(pool_.Run([context = context.get(), &path] { context->LoadFontFile(path); }));
        // The tasks hold a reference to `path`, so all must have ended before Get rethrows a
        // failure and leaves this function.
        for (auto& task : tasks) task.Wait();
        for (auto& task : tasks) task.Get();
    }
    for (auto& [key, face] : loaded.Faces) {
        // A key already registered keeps its font data and the glyphs cached in it.
        if (!registry_.contains(key)) registry_.emplace(key, std::make_unique<FontData>(*main_, *face));
    }
}

void GlyphRasterizer::RequestGlyphs(const FontFaceKey& font, PtFontSize size,
                                    std::span<const std::uint32_t> glyphIndices, GlyphBitmapCache& textures,
                                    bool outline) {
    FontData& data = GetFont(font);
    auto& cache = data.Entries();
    std::vector<std::uint32_t> list;
    for (std::uint32_t g : glyphIndices) {
        GlyphCacheKey key{g, size};
        auto it = cache.find(key);
        if (it != cache.end()) {
            GlyphCacheEntry& entry = it->second;
            // A glyph already on its way without its outline is asked for again with one: the frame that first
            // draws it outlined must have the outline too.
            if (entry.State == GlyphCacheState::Pending && (!outline || entry.OutlinePending)) continue;
            if (entry.State == GlyphCacheState::Empty) continue;
            // Marking also renews the bitmap's last use. A stale handle falls through, and the
            // glyph is drawn again.
            if (entry.State == GlyphCacheState::Ready && textures.TryMarkUsed(entry.Glyph)) {
                if (!entry.Outline.IsValid() && !outline) continue;
                if (textures.TryMarkUsed(entry.Outline)) continue;
            }
        }
        FontData::NoteGlyphCacheChange();
        GlyphCacheEntry& entry = cache[key];
        // Index 0 is the answer for a code point the face lacks; it is stored as Empty and not
        // drawn.
        if (g == 0) {
            entry = GlyphCacheEntry{GlyphCacheState::Empty, {}, {}};
            continue;
        }
        // The handles stay, so the resolve can reuse the space of a bitmap that is still alive.
        entry.State = GlyphCacheState::Pending;
        if (outline) entry.OutlinePending = true;
        // A glyph listed twice in one call is added once, as its second turn finds it Pending.
        list.push_back(g);
    }
    if (list.empty()) return;

    auto batch = std::make_shared<Batch>();
    batch->Font = font;
    batch->Size = size;
    batch->Glyphs = std::move(list);
    batch->Outline = outline;
    BeginWork();
    // Goes down in ResolveGlyphs, whereas the count from BeginWork goes down when the last task
    // ends.
    ++pending_;
    StartBatch(std::move(batch));
}

void GlyphRasterizer::StartBatch(std::shared_ptr<Batch> batch) {
    std::size_t n = batch->Glyphs.size();
    // All storage and counters must be ready before the first Run, since a task may finish at
    // once.
    batch->Results.resize(n);
    if (batch->Outline) {
        batch->OutlineResults.resize(n);
        batch->Strokes.resize(n);
        batch->StrokesLeft = std::make_unique<std::atomic<int>[]>(n);
        for (std::size_t i = 0; i < n; ++i) batch->StrokesLeft[i].store(static_cast<int>(kStrokeRadii.size()));
    }
    // Counts parts, not tasks: 3 outlined glyphs make 6 parts but 15 tasks, 3 fills and 12
    // strokes.
    batch->PartsLeft.store(batch->Outline ? 2 * n : n);
    for (std::size_t i = 0; i < n; ++i) pool_.Run([this, batch, i] { RasterizeGlyph(batch, i); });
    if (batch->Outline) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t s = 0; s < kStrokeRadii.size(); ++s)
                pool_.Run([this, batch, i, s] { StrokeGlyph(batch, i, s); });
    }
}

void GlyphRasterizer::RasterizeGlyph(const std::shared_ptr<Batch>& batch, std::size_t i) {
    std::uint32_t g = batch->Glyphs[i];
    try {
        if (!batch->Failed()) {
            // The lease must end before FinishPart, after which Dispose may free the contexts.
            ContextLease lease(*this);
            batch->Results[i] = RasterResult{g, lease.FaceOf(batch->Font).Rasterize(batch->Size, g)};
        }
    } catch (...) {
        batch->Fail(std::current_exception());
    }
    // Reached after success, failure and skipping alike; a part left uncounted would keep Dispose
    // waiting forever.
    FinishPart(batch);
}

void GlyphRasterizer::StrokeGlyph(const std::shared_ptr<Batch>& batch, std::size_t i, std::size_t stroke) {
    std::uint32_t g = batch->Glyphs[i];
    try {
        if (!batch->Failed()) {
            ContextLease lease(*this);
            batch->Strokes[i][stroke] =
                lease.FaceOf(batch->Font).Stroke(lease.Context(), batch->Size, g, kStrokeRadii[stroke]);
        }
    } catch (...) {
        batch->Fail(std::current_exception());
    }
    // The last of the four strokes composes them; the outline is then one finished part of the batch.
    if (batch->StrokesLeft[i].fetch_sub(1) != 1) return;
    auto& strokes = batch->Strokes[i];
    try {
        // A stroke records its error before counting down, so no error here means all four bitmaps
        // were drawn.
        if (!batch->Failed()) {
            std::array<GrayBitmapView, 4> views;
            for (std::size_t s = 0; s < views.size(); ++s) views[s] = strokes[s].View();
            batch->OutlineResults[i] = RasterResult{g, ComposeRgba(views)};
        }
    } catch (...) {
        batch->Fail(std::current_exception());
    }
    // Freed on failure too, and before FinishPart, while the contexts they were drawn with still
    // exist.
    for (auto& s : strokes) s.Dispose();
    FinishPart(batch);
}

void GlyphRasterizer::FinishPart(const std::shared_ptr<Batch>& batch) {
    // Only the task that takes the count from 1 to 0 goes on, so it may move the results out
    // without a lock.
    if (batch->PartsLeft.fetch_sub(1) != 1) return;
    if (batch->Failed()) {
        // The error goes in the bag first, so the resolve that reads the notice finds it there.
        {
            std::lock_guard lock(errorMutex_);
            errors_.push_back(batch->Error);
        }
        // An empty result still stands for the batch, so ResolveGlyphs gets one for each it
        // counts.
        results_.TryWrite(Completed{});
    } else {
        RasterBatch done{batch->Font, batch->Size, std::move(batch->Results), std::nullopt};
        if (batch->Outline) done.OutlineResults = std::move(batch->OutlineResults);
        results_.TryWrite(Completed{std::move(done)});
    }
    // Must come last, as the rasterizer may be destroyed as soon as this returns.
    EndWork();
}

void GlyphRasterizer::RaiseErrors() {
    std::vector<std::exception_ptr> errors;
    {
        std::lock_guard lock(errorMutex_);
        // Swapped out under the lock, so each error is thrown once. A single one keeps its own
        // type; several go into an AggregateException.
        errors.swap(errors_);
    }
    if (errors.empty()) return;
    if (errors.size() == 1) std::rethrow_exception(errors.front());
    throw AggregateException(std::move(errors));
}

void GlyphRasterizer::ResolveGlyphs(GlyphBitmapCache& textures) {
    if (pending_.load() == 0) return;
    // Throws errors already collected before uploading anything. Their batches stay counted in
    // `pending_`; a later call reads their empty results, finds no error left and goes on.
    RaiseErrors();
    while (pending_.load() > 0) {
        std::optional<Completed> completed = results_.Read();
        // Counted down before anything below can throw, as the result is already taken.
        --pending_;
        if (!completed || !completed->Batch) {
            RaiseErrors();
            continue;
        }
        ProcessRasterBatch(*completed->Batch, textures);
    }
}

void GlyphRasterizer::ProcessRasterBatch(RasterBatch& batch, GlyphBitmapCache& textures) {
    FontData& font = GetFont(batch.Font);
    auto& cache = font.GlyphCache(); // notes the change
    std::vector<RgbaPixel> rgba;
    for (std::size_t i = 0; i < batch.Results.size(); ++i) {
        const RasterizedGlyph& glyph = batch.Results[i].Glyph;
        // The entry still has the handles from before the request, which lets Upsert reuse their
        // space.
        GlyphCacheEntry& entry = cache[GlyphCacheKey{batch.Results[i].GlyphIndex, batch.FontSize}];
        if (glyph.Width == 0 || glyph.Height == 0) {
            entry = GlyphCacheEntry{GlyphCacheState::Empty, {}, {}};
            continue;
        }
        textures.Upsert(entry.Glyph, glyph.Width, glyph.Height, glyph.Bytes, {0.0f, 0.0f, 0.0f});
        const RasterizedGlyph* outline = batch.OutlineResults ? &(*batch.OutlineResults)[i].Glyph : nullptr;
        if (!batch.OutlineResults) {
            // A plain batch leaves the outline to the batch that strokes it, whichever of the two resolves first.
            if (!entry.OutlinePending) entry.State = GlyphCacheState::Ready;
            continue;
        }
        entry.OutlinePending = false;
        if (outline && outline->Width != 0 && outline->Height != 0) {
            rgba.resize(static_cast<std::size_t>(outline->Width) * outline->Height);
            std::memcpy(rgba.data(), outline->Bytes.data(), std::min(outline->Bytes.size(), rgba.size() * 4));
            // Where the outline's top-left corner lies from the glyph's, y growing downwards.
            auto dy = static_cast<std::int64_t>(glyph.Height) - outline->Height - outline->Bottom;
            // A glyph 10 rows high with an outline of 14 rows and Bottom -2 gives dy = 10 - 14 + 2
            // = -2, so the outline starts two rows higher.
            textures.Upsert(entry.Outline, outline->Width, outline->Height, rgba,
                            {static_cast<float>(outline->Left), static_cast<float>(dy), 0.0f});
        } else {
            entry.Outline = {};
        }
        entry.State = GlyphCacheState::Ready;
    }
}

RasterizedGlyph GlyphRasterizer::ComposeRgba(std::span<const GrayBitmapView, 4> strokes) {
    const GrayBitmapView& last = strokes[3];
    RasterizedGlyph result;
    result.Left = last.Left;
    result.Width = last.Width;
    result.Height = last.Height;
    result.Bottom = last.Bottom;
    const auto w = static_cast<std::int64_t>(last.Width);
    const auto h = static_cast<std::int64_t>(last.Height);
    result.Bytes.assign(static_cast<std::size_t>(w * h * 4), 0);
    // Stroke 0 fills the first byte of each pixel and stroke 3 the last, matching the R, G, B, A
    // order of the RgbaPixel they are later copied into.
    for (std::size_t channel = 0; channel < strokes.size(); ++channel) {
        const GrayBitmapView& glyph = strokes[channel];
        // A stroke without pixels leaves its channel at 0.
        if (glyph.Pixels == nullptr) continue;
        // The offset of this stroke's top-left corner inside the largest one. With Left -1, Height
        // 12 and Bottom -1 against Left -2, Height 14 and Bottom -2, dx is 1 and dy is 14 - 12 + 1
        // - 2 = 1.
        std::int64_t dx = std::int64_t{glyph.Left} - last.Left;
        std::int64_t dy = h - std::int64_t{glyph.Height} - glyph.Bottom + last.Bottom;
        // Only the columns and rows that land inside the largest stroke.
        std::int64_t k0 = std::max<std::int64_t>(0, -dx);
        std::int64_t k1 = std::min<std::int64_t>(glyph.Width, w - dx);
        for (std::uint32_t j = 0; j < glyph.Height; ++j) {
            std::int64_t y = dy + j;
            if (y < 0 || y >= h) continue;
            const std::uint8_t* row = glyph.Row(j);
            for (std::int64_t k = k0; k < k1; ++k)
                result.Bytes[static_cast<std::size_t>(((y * w) + dx + k) * 4) + channel] = row[k];
        }
    }
    return result;
}

} // namespace kv::text

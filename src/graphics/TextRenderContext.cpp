/*
 * Turns text layouts into instanced draws whose glyph instances name their run colours, transform
 * and bitmaps by id. A frame runs BeginFrame, RequestGlyphs for the text to be shown,
 * ResolveGlyphs, Render and EndFrame. Render writes one record per run into each of two caches,
 * appends the visible glyphs and pushes an outline pass and then a text pass to the batch. Runs
 * inside the layout's own run list draw from resolved_, which outlives the frame; other runs look
 * each glyph up. EndFrame uploads everything and frees the run records.
 */
#include "graphics/TextRenderContext.h"

#include "common/Errors.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderContext.h"
#include "graphics/core/TextureCache.h"
#include "text/FontData.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace kv::graphics {

using namespace kv::platform;

// The 2 and 4 agree with the record sizes: 32 bytes of colours make two four-float vectors, a
// 64-byte matrix makes four.
TextRenderContext::TextRenderContext(GraphicsDevice& device, text::GlyphRasterizer& rasterizer, TextureCache& textures)
    : rasterizer_(rasterizer), textures_(textures),
      instances_(device, BufferUsage::VertexBuffer, InitialGlyphCapacity), runs_(device, 2, CacheDimension),
      transforms_(device, 4, CacheDimension) {
    pending_.reserve(4);
}

TextRenderContext::~TextRenderContext() { Dispose(); }

void TextRenderContext::BeginFrame() {
    // Layouts neither drawn nor asked for last frame let their resolved glyphs go.
    ++frame_;
    // An entry last touched in frame 5 survives the start of frame 6, as 5 + 1 < 6 is false, and
    // goes at the start of frame 7.
    std::erase_if(resolved_, [&](const auto& entry) { return entry.second.LastFrame + 1 < frame_; });
    runs_.BeginFrame();
    transforms_.BeginFrame();
    instances_.Map(true);
}

GlyphRunRange TextRenderContext::Checked(const text::TextLayout& layout, GlyphRunRange runs) {
    // End is exclusive, so an empty range passes, even one that starts at the very end of the
    // list.
    if (runs.Start > runs.End || runs.End > layout.GlyphRuns().size()) throw ArgumentOutOfRangeException("runs");
    return runs;
}

void TextRenderContext::RequestGlyphs(const text::TextLayout& layout) {
    RequestGlyphs(layout, {0, static_cast<std::uint32_t>(layout.GlyphRuns().size())});
}

void TextRenderContext::RequestGlyphs(const text::TextLayout& layout, GlyphRunRange runs) {
    Checked(layout, runs);
    // Every glyph cached as its run wants it and nothing changed since: the request would only mark them used.
    if (runs.Start == 0 && runs.End == layout.GlyphRuns().size()) {
        // Open to whole-layout requests only, because RequestsSettled and Used speak for all runs
        // together. The lookup also stamps the entry with this frame, which keeps it alive even if
        // the layout is not drawn.
        if (ResolvedLayout* resolved = FindResolved(layout); resolved && resolved->RequestsSettled) {
            textures_.MarkUsed(resolved->Used);
            return;
        }
    }
    for (std::uint32_t r = runs.Start; r < runs.End; ++r) RequestRun(layout, layout.GlyphRuns()[r], requestIndices_);
}

void TextRenderContext::RequestGlyphs(const text::TextLayout& layout, std::span<const text::GlyphRun> runs) {
    for (const text::GlyphRun& run : runs) RequestRun(layout, run, requestIndices_);
}

// Staleness is found by comparing stamps taken when the entry was built; nothing notifies this
// class of a change. A mismatch returns null but leaves the entry in the map, where Resolve
// refills it.
TextRenderContext::ResolvedLayout* TextRenderContext::FindResolved(const text::TextLayout& layout) {
    auto it = resolved_.find(layout.LayoutId());
    if (it == resolved_.end()) return nullptr;
    ResolvedLayout& resolved = it->second;
    // The counts guard against a layout whose content left it without a new id (a moved-from one).
    if (resolved.ContentId != layout.ContentId() || resolved.GlyphCacheChanges != text::FontData::GlyphCacheChanges() ||
        resolved.TextureRemovals != textures_.Removals() || resolved.GlyphCount != layout.Glyphs().size() ||
        resolved.RunCount != layout.GlyphRuns().size())
        return nullptr;
    // Needed on every hit: without it, a layout resolved in frame 1 would be dropped at the start
    // of frame 3 although it was drawn in frame 2.
    resolved.LastFrame = frame_;
    return &resolved;
}

TextRenderContext::ResolvedLayout& TextRenderContext::Resolve(const text::TextLayout& layout) {
    if (ResolvedLayout* resolved = FindResolved(layout)) return *resolved;
    // Refreshed in place: a page whose text grows keeps its storage.
    ResolvedLayout& resolved = resolved_[layout.LayoutId()];
    // If a throw below leaves the entry half filled, this zero makes the next FindResolved reject
    // it. That holds as long as no layout carries content id 0.
    resolved.ContentId = 0; // until complete
    resolved.Glyphs.clear();
    resolved.RunEnds.clear();
    resolved.Used.clear();
    resolved.RequestsSettled = true;
    std::span<const text::PositionedGlyph> glyphs = layout.Glyphs();
    for (const text::GlyphRun& run : layout.GlyphRuns()) {
        if (run.Glyphs.Start > run.Glyphs.End || run.Glyphs.End > glyphs.size())
            throw InvalidOperationException("BUG: glyph run outside the layout's glyphs.");
        const text::FontData& font = rasterizer_.GetFont(run.Font);
        const auto& cache = font.GlyphCache();
        for (std::uint32_t i = run.Glyphs.Start; i < run.Glyphs.End; ++i) {
            auto it = cache.find({glyphs[i].Index, run.Size});
            if (it == cache.end()) {
                // This blocks the request shortcut only. The entry is still completed and drawn
                // without the missing glyph, until a counted cache change makes it stale.
                resolved.RequestsSettled = false;
                continue;
            }
            const text::GlyphCacheEntry& entry = it->second;
            // Leaves RequestsSettled alone, since asking again for a glyph that has no bitmap
            // would gain nothing.
            if (entry.State == text::GlyphCacheState::Empty) continue;
            // The Ready state is not enough by itself: the bitmap may have left the texture cache
            // since it was made.
            const bool glyphLive = entry.State == text::GlyphCacheState::Ready && textures_.Contains(entry.Glyph);
            // Two cases are told apart below. A valid handle that is no longer contained needs a
            // new request, while an invalid one matters only if the run wants an outline, as when
            // an outlined run meets a glyph cached without one.
            const bool outlineLive = textures_.Contains(entry.Outline);
            // As a request sees it: a pending glyph, an evicted bitmap or a missing outline makes a new request.
            if (!glyphLive || (entry.Outline.IsValid() ? !outlineLive : run.HasOutline()))
                resolved.RequestsSettled = false;
            if (glyphLive) {
                resolved.Used.push_back(entry.Glyph);
                if (outlineLive) resolved.Used.push_back(entry.Outline);
            }
            // Pending glyphs have no bitmap yet; empty ones (spaces) never will.
            if (!glyphLive) continue;
            // The run id 0 and the opacity 1 are overwritten by AppendResolvedRun at each draw. An
            // outline id of 0 is what a glyph without a live outline gets, here and in
            // AppendGlyphRun.
            const GpuGlyph instance{glyphs[i].Position.X,
                                    glyphs[i].Position.Y,
                                    0,
                                    static_cast<std::int32_t>(textures_.Get(entry.Glyph)),
                                    outlineLive ? static_cast<std::int32_t>(textures_.Get(entry.Outline)) : 0,
                                    1.0f};
            // The layout index is stored because skipped glyphs shift the positions: if glyph 1 of
            // 0, 1, 2 is a space, the entries 0 and 1 carry the indices 0 and 2.
            resolved.Glyphs.push_back({instance, i});
        }
        // Pushed for runs without visible glyphs too, so that RunEnds can be indexed by run. Ends
        // of 3, 3 and 7 give run 0 the entries 0 to 2, run 1 none and run 2 the entries 3 to 6.
        resolved.RunEnds.push_back(static_cast<std::uint32_t>(resolved.Glyphs.size()));
    }
    // A page repeats its glyphs; each bitmap needs marking once.
    std::sort(resolved.Used.begin(), resolved.Used.end(), [](text::TextureCacheHandle a, text::TextureCacheHandle b) {
        return a.Value.Packed() < b.Value.Packed();
    });
    // unique drops only neighbouring duplicates, hence the sort by packed value before it.
    resolved.Used.erase(std::unique(resolved.Used.begin(), resolved.Used.end()), resolved.Used.end());
    resolved.ContentId = layout.ContentId();
    resolved.GlyphCacheChanges = text::FontData::GlyphCacheChanges();
    resolved.TextureRemovals = textures_.Removals();
    resolved.GlyphCount = glyphs.size();
    resolved.RunCount = layout.GlyphRuns().size();
    resolved.LastFrame = frame_;
    return resolved;
}

void TextRenderContext::RequestRun(const text::TextLayout& layout, const text::GlyphRun& run,
                                   std::vector<std::uint32_t>& indices) {
    std::span<const text::PositionedGlyph> glyphs = layout.Glyphs();
    if (run.Glyphs.Start > run.Glyphs.End || run.Glyphs.End > glyphs.size())
        throw InvalidOperationException("BUG: glyph run outside the layout's glyphs.");
    // The caller lends its scratch vector, so its storage is reused from run to run.
    indices.clear();
    for (std::uint32_t g = run.Glyphs.Start; g < run.Glyphs.End; ++g) indices.push_back(glyphs[g].Index);
    rasterizer_.RequestGlyphs(run.Font, run.Size, indices, textures_, run.HasOutline());
}

void TextRenderContext::ResolveGlyphs() { rasterizer_.ResolveGlyphs(textures_); }

std::pair<GpuCacheHandle, std::uint32_t> TextRenderContext::InsertRunRecords(const text::GlyphRun& run,
                                                                            const Matrix4x4& transform) {
    GpuCacheHandle runRecord = runs_.Insert({run.TextColor, run.OutlineColor});
    GpuCacheHandle transformRecord;
    try {
        transformRecord = transforms_.Insert({transform});
    } catch (...) {
        runs_.Remove(runRecord); // keeps the two caches' slots in step for the frames after
        throw;
    }
    // Noted before the slot check below, so that EndFrame frees both records even if that check
    // throws.
    runRecords_.push_back(runRecord);
    transformRecords_.push_back(transformRecord);
    // Both caches are filled in step, so the two records share one slot; the shaders read both by that id.
    const std::uint32_t slot = runRecord.Value.Index;
    if (transformRecord.Value.Index != slot)
        throw InvalidOperationException("BUG: glyph run and transform records are out of step.");
    return {runRecord, slot};
}

TextRenderContext::AppendedRun TextRenderContext::AppendResolvedRun(const text::GlyphRun& run,
                                                                    std::span<const ResolvedGlyph> glyphs,
                                                                    std::span<const float> opacities,
                                                                    const Matrix4x4& transform, float opacity) {
    // Inserted before the test for visible glyphs, so a run that shows nothing still holds a slot
    // until EndFrame.
    const std::uint32_t slot = InsertRunRecords(run, transform).second;
    AppendedRun appended;
    if (glyphs.empty()) return appended;
    auto result = instances_.Append(static_cast<std::uint32_t>(glyphs.size()));
    GpuGlyph* out = result.Records.data();
    // Per-glyph opacities count only if they reach the end of the run. With 8 opacities and a run
    // ending at glyph 10, the whole run takes the plain opacity, its first glyphs included.
    const bool withOpacities = run.Glyphs.End <= opacities.size();
    const auto runId = static_cast<std::int32_t>(slot);
    for (const ResolvedGlyph& g : glyphs) {
        *out = g.Instance;
        out->GlyphRunId = runId;
        out->Opacity = withOpacities ? opacity * opacities[g.Index] : opacity;
        ++out;
    }
    appended.First = result.First;
    appended.Count = static_cast<std::uint32_t>(glyphs.size());
    appended.Buffer = &result.Buffer;
    return appended;
}

// The glyphs and opacities passed in are slices that start at the run, so i counts from the run's
// first glyph, unlike the layout-wide Index that AppendResolvedRun uses.
TextRenderContext::AppendedRun TextRenderContext::AppendGlyphRun(const text::GlyphRun& run,
                                                                 std::span<const text::PositionedGlyph> glyphs,
                                                                 std::span<const float> opacities,
                                                                 const Matrix4x4& transform, float opacity) {
    const std::uint32_t slot = InsertRunRecords(run, transform).second;
    const text::FontData& font = rasterizer_.GetFont(run.Font);
    const auto& cache = font.GlyphCache();
    AppendedRun appended;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        auto it = cache.find({glyphs[i].Index, run.Size});
        if (it == cache.end()) continue;
        const text::GlyphCacheEntry& entry = it->second;
        // Pending glyphs have no bitmap yet; empty ones (spaces) never will.
        if (entry.State != text::GlyphCacheState::Ready || !textures_.Contains(entry.Glyph)) continue;
        const std::uint32_t glyphId = textures_.Get(entry.Glyph);
        const std::uint32_t outlineId = textures_.Contains(entry.Outline) ? textures_.Get(entry.Outline) : 0;
        const float glyphOpacity = i < opacities.size() ? opacities[i] : 1.0f;
        // Appended singly because the number of visible glyphs is not known before the lookups are
        // done.
        auto result = instances_.Append(1);
        result.Records[0] = GpuGlyph{glyphs[i].Position.X,
                                     glyphs[i].Position.Y,
                                     static_cast<std::int32_t>(slot),
                                     static_cast<std::int32_t>(glyphId),
                                     static_cast<std::int32_t>(outlineId),
                                     opacity * glyphOpacity};
        // Only the first visible glyph sets the start; the later ones are counted as following it
        // without a gap.
        if (appended.Count == 0) appended.First = result.First;
        ++appended.Count;
        appended.Buffer = &result.Buffer;
    }
    return appended;
}

void TextRenderContext::Render(RenderContext& context, DrawBatch& batch, const text::TextLayout& layout,
                               GlyphRunRange runs, const Matrix4x4& transform, float opacity) {
    if (!runs_.IsMapped()) throw InvalidOperationException("Text can only be drawn between BeginFrame and EndFrame.");
    Checked(layout, runs);
    // A subspan of the layout's own list, so the pointer test in the other overload sends it down
    // the resolved path.
    Render(context, batch, layout, layout.GlyphRuns().subspan(runs.Start, runs.End - runs.Start), transform, opacity,
           {0, 0}, std::nullopt);
}

// The edges are scaled and clamped, and the size is their difference, so a part cut off at the
// left also shortens the width. For a 1280x720 design on a 1920x1080 target, the clip X -20, Y 10,
// Width 100, Height 50 scales by 1.5 to the edges -30, 15, 120 and 90 and gives {0, 15, 120, 75}.
ScissorRect TextRenderContext::ScissorOf(const TextClip& clip, std::uint32_t designWidth, std::uint32_t designHeight,
                                         std::uint32_t targetWidth, std::uint32_t targetHeight) {
    // In 64 bits: the clip is item geometry from scripts and may lie far off screen.
    const double sx = designWidth ? static_cast<double>(targetWidth) / designWidth : 1.0;
    const double sy = designHeight ? static_cast<double>(targetHeight) / designHeight : 1.0;
    auto edge = [](double v, std::uint32_t limit) {
        // The negated test also catches NaN. What reaches the cast lies between 0 and the limit,
        // where the conversion to unsigned is defined.
        if (!(v > 0)) return std::uint32_t{0};
        return v >= limit ? limit : static_cast<std::uint32_t>(v);
    };
    const std::uint32_t x0 = edge(clip.X * sx, targetWidth);
    const std::uint32_t y0 = edge(clip.Y * sy, targetHeight);
    // Converted to double before the addition, because X + Width can overflow 32 bits. A negative
    // width counts as 0, so x1 is never below x0 and the unsigned subtraction cannot wrap.
    const std::uint32_t x1 = edge((static_cast<double>(clip.X) + std::max(clip.Width, 0)) * sx, targetWidth);
    const std::uint32_t y1 = edge((static_cast<double>(clip.Y) + std::max(clip.Height, 0)) * sy, targetHeight);
    return {x0, y0, x1 - x0, y1 - y0};
}

void TextRenderContext::Render(RenderContext& context, DrawBatch& batch, const text::TextLayout& layout,
                               std::span<const text::GlyphRun> runs, const Matrix4x4& transform, float opacity,
                               Vector2 offset, std::optional<TextClip> clip) {
    // Checked first: a record inserted outside a frame could not be written and would hold its slot for good.
    if (!runs_.IsMapped()) throw InvalidOperationException("Text can only be drawn between BeginFrame and EndFrame.");
    std::optional<ScissorRect> scissor;
    if (clip) {
        // Without a batch target the design size stands in, which makes both scale factors 1.
        const RenderTarget* target = batch.Target();
        const std::uint32_t w = target ? target->Width() : context.DesignWidth();
        const std::uint32_t h = target ? target->Height() : context.DesignHeight();
        scissor = ScissorOf(*clip, context.DesignWidth(), context.DesignHeight(), w, h);
        // Leaving here, before any insert, means text that is clipped away takes no slots.
        if (scissor->Width == 0 || scissor->Height == 0) return; // nothing of it is on the target
    }
    // The offset moves the text in the item's own space, before its transform.
    Matrix4x4 moved = Matrix4x4::Identity();
    // The translation sits in row 4, with indices counted from 1, so vectors multiply from the
    // left and moved has to come first in the product. Under a transform that scales by 2, an
    // offset of 10 shifts the text by 20.
    moved.At(4, 1) = offset.X;
    moved.At(4, 2) = offset.Y;
    const Matrix4x4 matrix = offset.X == 0 && offset.Y == 0 ? transform : moved * transform;
    std::span<const text::PositionedGlyph> glyphs = layout.Glyphs();
    std::span<const float> opacities = layout.Opacities();
    // Cleared at the start because the list is left filled after a draw, and also when an earlier
    // call threw midway.
    pending_.clear();
    // Runs of the layout itself draw from its resolved glyphs; others (a view's own runs) look each glyph up.
    std::span<const text::GlyphRun> own = layout.GlyphRuns();
    // std::less_equal orders even pointers into unrelated arrays, which the built-in comparison
    // does not promise. The whole span must lie inside the layout's run array; a copy of the same
    // runs held elsewhere takes the slower path.
    const bool fromLayout = !runs.empty() && !own.empty() && std::less_equal<>()(own.data(), runs.data()) &&
                            std::less_equal<>()(runs.data() + runs.size(), own.data() + own.size());
    if (fromLayout) {
        ResolvedLayout& resolved = Resolve(layout);
        const auto first = static_cast<std::size_t>(runs.data() - own.data());
        for (std::size_t r = first; r < first + runs.size(); ++r) {
            const text::GlyphRun& run = own[r];
            if (run.Glyphs.IsEmpty()) continue;
            // r numbers the runs of the whole layout, as RunEnds does, so a run begins where the
            // one before it ended, even if that one is not being drawn.
            const std::uint32_t begin = r == 0 ? 0 : resolved.RunEnds[r - 1];
            AppendedRun appended = AppendResolvedRun(
                run, std::span<const ResolvedGlyph>(resolved.Glyphs).subspan(begin, resolved.RunEnds[r] - begin),
                opacities, matrix, opacity);
            if (appended.Count != 0) pending_.push_back({appended, run.Flags});
        }
    }
    // Empty when the loop above has handled the runs, so a call takes just one of the two paths.
    for (const text::GlyphRun& run : fromLayout ? std::span<const text::GlyphRun>() : runs) {
        if (run.Glyphs.Start > run.Glyphs.End || run.Glyphs.End > glyphs.size())
            throw InvalidOperationException("BUG: glyph run outside the layout's glyphs.");
        if (run.Glyphs.IsEmpty()) continue;
        std::span<const float> runOpacities;
        // The same all-or-nothing rule as in AppendResolvedRun: an empty span makes AppendGlyphRun
        // use 1 for every glyph of the run.
        if (run.Glyphs.End <= opacities.size())
            runOpacities = opacities.subspan(run.Glyphs.Start, run.Glyphs.Length());
        AppendedRun appended = AppendGlyphRun(run, glyphs.subspan(run.Glyphs.Start, run.Glyphs.Length()),
                                              runOpacities, matrix, opacity);
        if (appended.Count != 0) pending_.push_back({appended, run.Flags});
    }
    if (pending_.empty()) return;

    TextShaderResources& shaders = context.Shaders().Text();
    // The instance buffer can be replaced when the list grows; the last run's is the one its records go to.
    DeviceBuffer* instances = pending_.back().Instances.Buffer;
    Draw draw;
    ResourceBindings& set = draw.ResourceSets[0].emplace();
    set.Layout = &shaders.Layout();
    // The order has to match the shader's resource layout. The null at index 4 is filled by
    // pushPass with the glyph texture of each pass.
    set.Resources = {&context.OrthographicProjection().Buffer(), &runs_.Texture(), &transforms_.Texture(),
                     &textures_.Locations().Texture(), nullptr, &context.Device().LinearSampler()};
    // The pipeline's only vertex input is the per-instance glyph record.
    draw.Buffers.Vertices = instances;
    draw.Scissor = scissor;
    // Runs whose instances follow on share a draw, as the batch would join them anyway.
    auto pushPass = [&](Pipeline& pipeline, Texture& cacheTexture, bool outlinesOnly) {
        draw.Pipeline = &pipeline;
        set.Resources[4] = &cacheTexture;
        std::uint32_t first = 0, count = 0;
        auto push = [&] {
            if (count == 0) return;
            draw.Params = DrawParams(0, 6, 0, 0, first, count);
            draw.Params.Kind = DrawParams::DrawKind::Instanced;
            batch.PushDraw(draw);
        };
        for (const PendingDraw& p : pending_) {
            if (outlinesOnly && !HasFlag(p.Flags, text::GlyphRunFlags::Outline)) continue;
            // A run skipped for lack of an outline leaves a gap that splits the draw. With runs at
            // instances 0 to 4, 5 to 9 and 10 to 14 and only the middle one plain, the outline
            // pass pushes two draws of 5 and the text pass one of 15. The sum is 64-bit so that it
            // cannot wrap.
            if (count != 0 && std::uint64_t{first} + count == p.Instances.First) {
                count += p.Instances.Count;
                continue;
            }
            push();
            first = p.Instances.First;
            count = p.Instances.Count;
        }
        push();
    };
    // Outlines of all the runs are pushed before any fill, so a run's outline does not cover the
    // letters of its neighbour. They read the RGBA texture, the fills the R8 one.
    pushPass(shaders.OutlinePipeline(), textures_.RgbaTexture().SampledTexture(), true);
    pushPass(shaders.TextPipeline(), textures_.R8Texture().SampledTexture(), false);
}

void TextRenderContext::EndFrame(CommandList& commands) {
    // The uploads come before the removals below, while the records still hold their slots.
    runs_.Flush(commands);
    transforms_.Flush(commands);
    instances_.Unmap(commands);
    // Freed last first: the free lists hand the same slots out in the same order next frame, so a steady frame
    // records the same bytes as the one before.
    for (auto h = runRecords_.rbegin(); h != runRecords_.rend(); ++h) runs_.Remove(*h);
    // Must mirror the order used for the runs. If the two free lists came apart, the next paired
    // inserts would get different slots and InsertRunRecords would throw.
    for (auto h = transformRecords_.rbegin(); h != transformRecords_.rend(); ++h) transforms_.Remove(*h);
    runRecords_.clear();
    transformRecords_.clear();
}

void TextRenderContext::Dispose() {
    // The destructor calls this again after an explicit Dispose, and the flag turns that into a
    // no-op. The rasterizer and texture cache are only referenced, so they are left alone.
    if (disposed_) return;
    disposed_ = true;
    instances_.Dispose();
    runs_.Dispose();
    transforms_.Dispose();
}

} // namespace kv::graphics

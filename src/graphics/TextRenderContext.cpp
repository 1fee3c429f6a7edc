#include "graphics/TextRenderContext.h"

#include "common/Errors.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderContext.h"
#include "graphics/core/TextureCache.h"
#include "text/FontData.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

namespace kv::graphics {

using namespace kv::platform;

TextRenderContext::TextRenderContext(GraphicsDevice& device, text::GlyphRasterizer& rasterizer, TextureCache& textures)
    : rasterizer_(rasterizer), textures_(textures),
      instances_(device, BufferUsage::VertexBuffer, InitialGlyphCapacity), runs_(device, 2, CacheDimension),
      transforms_(device, 4, CacheDimension) {
    pending_.reserve(4);
}

TextRenderContext::~TextRenderContext() { Dispose(); }

void TextRenderContext::BeginFrame() {
    runs_.BeginFrame();
    transforms_.BeginFrame();
    instances_.Map(true);
}

GlyphRunRange TextRenderContext::Checked(const text::TextLayout& layout, GlyphRunRange runs) {
    if (runs.Start > runs.End || runs.End > layout.GlyphRuns().size()) throw ArgumentOutOfRangeException("runs");
    return runs;
}

void TextRenderContext::RequestGlyphs(const text::TextLayout& layout) {
    RequestGlyphs(layout, {0, static_cast<std::uint32_t>(layout.GlyphRuns().size())});
}

void TextRenderContext::RequestGlyphs(const text::TextLayout& layout, GlyphRunRange runs) {
    Checked(layout, runs);
    std::span<const text::PositionedGlyph> glyphs = layout.Glyphs();
    std::vector<std::uint32_t> indices;
    for (std::uint32_t r = runs.Start; r < runs.End; ++r) {
        const text::GlyphRun& run = layout.GlyphRuns()[r];
        if (run.Glyphs.Start > run.Glyphs.End || run.Glyphs.End > glyphs.size())
            throw InvalidOperationException("BUG: glyph run outside the layout's glyphs.");
        indices.clear();
        for (std::uint32_t g = run.Glyphs.Start; g < run.Glyphs.End; ++g) indices.push_back(glyphs[g].Index);
        rasterizer_.RequestGlyphs(run.Font, run.Size, indices, textures_, run.HasOutline());
    }
}

void TextRenderContext::ResolveGlyphs() { rasterizer_.ResolveGlyphs(textures_); }

TextRenderContext::AppendedRun TextRenderContext::AppendGlyphRun(const text::GlyphRun& run,
                                                                 std::span<const text::PositionedGlyph> glyphs,
                                                                 std::span<const float> opacities,
                                                                 const Matrix4x4& transform, float opacity) {
    GpuCacheHandle runRecord = runs_.Insert({run.TextColor, run.OutlineColor});
    GpuCacheHandle transformRecord;
    try {
        transformRecord = transforms_.Insert({transform});
    } catch (...) {
        runs_.Remove(runRecord); // keeps the two caches' slots in step for the frames after
        throw;
    }
    runRecords_.push_back(runRecord);
    transformRecords_.push_back(transformRecord);
    // Both caches are filled in step, so the two records share one slot; the shaders read both by that id.
    const std::uint32_t slot = runs_.GetSlot(runRecord);
    if (transforms_.GetSlot(transformRecord) != slot)
        throw InvalidOperationException("BUG: glyph run and transform records are out of step.");

    text::FontData& font = rasterizer_.GetFont(run.Font);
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
        auto result = instances_.Append(1);
        result.Records[0] = GpuGlyph{glyphs[i].Position.X,
                                     glyphs[i].Position.Y,
                                     static_cast<std::int32_t>(slot),
                                     static_cast<std::int32_t>(glyphId),
                                     static_cast<std::int32_t>(outlineId),
                                     opacity * glyphOpacity};
        if (appended.Count == 0) appended.First = result.First;
        ++appended.Count;
        appended.Buffer = &result.Buffer;
    }
    return appended;
}

void TextRenderContext::Render(RenderContext& context, DrawBatch& batch, const text::TextLayout& layout,
                               GlyphRunRange runs, const Matrix4x4& transform, float opacity) {
    // Checked first: a record inserted outside a frame could not be written and would hold its slot for good.
    if (!runs_.IsMapped()) throw InvalidOperationException("Text can only be drawn between BeginFrame and EndFrame.");
    Checked(layout, runs);
    std::span<const text::PositionedGlyph> glyphs = layout.Glyphs();
    std::span<const float> opacities = layout.Opacities();
    pending_.clear();
    for (std::uint32_t r = runs.Start; r < runs.End; ++r) {
        const text::GlyphRun& run = layout.GlyphRuns()[r];
        if (run.Glyphs.Start > run.Glyphs.End || run.Glyphs.End > glyphs.size())
            throw InvalidOperationException("BUG: glyph run outside the layout's glyphs.");
        std::span<const float> runOpacities;
        if (run.Glyphs.End <= opacities.size())
            runOpacities = opacities.subspan(run.Glyphs.Start, run.Glyphs.Length());
        AppendedRun appended = AppendGlyphRun(run, glyphs.subspan(run.Glyphs.Start, run.Glyphs.Length()),
                                              runOpacities, transform, opacity);
        if (appended.Count != 0) pending_.push_back({appended, run.Flags});
    }
    if (pending_.empty()) return;

    TextShaderResources& shaders = context.Shaders().Text();
    // The instance buffer can be replaced when the list grows; the last run's is the one its records go to.
    DeviceBuffer* instances = pending_.back().Instances.Buffer;
    auto makeDraw = [&](Pipeline& pipeline, Texture& cacheTexture, const AppendedRun& run) {
        Draw draw;
        draw.Pipeline = &pipeline;
        ResourceBindings set;
        set.Layout = &shaders.Layout();
        set.Resources = {&context.OrthographicProjection().Buffer(), &runs_.Texture(), &transforms_.Texture(),
                         &textures_.Locations().Texture(), &cacheTexture, &context.Device().LinearSampler()};
        draw.ResourceSets[0] = set;
        // The pipeline's only vertex input is the per-instance glyph record.
        draw.Buffers.Vertices = instances;
        draw.Params = DrawParams(0, 6, 0, 0, run.First, run.Count);
        draw.Params.Kind = DrawParams::DrawKind::Instanced;
        return draw;
    };
    for (const PendingDraw& p : pending_)
        if (HasFlag(p.Flags, text::GlyphRunFlags::Outline))
            batch.PushDraw(makeDraw(shaders.OutlinePipeline(), textures_.RgbaTexture().SampledTexture(), p.Instances));
    for (const PendingDraw& p : pending_)
        batch.PushDraw(makeDraw(shaders.TextPipeline(), textures_.R8Texture().SampledTexture(), p.Instances));
}

void TextRenderContext::EndFrame(CommandList& commands) {
    runs_.Flush(commands);
    transforms_.Flush(commands);
    instances_.Unmap(commands);
    for (GpuCacheHandle h : runRecords_) runs_.Remove(h);
    for (GpuCacheHandle h : transformRecords_) transforms_.Remove(h);
    runRecords_.clear();
    transformRecords_.clear();
}

void TextRenderContext::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    instances_.Dispose();
    runs_.Dispose();
    transforms_.Dispose();
}

} // namespace kv::graphics

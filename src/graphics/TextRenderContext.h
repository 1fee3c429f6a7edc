// Draws the glyph runs of a text layout: one 24-byte instance per visible glyph, with each run's colours and
// transform in two float-texture caches, so the text shaders build every quad from ids alone.
#pragma once

#include "graphics/DrawBatch.h"
#include "graphics/Matrix4x4.h"
#include "graphics/core/FrameParts.h"
#include "graphics/core/GpuCache.h"
#include "graphics/core/GpuList.h"
#include "graphics/core/VertexTypes.h"
#include "platform/gpu/GraphicsDevice.h"
#include "text/GlyphRun.h"
#include "text/PositionedGlyph.h"
#include "text/TextureCacheHandle.h"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace kv::text {
class GlyphRasterizer;
class TextLayout;
} // namespace kv::text

namespace kv::graphics {

class DrawBatch;
class RenderContext;
class TextureCache;

// Runs [Start, End) of a layout's glyph runs.
struct GlyphRunRange {
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
};

// A clip rectangle in design-screen pixels; it may reach outside the target, which cuts it.
struct TextClip {
    std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

class TextRenderContext final : public TextFrame {
public:
    struct GpuGlyphRun {
        Vector4 TextColor;
        Vector4 OutlineColor;
    };
    struct GpuTransform {
        Matrix4x4 Matrix; // row by row
    };
    static_assert(sizeof(GpuGlyphRun) == 32);
    static_assert(sizeof(GpuTransform) == 64);

    static constexpr std::uint32_t InitialGlyphCapacity = 2048;
    static constexpr std::uint32_t CacheDimension = 128;

    TextRenderContext(platform::GraphicsDevice& device, text::GlyphRasterizer& rasterizer, TextureCache& textures);
    ~TextRenderContext() override;
    TextRenderContext(const TextRenderContext&) = delete;
    TextRenderContext& operator=(const TextRenderContext&) = delete;

    void BeginFrame() override;
    void RequestGlyphs(const text::TextLayout& layout);
    void RequestGlyphs(const text::TextLayout& layout, GlyphRunRange runs);
    // Runs over the layout's glyphs that the layout itself does not hold (a view's run across several lines).
    void RequestGlyphs(const text::TextLayout& layout, std::span<const text::GlyphRun> runs);
    void ResolveGlyphs() override;
    void Render(RenderContext& context, DrawBatch& batch, const text::TextLayout& layout, GlyphRunRange runs,
                const Matrix4x4& transform, float opacity);
    // The runs drawn moved by `offset` (in the item's own space, before the matrix) and cut to the clip rectangle.
    void Render(RenderContext& context, DrawBatch& batch, const text::TextLayout& layout,
                std::span<const text::GlyphRun> runs, const Matrix4x4& transform, float opacity, Vector2 offset,
                std::optional<TextClip> clip);
    // The scissor of a clip on a target of the given size over a design screen: scaled to the target's pixels,
    // intersected with it, never negative.
    static ScissorRect ScissorOf(const TextClip& clip, std::uint32_t designWidth, std::uint32_t designHeight,
                                 std::uint32_t targetWidth, std::uint32_t targetHeight);
    void EndFrame(platform::CommandList& commands) override;
    void Dispose();

    GpuList<GpuGlyph>& Instances() { return instances_; }
    GpuCache<GpuGlyphRun>& GlyphRuns() { return runs_; }
    GpuCache<GpuTransform>& Transforms() { return transforms_; }

private:
    struct AppendedRun {
        std::uint32_t First = 0;
        std::uint32_t Count = 0;
        platform::DeviceBuffer* Buffer = nullptr;
    };
    struct PendingDraw {
        AppendedRun Instances;
        text::GlyphRunFlags Flags = text::GlyphRunFlags::None;
    };
    // A visible glyph of a layout: its instance but for the run slot and the opacity, which a frame gives.
    struct ResolvedGlyph {
        GpuGlyph Instance;
        std::uint32_t Index = 0; // in the layout's glyphs, for its opacity
    };
    // What drawing a layout needs from the glyph and texture caches, good while the layout's content and both
    // caches hold still: a steady frame then draws without a lookup per glyph.
    struct ResolvedLayout {
        std::uint64_t ContentId = 0;
        std::uint64_t GlyphCacheChanges = 0;
        std::uint64_t TextureRemovals = 0;
        std::size_t GlyphCount = 0;
        std::size_t RunCount = 0;
        std::vector<ResolvedGlyph> Glyphs;  // visible glyphs, run after run
        std::vector<std::uint32_t> RunEnds; // per run of the layout: the end of its glyphs in Glyphs
        // Every glyph is cached with what its run asks for, so a request only marks these used.
        bool RequestsSettled = false;
        std::vector<text::TextureCacheHandle> Used;
        std::uint64_t LastFrame = 0;
    };

    AppendedRun AppendGlyphRun(const text::GlyphRun& run, std::span<const text::PositionedGlyph> glyphs,
                               std::span<const float> opacities, const Matrix4x4& transform, float opacity);
    AppendedRun AppendResolvedRun(const text::GlyphRun& run, std::span<const ResolvedGlyph> glyphs,
                                  std::span<const float> opacities, const Matrix4x4& transform, float opacity);
    std::pair<GpuCacheHandle, std::uint32_t> InsertRunRecords(const text::GlyphRun& run, const Matrix4x4& transform);
    // The layout's resolved glyphs when still good, else null.
    ResolvedLayout* FindResolved(const text::TextLayout& layout);
    ResolvedLayout& Resolve(const text::TextLayout& layout);
    static GlyphRunRange Checked(const text::TextLayout& layout, GlyphRunRange runs);
    void RequestRun(const text::TextLayout& layout, const text::GlyphRun& run, std::vector<std::uint32_t>& indices);

    text::GlyphRasterizer& rasterizer_;
    TextureCache& textures_;
    GpuList<GpuGlyph> instances_;
    GpuCache<GpuGlyphRun> runs_;
    GpuCache<GpuTransform> transforms_;
    std::vector<PendingDraw> pending_;
    std::vector<std::uint32_t> requestIndices_;
    // By layout id; kept while drawn or asked for in the last frame.
    std::unordered_map<std::uint64_t, ResolvedLayout> resolved_;
    std::uint64_t frame_ = 0;
    // Records live for the frame only.
    std::vector<GpuCacheHandle> runRecords_;
    std::vector<GpuCacheHandle> transformRecords_;
    bool disposed_ = false;
};

} // namespace kv::graphics

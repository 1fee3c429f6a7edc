// The parts of the renderer that the render context drives each frame but does not build itself: the quad shader
// resources, the mesh lists, the glyph texture cache and the text renderer. Each is owned by the render context;
// a part left empty is skipped (nothing is drawn with it).
#pragma once

#include "common/Vector.h"
#include "engine/host/FrameStamp.h"
#include "graphics/BlendMode.h"
#include "platform/gpu/GraphicsDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace kv::graphics {

// The vertex of every 2D quad: "vs_Position", "vs_TexCoord", "vs_Color" (RGBA).
struct QuadVertex {
    Vector2 Position;
    Vector2 TexCoord;
    Vector4 Color;
};
static_assert(sizeof(QuadVertex) == 32);

// Where an appended mesh lies: draws use vertex base 0 with the absolute indices from FirstIndex on.
struct MeshAllocation {
    platform::DeviceBuffer* Vertices = nullptr;
    platform::DeviceBuffer* Indices = nullptr;
    std::uint32_t FirstIndex = 0;
};

// A mesh list as the frame maps and uploads it.
class FrameMeshList {
public:
    virtual ~FrameMeshList() = default;
    // Maps the vertex and index lists for writing; `reset` starts the frame's records at 0.
    virtual void Map(bool reset) = 0;
    // Unmaps both lists, recording their uploads on the list.
    virtual void Unmap(platform::CommandList& commands) = 0;
};

// The quad mesh list: four vertices per mesh, six indices each.
class QuadMeshList : public FrameMeshList {
public:
    virtual MeshAllocation Append(std::span<const QuadVertex, 4> vertices) = 0;
};

// The quad shader set's layout ("Texture", "AlphaMask", "Sampler", "AlphaMaskPos"), its 16-byte "AlphaMaskPos"
// uniform buffer and one pipeline per blend mode.
class QuadShaderParts {
public:
    virtual ~QuadShaderParts() = default;
    // Another mode value is an argument error.
    virtual platform::Pipeline& GetPipeline(BlendMode mode) = 0;
    virtual platform::ResourceLayout& Layout() = 0;
    virtual platform::DeviceBuffer& AlphaMaskPosBuffer() = 0;
};

// The glyph texture cache's frame: staging layers mapped between begin and end.
class GlyphTextureFrame {
public:
    virtual ~GlyphTextureFrame() = default;
    virtual void BeginFrame(const engine::FrameStamp& stamp) = 0;
    // Records the uploads and clears the stored stamp.
    virtual void EndFrame(platform::CommandList& commands) = 0;
    virtual bool HasFrameStamp() const = 0;
};

// The text renderer's frame.
class TextFrame {
public:
    virtual ~TextFrame() = default;
    virtual void BeginFrame() = 0;
    // Waits for the frame's glyph rasterisation and stores the new bitmaps.
    virtual void ResolveGlyphs() = 0;
    virtual void EndFrame(platform::CommandList& commands) = 0;
};

class ViewProjection;

struct RenderParts {
    // Built by the render context from the device, the swapchain target's outputs and the orthographic
    // view-projection, whose layout is the pipelines' resource set 0.
    std::function<std::unique_ptr<QuadShaderParts>(platform::GraphicsDevice&, const platform::OutputDescription&,
                                                   ViewProjection&)>
        BuildQuads;
    std::unique_ptr<QuadShaderParts> Quads;
    std::unique_ptr<QuadMeshList> QuadMeshes;
    std::unique_ptr<FrameMeshList> IconMeshes;
    std::unique_ptr<FrameMeshList> CubeMeshes;
    std::unique_ptr<GlyphTextureFrame> Glyphs;
    std::unique_ptr<TextFrame> Text;
};

} // namespace kv::graphics

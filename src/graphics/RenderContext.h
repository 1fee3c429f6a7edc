// The owner of every GPU object of the window and of the three frame operations the tick calls: BeginFrame,
// ResolveGlyphs and EndFrame. Render items reach the GPU only through it.
#pragma once

#include "common/FrameStamp.h"
#include "graphics/AnimatedIcons.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderTarget.h"
#include "graphics/ViewProjection.h"
#include "graphics/core/BlendMode.h"
#include "graphics/core/FrameRecord.h"
#include "graphics/core/FrameParts.h"
#include "graphics/core/MeshList.h"
#include "graphics/core/ResourcePool.h"
#include "graphics/core/ResourceSetCache.h"
#include "graphics/core/ShaderLibrary.h"
#include "graphics/core/ShaderResources.h"
#include "graphics/core/TextureCache.h"
#include "graphics/core/VertexTypes.h"
#include "platform/gpu/GraphicsDevice.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace kv::engine {
class GameWindow;
struct GameProfile;
struct IconPathPattern;
struct IconPathPatterns;
}
namespace kv::content {
class ContentManager;
}
namespace kv::text {
class GlyphRasterizer;
}
namespace kv::script {
class SystemVariableAccess;
}

namespace kv::graphics {

class TextRenderContext;

class RenderContext {
public:
    static constexpr std::size_t InitialOffscreenTextures = 4;
    static constexpr std::size_t InitialPooledCommandLists = 2;
    // For each face f: 4f, 4f+1, 4f+2, 4f, 4f+2, 4f+3.
    static std::vector<std::uint16_t> CubeIndexTemplate();

    RenderContext(engine::GameWindow* window, const engine::GameProfile& profile, platform::GraphicsDevice& device,
                  platform::Swapchain& swapchain, content::ContentManager* content, text::GlyphRasterizer* rasterizer,
                  script::SystemVariableAccess* systemVariables, RenderParts parts = {});
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;
    ~RenderContext();

    // Starts recording the frame into `target`; `clear` false keeps what the target holds.
    void BeginFrame(const FrameStamp& stamp, RenderTarget& target, bool clear);
    // Collects the frame's glyphs; after every item has requested its glyphs and before any is drawn.
    void ResolveGlyphs();
    // Ends recording and submits transfer, secondary and primary lists, in that order. Presenting is the caller's.
    void EndFrame();
    bool IsFrameOpen() const { return frameOpen_; }

    // A frame into the swapchain target that would draw what the last presented frame showed is neither submitted
    // nor to be presented: EndFrame leaves FrameSkipped true. On unless turned off (to measure against).
    void SetSkipUnchangedFrames(bool skip) { skipUnchanged_ = skip; }
    bool SkipsUnchangedFrames() const { return skipUnchanged_; }
    // The next frame into the swapchain target is drawn whatever it holds (the window was exposed or resized).
    void RequestRedraw() { redrawRequested_ = true; }
    bool FrameSkipped() const { return frameSkipped_; }
    // Tells the context that the frame ended last into the swapchain target is on the screen now.
    void FramePresented();
    // The stamp of the frame begun last.
    const FrameStamp& CurrentFrame() const { return frameStamp_; }

    // A staging copy of every subresource of the texture, recorded on the list; the caller submits it.
    std::unique_ptr<platform::Texture> CopyTexture(platform::CommandList& commands, platform::Texture& texture);
    // The point sampler for Point, the linear one for Linear; another value is an argument error.
    platform::Sampler& GetSampler(FilterMode filter);
    // A B8G8R8A8 sampled texture of the swapchain target's size (capture destinations).
    std::unique_ptr<platform::Texture> CreateOffscreenTexture();
    // Drops the cached resource sets that hold the resource; call before destroying a texture drawn through a batch.
    void ForgetResource(const platform::BindableResource& resource) { resourceSets_.Forget(resource); }

    DrawBatch& MainBatch() { return mainBatch_; }
    DrawBatch& SecondaryBatch() { return secondaryBatch_; }
    platform::CommandList& TransferCommands() { return *transfer_; }
    platform::CommandList& PrimaryCommands() { return *primary_; }
    platform::CommandList& SecondaryCommands() { return *secondary_; }
    ResourcePool<platform::CommandList>& CommandListPool() { return commandListPool_; }
    // A list of the pool whose last submission through SubmitPooledCommands has completed (waited for if need be,
    // as the pool's Rent does), so a list is never begun again while the device may still read it.
    platform::CommandList& RentCommandList();
    // Submits an ended list rented from the pool with a fence for this submission (`fence`, or one of the
    // context's own when null) and returns the list to the pool.
    void SubmitPooledCommands(platform::CommandList& commands, std::shared_ptr<platform::Fence> fence = nullptr);
    ResourcePool<platform::Texture>& OffscreenTexturePool() { return offscreenPool_; }
    RenderTarget& SwapchainTarget() { return *swapchainTarget_; }
    RenderTarget& CaptureTarget() { return *captureTarget_; }
    ViewProjection& OrthographicProjection() { return *orthographic_; }
    ViewProjection& PerspectiveProjection() { return *perspective_; }
    // The layout of resource set 0 of every pipeline that reads "ViewProjection".
    platform::ResourceLayout& ViewProjectionLayout() { return *viewProjectionLayout_; }
    ResourceSetCache& ResourceSets() { return resourceSets_; }
    platform::Texture& WhiteTexture() { return *whiteTexture_; }
    kv::graphics::ShaderLibrary& ShaderLibrary() { return *shaderLibrary_; }
    ShaderResources& Shaders() { return *shaderResources_; }
    TextureCache& GlyphTextures() { return *textureCache_; }
    MeshList<QuadVertex>& QuadMeshes() { return quadMeshes_; }
    MeshList<QuadVertexUV3>& IconMeshes() { return iconMeshes_; }
    MeshList<CubeVertex>& CubeMeshes() { return cubeMeshes_; }
    TextFrame* Text() const { return parts_.Text.get(); }
    // The text renderer the context made over its rasteriser; null when none was given or a part stands in.
    TextRenderContext* TextRenderer() const { return textRenderer_; }
    platform::GraphicsDevice& Device() const { return device_; }
    platform::ResourceFactory& Factory() const { return device_.ResourceFactory(); }
    platform::Swapchain& Swapchain() const { return swapchain_; }
    engine::GameWindow* Window() const { return window_; }
    content::ContentManager* Content() const { return content_; }
    text::GlyphRasterizer* Rasterizer() const { return rasterizer_; }
    script::SystemVariableAccess* SystemVariables() const { return systemVariables_; }
    std::uint32_t DesignWidth() const { return designWidth_; }
    std::uint32_t DesignHeight() const { return designHeight_; }

    // The wait-line icon from the profile's pattern; called once by the constructor when there is content to read.
    AnimatedIcons LoadIcons(const engine::IconPathPatterns& patterns);
    // Frames 1..count of the pattern, each through the content guard, into the layers of one array texture.
    std::unique_ptr<Icon> LoadIcon(const engine::IconPathPattern& pattern);
    // The icons loaded at creation; WaitLine is empty when the context was made without a content manager.
    AnimatedIcons& Icons() { return icons_; }

    // Waits until the device is idle, then releases every owned GPU object. Safe to call twice.
    void Dispose();

private:
    void Release();
    std::unique_ptr<platform::Texture> CreateWhiteTexture();
    std::unique_ptr<platform::CommandList> CreateNamedList(const char* name);
    void AwaitPooledSubmission(platform::CommandList& commands);

    platform::GraphicsDevice& device_;
    platform::Swapchain& swapchain_;
    engine::GameWindow* window_;
    content::ContentManager* content_;
    text::GlyphRasterizer* rasterizer_;
    script::SystemVariableAccess* systemVariables_;
    std::uint32_t designWidth_;
    std::uint32_t designHeight_;

    std::unique_ptr<kv::graphics::ShaderLibrary> shaderLibrary_;
    // One "ViewProjection" layout for every view-projection here, so any target binds to the same pipelines.
    std::unique_ptr<platform::ResourceLayout> viewProjectionLayout_;
    std::unique_ptr<RenderTarget> swapchainTarget_;
    std::unique_ptr<RenderTarget> captureTarget_;
    ResourcePool<platform::Texture> offscreenPool_;
    std::unique_ptr<platform::CommandList> transfer_;
    std::unique_ptr<platform::CommandList> primary_;
    std::unique_ptr<platform::CommandList> secondary_;
    ResourcePool<platform::CommandList> commandListPool_;
    std::unordered_map<const platform::CommandList*, std::shared_ptr<platform::Fence>> pooledListFences_;
    std::unique_ptr<ViewProjection> orthographic_;
    std::unique_ptr<ViewProjection> perspective_;
    std::unique_ptr<ShaderResources> shaderResources_;
    ResourceSetCache resourceSets_;
    std::unique_ptr<TextureCache> textureCache_;
    std::unique_ptr<platform::Texture> whiteTexture_;
    MeshList<QuadVertex> quadMeshes_;
    MeshList<QuadVertexUV3> iconMeshes_;
    MeshList<CubeVertex> cubeMeshes_;
    RenderParts parts_;
    TextRenderContext* textRenderer_ = nullptr;
    DrawBatch mainBatch_;
    DrawBatch secondaryBatch_;
    AnimatedIcons icons_;
    bool frameOpen_ = false;
    FrameStamp frameStamp_;
    RenderTarget* frameTarget_ = nullptr;
    // The frame ended last, and the one the screen shows with the device's write count right after its submission.
    FrameRecord frameRecord_;
    FrameRecord shownRecord_;
    std::uint64_t frameWrites_ = 0;
    std::uint64_t shownWrites_ = 0;
    bool framePresentable_ = false;
    bool shownValid_ = false;
    bool skipUnchanged_ = true;
    bool redrawRequested_ = false;
    bool frameSkipped_ = false;
    bool disposed_ = false;
};

} // namespace kv::graphics

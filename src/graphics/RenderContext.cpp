#include "graphics/RenderContext.h"

#include "common/Errors.h"
#include "engine/settings/GameProfile.h"

#include <cstring>
#include <numbers>

namespace kv::graphics {

using namespace kv::platform;

namespace {

std::uint32_t DesignSize(std::int32_t value, const char* name) {
    if (value <= 0) throw ArgumentOutOfRangeException(name);
    return static_cast<std::uint32_t>(value);
}

} // namespace

RenderContext::RenderContext(engine::GameWindow* window, const engine::GameProfile& profile, GraphicsDevice& device,
                             platform::Swapchain& swapchain, content::ContentManager* content,
                             text::GlyphRasterizer* rasterizer, script::SystemVariableAccess* systemVariables,
                             RenderParts parts)
    : device_(device), swapchain_(swapchain), window_(window), content_(content), rasterizer_(rasterizer),
      systemVariables_(systemVariables), designWidth_(DesignSize(profile.DesignWidth, "DesignWidth")),
      designHeight_(DesignSize(profile.DesignHeight, "DesignHeight")),
      viewProjectionLayout_(ViewProjection::CreateLayout(device.ResourceFactory())),
      swapchainTarget_(std::make_unique<RenderTarget>(device, swapchain.Framebuffer(), viewProjectionLayout_.get())),
      captureTarget_(std::make_unique<RenderTarget>(device, swapchainTarget_->Width(), swapchainTarget_->Height(),
                                                    PixelFormat::B8G8R8A8UNorm, viewProjectionLayout_.get())),
      offscreenPool_([this] { return CreateOffscreenTexture(); }, InitialOffscreenTextures),
      transfer_(CreateNamedList("Transfer commands")), primary_(CreateNamedList("Draw commands (primary)")),
      secondary_(CreateNamedList("Secondary")),
      commandListPool_([this] { return device_.ResourceFactory().CreateCommandList(); }, InitialPooledCommandLists),
      orthographic_(ViewProjection::CreateOrthographic(device, 0, 0, static_cast<float>(designWidth_),
                                                       static_cast<float>(designHeight_), viewProjectionLayout_.get())),
      perspective_(std::make_unique<ViewProjection>(
          device, Matrix4x4::CreateLookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0}) *
                      Matrix4x4::CreatePerspectiveFieldOfView(std::numbers::pi_v<float> / 3.0f,
                                                              static_cast<float>(designWidth_) /
                                                                  static_cast<float>(designHeight_),
                                                              0.1f, 1000.0f),
          viewProjectionLayout_.get())),
      resourceSets_(device.ResourceFactory()), whiteTexture_(CreateWhiteTexture()), parts_(std::move(parts)),
      mainBatch_(*this), secondaryBatch_(*this) {
    if (parts_.BuildQuads && !parts_.Quads)
        parts_.Quads = parts_.BuildQuads(device_, swapchainTarget_->OutputDescription(), *orthographic_);
}

RenderContext::~RenderContext() { Dispose(); }

std::unique_ptr<CommandList> RenderContext::CreateNamedList(const char* name) {
    std::unique_ptr<CommandList> list = device_.ResourceFactory().CreateCommandList();
    list->SetName(name);
    return list;
}

std::unique_ptr<Texture> RenderContext::CreateWhiteTexture() {
    ResourceFactory& factory = device_.ResourceFactory();
    std::unique_ptr<Texture> staging = factory.CreateTexture(
        TextureDescription::Texture2D(1, 1, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Staging));
    MappedResource mapped = device_.Map(*staging, MapMode::Write, 0);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    std::memcpy(mapped.Data, white, sizeof white);
    device_.Unmap(*staging, 0);
    std::unique_ptr<Texture> texture = factory.CreateTexture(
        TextureDescription::Texture2D(1, 1, 1, 1, PixelFormat::R8G8B8A8UNorm, TextureUsage::Sampled));
    transfer_->Begin();
    transfer_->CopyTexture(*staging, *texture);
    transfer_->End();
    device_.SubmitCommands(*transfer_);
    device_.DisposeWhenIdle(std::move(staging)); // the submitted copy may still read it
    return texture;
}

std::unique_ptr<Texture> RenderContext::CreateOffscreenTexture() {
    return device_.ResourceFactory().CreateTexture(TextureDescription::Texture2D(
        swapchainTarget_->Width(), swapchainTarget_->Height(), 1, 1, PixelFormat::B8G8R8A8UNorm, TextureUsage::Sampled));
}

std::unique_ptr<Texture> RenderContext::CopyTexture(CommandList& commands, Texture& texture) {
    std::unique_ptr<Texture> staging = device_.ResourceFactory().CreateTexture(TextureDescription::Texture2D(
        texture.Width(), texture.Height(), texture.MipLevels(), texture.ArrayLayers(), texture.Format(),
        TextureUsage::Staging));
    commands.CopyTexture(texture, *staging);
    return staging;
}

Sampler& RenderContext::GetSampler(FilterMode filter) {
    switch (filter) {
    case FilterMode::Point: return device_.PointSampler();
    case FilterMode::Linear: return device_.LinearSampler();
    }
    throw ArgumentOutOfRangeException("filter");
}

void RenderContext::BeginFrame(const engine::FrameStamp& stamp, RenderTarget& target, bool clear) {
    // Beginning the lists again would silently drop what the open frame recorded.
    if (frameOpen_) throw InvalidOperationException("A frame is already being recorded; end it first.");
    primary_->Begin();
    mainBatch_.Begin(*primary_, target, clear ? std::optional<RgbaFloat>(RgbaFloat{0, 0, 0, 1}) : std::nullopt);
    secondary_->Begin();
    for (FrameMeshList* list : {static_cast<FrameMeshList*>(parts_.QuadMeshes.get()), parts_.IconMeshes.get(),
                                parts_.CubeMeshes.get()})
        if (list) list->Map(true);
    if (parts_.Glyphs) parts_.Glyphs->BeginFrame(stamp);
    resourceSets_.SetFrameStamp(stamp);
    if (parts_.Text) parts_.Text->BeginFrame();
    transfer_->Begin();
    frameOpen_ = true;
}

void RenderContext::ResolveGlyphs() {
    if (parts_.Text) parts_.Text->ResolveGlyphs();
    if (parts_.Glyphs) parts_.Glyphs->EndFrame(*transfer_);
}

void RenderContext::EndFrame() {
    if (!frameOpen_) throw InvalidOperationException("No frame is being recorded.");
    frameOpen_ = false;
    mainBatch_.End();
    secondary_->End();
    primary_->End();
    if (parts_.Text) parts_.Text->EndFrame(*transfer_);
    if (parts_.Glyphs && parts_.Glyphs->HasFrameStamp()) parts_.Glyphs->EndFrame(*transfer_);
    for (FrameMeshList* list : {static_cast<FrameMeshList*>(parts_.QuadMeshes.get()), parts_.IconMeshes.get(),
                                parts_.CubeMeshes.get()})
        if (list) list->Unmap(*transfer_);
    transfer_->End();
    device_.SubmitCommands(*transfer_);
    device_.SubmitCommands(*secondary_);
    device_.SubmitCommands(*primary_);
}

void RenderContext::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    device_.WaitForIdle();
    if (orthographic_) orthographic_->Dispose();
    if (perspective_) perspective_->Dispose();
    transfer_.reset();
    primary_.reset();
    secondary_.reset();
    commandListPool_.Dispose();
    parts_.Quads.reset();
    whiteTexture_.reset();
    parts_.Text.reset();
    parts_.QuadMeshes.reset();
    parts_.IconMeshes.reset();
    parts_.CubeMeshes.reset();
    parts_.Glyphs.reset();
    resourceSets_.Dispose();
    if (swapchainTarget_) swapchainTarget_->Dispose();
    if (captureTarget_) captureTarget_->Dispose();
    offscreenPool_.Dispose();
    viewProjectionLayout_.reset();
    frameOpen_ = false;
}

} // namespace kv::graphics

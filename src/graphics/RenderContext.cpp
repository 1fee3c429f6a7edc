/*
 * Creates the window's GPU objects, records each frame and decides whether it needs submitting at
 * all. BeginFrame opens the transfer, primary and secondary lists and maps the mesh lists; items
 * then append vertices and push draws, and EndFrame closes everything, with uploads going to the
 * transfer list. A frame for the swapchain is compared with the one last confirmed by
 * FramePresented and dropped when nothing changed. Work outside the frame uses pooled lists, whose
 * fences delay their reuse. Release takes everything down once, whether it is reached from Dispose
 * or from the destructor.
 */
#include "graphics/RenderContext.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "content/GpuTexture.h"
#include "engine/settings/GameProfile.h"
#include "graphics/TextRenderContext.h"
#include "text/GlyphRasterizer.h"

#include <cstring>
#include <numbers>

namespace kv::graphics {

using namespace kv::platform;

namespace {

// Checks the sign before the cast, because -1 would otherwise become 4294967295. A zero height
// would also break the aspect ratio of the perspective projection.
std::uint32_t DesignSize(std::int32_t value, const char* name) {
    if (value <= 0) throw ArgumentOutOfRangeException(name);
    return static_cast<std::uint32_t>(value);
}

template <class T>
MeshList<T> MakeMeshList(GraphicsDevice& device, std::uint32_t vertices, std::uint32_t indices,
                         std::vector<std::uint16_t> indexTemplate, std::uint32_t verticesPerMesh) {
    return MeshList<T>(GpuList<T>(device, BufferUsage::VertexBuffer, vertices),
                       GpuList<std::uint16_t>(device, BufferUsage::IndexBuffer, indices), std::move(indexTemplate),
                       verticesPerMesh);
}

} // namespace

// Face 1, for example, gives 4, 5, 6, 4, 6, 7. The six faces use 24 vertices and 36 indices, the
// sizes given to the cube mesh list.
std::vector<std::uint16_t> RenderContext::CubeIndexTemplate() {
    std::vector<std::uint16_t> indices;
    for (std::uint16_t f = 0; f < 6; ++f)
        for (std::uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(4 * f + k));
    return indices;
}

// Members are initialised in the order the class declares them, and several depend on earlier
// ones: the capture target and the offscreen pool take their size from swapchainTarget_, the
// projections share viewProjectionLayout_, and the white texture is uploaded through transfer_.
// Keep that order when moving or adding members.
RenderContext::RenderContext(engine::GameWindow* window, const engine::GameProfile& profile, GraphicsDevice& device,
                             platform::Swapchain& swapchain, content::ContentManager* content,
                             text::GlyphRasterizer* rasterizer, script::SystemVariableAccess* systemVariables,
                             RenderParts parts)
    : device_(device), swapchain_(swapchain), window_(window), content_(content), rasterizer_(rasterizer),
      systemVariables_(systemVariables), designWidth_(DesignSize(profile.DesignWidth, "DesignWidth")),
      designHeight_(DesignSize(profile.DesignHeight, "DesignHeight")),
      shaderLibrary_(std::make_unique<kv::graphics::ShaderLibrary>(device)),
      viewProjectionLayout_(ViewProjection::CreateLayout(device.ResourceFactory())),
      swapchainTarget_(std::make_unique<RenderTarget>(device, swapchain.Framebuffer(), viewProjectionLayout_.get())),
      captureTarget_(std::make_unique<RenderTarget>(device, swapchainTarget_->Width(), swapchainTarget_->Height(),
                                                    PixelFormat::B8G8R8A8UNorm, viewProjectionLayout_.get())),
      offscreenPool_([this] { return CreateOffscreenTexture(); }, InitialOffscreenTextures),
      transfer_(CreateNamedList("Transfer commands")), primary_(CreateNamedList("Draw commands (primary)")),
      secondary_(CreateNamedList("Secondary")),
      commandListPool_([this] { return device_.ResourceFactory().CreateCommandList(); }, InitialPooledCommandLists,
                       [this](CommandList& commands) { AwaitPooledSubmission(commands); }),
      orthographic_(ViewProjection::CreateOrthographic(device, 0, 0, static_cast<float>(designWidth_),
                                                       static_cast<float>(designHeight_), viewProjectionLayout_.get())),
      perspective_(std::make_unique<ViewProjection>(
          device, Matrix4x4::CreateLookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0}) *
                      Matrix4x4::CreatePerspectiveFieldOfView(std::numbers::pi_v<float> / 3.0f,
                                                              static_cast<float>(designWidth_) /
                                                                  static_cast<float>(designHeight_),
                                                              0.1f, 1000.0f),
          viewProjectionLayout_.get())),
      shaderResources_(std::make_unique<ShaderResources>(device, *shaderLibrary_, swapchainTarget_->OutputDescription(),
                                                         *viewProjectionLayout_)),
      resourceSets_(device.ResourceFactory()), textureCache_(std::make_unique<TextureCache>(device, 8, 32)),
      whiteTexture_(CreateWhiteTexture()),
      quadMeshes_(MakeMeshList<QuadVertex>(device, 2048, 3072, MeshList<QuadVertex>::QuadTemplate(), 4)),
      iconMeshes_(MakeMeshList<QuadVertexUV3>(device, 16, 24, MeshList<QuadVertexUV3>::QuadTemplate(), 4)),
      cubeMeshes_(MakeMeshList<CubeVertex>(device, 24, 36, CubeIndexTemplate(), 24)), parts_(std::move(parts)),
      mainBatch_(*this), secondaryBatch_(*this) {
    // With a rasteriser and no part given, the frame's text is the real text renderer.
    if (!parts_.Text && rasterizer_) {
        auto text = std::make_unique<TextRenderContext>(device_, *rasterizer_, *textureCache_);
        // A plain pointer to the object that parts_.Text owns from the next line on. It stays null
        // when the caller supplied its own text part, so TextRenderer() can return null while
        // Text() does not.
        textRenderer_ = text.get();
        parts_.Text = std::move(text);
    }
    // Runs last because loading icons rents from the command list pool and submits to the device.
    if (content_) icons_ = LoadIcons(profile.IconPathPatterns);
}

// Only what the objects themselves release: waiting for the device belongs to Dispose, which must run on the thread
// that owns the device, while the context may be destroyed elsewhere once the loop has ended.
RenderContext::~RenderContext() { Release(); }

std::unique_ptr<CommandList> RenderContext::CreateNamedList(const char* name) {
    std::unique_ptr<CommandList> list = device_.ResourceFactory().CreateCommandList();
    list->SetName(name);
    return list;
}

// The pixel is written through a mapped staging texture and then copied into the sampled one. This
// begins and ends transfer_ itself, so it must not run while a frame has that list open; the
// constructor is its one caller here.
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

// The staging texture repeats the source's size, mip levels, layers and format, so the
// whole-texture copy fits. Its pixels are not there until the submitted list has run on the
// device, and the returned owner must keep it alive until then.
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
    // Placed after the switch so that a number cast to FilterMode without a matching enumerator
    // still ends in an error.
    throw ArgumentOutOfRangeException("filter");
}

AnimatedIcons RenderContext::LoadIcons(const engine::IconPathPatterns& patterns) {
    AnimatedIcons icons;
    icons.WaitLine = LoadIcon(patterns.WaitLine);
    return icons;
}

// Goes over the files twice: first to open each one, then to load them and record one copy per
// frame. File numbers start at 1 and layers at 0, so a count of 8 puts files 1 to 8 into layers 0
// to 7.
std::unique_ptr<Icon> RenderContext::LoadIcon(const engine::IconPathPattern& pattern) {
    if (!content_) throw InvalidOperationException("Icons are loaded through the content manager, and there is none.");
    if (pattern.FrameCount < 1) throw ArgumentOutOfRangeException("frameCount", "An icon has at least one frame.");
    // The count sizes the array texture before any later frame is read: make sure every frame file is there first,
    // so a wrong count fails on its missing file instead of allocating that many layers.
    for (std::int32_t i = 1; i <= pattern.FrameCount; ++i) content_->OpenStream(pattern.FramePath(i));

    content::TextureLoader& loader = content_->Loader();
    CommandList& commands = commandListPool_.Rent();
    commands.Begin();
    std::unique_ptr<Texture> array;
    // Holds the loaded frames past the loop, since the recorded copies refer to them and run only
    // after submission.
    std::vector<std::unique_ptr<Texture>> staged;
    try {
        for (std::int32_t i = 1; i <= pattern.FrameCount; ++i) {
            std::unique_ptr<content::Texture> loaded = loader.Load(content_->OpenStream(pattern.FramePath(i)), true);
            auto* gpu = dynamic_cast<content::GpuTexture*>(loaded.get());
            if (!gpu) throw InvalidOperationException("The texture loader gave no device texture for an icon frame.");
            // Takes the device texture out of its content wrapper, which is destroyed at the end
            // of this pass.
            std::unique_ptr<Texture> frame = gpu->Release();
            if (!array) {
                // The first frame fixes the width, height and format of all layers.
                array = device_.ResourceFactory().CreateTexture(TextureDescription::Texture2D(
                    frame->Width(), frame->Height(), 1, static_cast<std::uint32_t>(pattern.FrameCount),
                    frame->Format(), TextureUsage::Sampled));
            }
            // A later frame smaller than the first is refused by the copy's bounds check; a larger one is cut.
            commands.CopyTexture(CopyTextureCommand{frame.get(), 0, 0, 0, 0, 0, array.get(), 0, 0, 0, 0,
                                                    static_cast<std::uint32_t>(i - 1), array->Width(),
                                                    array->Height(), 1, 1});
            staged.push_back(std::move(frame));
        }
    } catch (...) {
        // The list is closed and given back without being submitted, so its recorded copies never
        // run and the textures can be destroyed as the exception leaves.
        commands.End();
        commandListPool_.Return(commands);
        throw;
    }
    commands.End();
    device_.SubmitCommands(commands);
    commandListPool_.Return(commands);
    // The submitted copies may still read the staging textures.
    for (std::unique_ptr<Texture>& frame : staged) device_.DisposeWhenIdle(std::move(frame));
    return std::make_unique<Icon>(std::move(array));
}

// All three lists are open at once, so uploads can be recorded on transfer_ while draws go to
// primary_, although the transfer list is submitted first. The mesh lists have to be mapped before
// any item appends vertices. Only the main batch is begun here; the secondary batch is not.
void RenderContext::BeginFrame(const FrameStamp& stamp, RenderTarget& target, bool clear) {
    // Beginning the lists again would silently drop what the open frame recorded.
    if (frameOpen_) throw InvalidOperationException("A frame is already being recorded; end it first.");
    primary_->Begin();
    mainBatch_.Begin(*primary_, target, clear ? std::optional<RgbaFloat>(RgbaFloat{0, 0, 0, 1}) : std::nullopt);
    secondary_->Begin();
    quadMeshes_.Map(true);
    iconMeshes_.Map(true);
    cubeMeshes_.Map(true);
    textureCache_->BeginFrame(stamp);
    resourceSets_.SetFrameStamp(stamp);
    frameStamp_ = stamp;
    if (parts_.Text) parts_.Text->BeginFrame();
    transfer_->Begin();
    frameTarget_ = &target;
    frameOpen_ = true;
}

void RenderContext::ResolveGlyphs() {
    // The text renderer's resolve is the rasteriser's, storing into this context's texture cache.
    if (parts_.Text) parts_.Text->ResolveGlyphs();
    // Records the texture cache's part of the frame on the transfer list, so transfer_ must still
    // be open.
    textureCache_->EndFrame(*transfer_);
}

void RenderContext::EndFrame() {
    if (!frameOpen_) throw InvalidOperationException("No frame is being recorded.");
    frameOpen_ = false;
    // Ending the batch issues its pending draw into primary_, so it has to come before that list
    // is closed. Otherwise the last draw of the frame would be lost.
    mainBatch_.End();
    secondary_->End();
    primary_->End();
    if (parts_.Text) parts_.Text->EndFrame(*transfer_);
    // Covers a frame for which ResolveGlyphs was not called: the cache still has its stamp and
    // must be ended here.
    if (textureCache_->CurrentStamp()) textureCache_->EndFrame(*transfer_);
    // The unmaps take the transfer list, so they must come before it is ended.
    quadMeshes_.Unmap(*transfer_);
    iconMeshes_.Unmap(*transfer_);
    cubeMeshes_.Unmap(*transfer_);
    transfer_->End();

    frameSkipped_ = false;
    // Frames into any other target are submitted without comparison and leave the record of the
    // shown frame alone.
    const bool intoSwapchain = frameTarget_ == swapchainTarget_.get();
    if (intoSwapchain && skipUnchanged_) {
        frameRecord_.Clear();
        // Appends the lists in the order in which they would be submitted, before anything is sent
        // to the device.
        for (CommandList* list : {transfer_.get(), secondary_.get(), primary_.get()}) frameRecord_.Append(*list, device_);
        // The screen shows this very picture when the device holds what it held after the shown frame was
        // submitted (no loads, glyph or video uploads, offscreen passes since) and the frame asks for the same work.
        if (shownValid_ && !redrawRequested_ && !swapchain_.CaptureRequested() && frameRecord_.Repeatable() &&
            frameRecord_ == shownRecord_ && device_.WriteSerial() == shownWrites_) {
            // Nothing was submitted, so the shown record stays valid and the next frame is
            // compared with the same picture. A stray FramePresented after this does nothing,
            // because framePresentable_ is already false.
            frameSkipped_ = true;
            return;
        }
    }
    if (intoSwapchain) {
        // The target now differs from the screen until this frame is presented.
        shownValid_ = false;
        // With skipping turned off no record was taken, so FramePresented must not adopt the old
        // contents of frameRecord_.
        framePresentable_ = skipUnchanged_;
    }
    // Works out the expected count instead of reading it after the submissions. From a serial of
    // 40 with two writing lists it expects 42; if another thread adds a write meanwhile, the
    // device reaches 43, the next comparison fails and the frame is drawn.
    std::uint64_t writes = device_.WriteSerial();
    for (CommandList* list : {transfer_.get(), secondary_.get(), primary_.get()}) {
        device_.SubmitCommands(*list);
        if (GraphicsDevice::WritesDrawnResources(*list)) ++writes;
    }
    // What these submissions counted; a write from anywhere else, on any thread, shows at the next comparison.
    if (intoSwapchain) frameWrites_ = writes;
}

// Acts at most once for each submitted swapchain frame. A redraw request is cleared here and not
// in EndFrame, so it survives a frame that is never presented.
void RenderContext::FramePresented() {
    if (!framePresentable_) return;
    framePresentable_ = false;
    redrawRequested_ = false;
    // Leaves shownValid_ false, as EndFrame set it, so the following frame is drawn too.
    if (!frameRecord_.Repeatable()) return;
    // After the swap frameRecord_ holds the previous shown frame, which EndFrame clears before
    // recording again.
    std::swap(shownRecord_, frameRecord_);
    shownWrites_ = frameWrites_;
    shownValid_ = true;
}

void RenderContext::Dispose() {
    if (disposed_) return;
    // Submitted work may still use the objects that Release destroys, so the device has to finish
    // first.
    device_.WaitForIdle();
    Release();
}

void RenderContext::Release() {
    if (disposed_) return;
    // Set before anything is released, so that the destructor's call after Dispose returns at
    // once.
    disposed_ = true;
    if (orthographic_) orthographic_->Dispose();
    if (perspective_) perspective_->Dispose();
    // Sets cached over the icon texture must not outlive it.
    if (icons_.WaitLine && icons_.WaitLine->Texture()) resourceSets_.Forget(*icons_.WaitLine->Texture());
    icons_.Dispose();
    transfer_.reset();
    primary_.reset();
    secondary_.reset();
    pooledListFences_.clear();
    commandListPool_.Dispose();
    if (shaderResources_) shaderResources_->Dispose();
    whiteTexture_.reset();
    // Cleared first, because the next line destroys the object it points to when the context made
    // its own text renderer.
    textRenderer_ = nullptr;
    parts_.Text.reset();
    quadMeshes_.Dispose();
    iconMeshes_.Dispose();
    cubeMeshes_.Dispose();
    textureCache_.reset();
    resourceSets_.Dispose();
    if (swapchainTarget_) swapchainTarget_->Dispose();
    if (captureTarget_) captureTarget_->Dispose();
    offscreenPool_.Dispose();
    if (shaderLibrary_) shaderLibrary_->Dispose();
    // Released after the projections, targets and shader resources that were built with this
    // layout.
    viewProjectionLayout_.reset();
    frameOpen_ = false;
}

CommandList& RenderContext::RentCommandList() { return commandListPool_.Rent(); }

// The pool calls this through the callback given in the constructor. A list without an entry has
// no fence to wait for and passes straight through. The entry is erased after the wait, so one
// submission is waited for only once.
void RenderContext::AwaitPooledSubmission(CommandList& commands) {
    auto it = pooledListFences_.find(&commands);
    if (it == pooledListFences_.end()) return;
    if (!it->second->Signaled()) device_.WaitForFence(*it->second);
    pooledListFences_.erase(it);
}

void RenderContext::SubmitPooledCommands(CommandList& commands, std::shared_ptr<Fence> fence) {
    // A new fence starts unsignalled, so it can only report the submission made below.
    if (!fence) fence = device_.ResourceFactory().CreateFence(false);
    try {
        device_.SubmitCommands(commands, fence.get());
    } catch (...) {
        // A failed submission returns the list without storing the fence. Otherwise the next
        // rental could wait for a signal that never comes.
        commandListPool_.Return(commands);
        throw;
    }
    // Stored before the list goes back, so whoever rents it next finds the fence. The map shares
    // ownership, which keeps the fence alive even if the caller drops its own reference.
    pooledListFences_[&commands] = std::move(fence);
    commandListPool_.Return(commands);
}

} // namespace kv::graphics

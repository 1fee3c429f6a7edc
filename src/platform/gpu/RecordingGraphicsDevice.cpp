/*
 * Implements the GPU device in ordinary memory. A submitted command list runs before the call
 * returns: its clears, updates and copies change real bytes, while its draws are range-checked and
 * recorded but produce no pixels. Calls that are handed a resource check that this device made it
 * and then work on the concrete Rec class behind it. One mutex guards the log, the recorded
 * submissions and the disposal queue. Resources given up for disposal stay in that queue until
 * SwapBuffers or WaitForIdle empties it.
 */
#include "platform/gpu/RecordingGraphicsDevice.h"

#include "common/Errors.h"
#include "common/Overloaded.h"
#include "platform/gpu/CpuMemory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv::platform {

namespace {

// Unnamed resources appear as a question mark, so log lines and error messages keep their shape.
std::string NameOf(const DeviceResource& resource) { return resource.Name().empty() ? "?" : resource.Name(); }

const char* ToText(MapMode mode) {
    switch (mode) {
    case MapMode::Read: return "Read";
    case MapMode::Write: return "Write";
    case MapMode::ReadWrite: return "ReadWrite";
    }
    return "?";
}

// Pairs the texel memory with the map state of its subresources. Three mip levels of a cube map
// with ArrayLayers 1 make 3 * 6 = 18 of them.
class RecTexture final : public Texture {
public:
    RecTexture(const void* owner, const TextureDescription& d, std::uint32_t rowAlignment)
        : Texture(owner, d), Memory(d, rowAlignment), Maps(d.MipLevels * platform::LayerCount(d)) {}
    CpuTextureMemory Memory;
    MapState Maps;
};

// The bytes start as zero and the vector is never resized here, so a pointer handed out by Map
// stays valid while the buffer lives. A buffer counts as a single subresource, index 0.
class RecBuffer final : public DeviceBuffer {
public:
    RecBuffer(const void* owner, const BufferDescription& d) : DeviceBuffer(owner, d), Bytes(d.SizeInBytes), Maps(1) {}
    std::vector<std::byte> Bytes;
    MapState Maps;
};

using RecSampler = PlainResource<Sampler>;
using RecShader = PlainResource<Shader>;
using RecLayout = PlainResource<ResourceLayout>;
using RecSet = PlainResource<ResourceSet>;
using RecPipeline = PlainResource<Pipeline>;
using RecFramebuffer = PlainResource<Framebuffer>;
using RecCommandList = PlainResource<CommandList>;
using RecFence = PlainResource<Fence>;

// Gives each object the owner pointer that CheckOwned compares later. Only textures and buffers
// need classes with storage; the other kinds just carry their description or state.
class RecFactory final : public ResourceFactory {
public:
    RecFactory(const void* owner, std::uint32_t rowAlignment) : ResourceFactory(owner), owner_(owner), rowAlignment_(rowAlignment) {}

protected:
    std::unique_ptr<Texture> CreateTextureCore(const TextureDescription& d) override {
        return std::make_unique<RecTexture>(owner_, d, rowAlignment_);
    }
    std::unique_ptr<DeviceBuffer> CreateBufferCore(const BufferDescription& d) override {
        return std::make_unique<RecBuffer>(owner_, d);
    }
    std::unique_ptr<Sampler> CreateSamplerCore(const SamplerDescription& d) override {
        return std::make_unique<RecSampler>(owner_, d);
    }
    std::unique_ptr<Shader> CreateShaderCore(const ShaderDescription& d) override {
        return std::make_unique<RecShader>(owner_, d);
    }
    std::unique_ptr<ResourceLayout> CreateResourceLayoutCore(const ResourceLayoutDescription& d) override {
        return std::make_unique<RecLayout>(owner_, d);
    }
    std::unique_ptr<ResourceSet> CreateResourceSetCore(const ResourceSetDescription& d) override {
        return std::make_unique<RecSet>(owner_, d);
    }
    std::unique_ptr<Pipeline> CreateGraphicsPipelineCore(const GraphicsPipelineDescription& d) override {
        return std::make_unique<RecPipeline>(owner_, d);
    }
    std::unique_ptr<Framebuffer> CreateFramebufferCore(const FramebufferDescription& d) override {
        return std::make_unique<RecFramebuffer>(owner_, d);
    }
    std::unique_ptr<CommandList> CreateCommandListCore() override { return std::make_unique<RecCommandList>(owner_); }
    std::unique_ptr<Fence> CreateFenceCore(bool signaled) override {
        return std::make_unique<RecFence>(owner_, signaled);
    }

private:
    // Serves as an identity to pass on and is not dereferenced here.
    const void* owner_;
    std::uint32_t rowAlignment_;
};

// One texture serves all frames and Present neither clears nor replaces it, so a frame that draws
// without clearing finds the previous contents. That is why PreserveNextPresent needs no override.
class RecSwapchain final : public Swapchain {
public:
    RecSwapchain(kv::platform::ResourceFactory& factory, std::uint32_t width, std::uint32_t height) {
        // Also marked Sampled, so the picture can be read as a texture as well as drawn to.
        texture_ = factory.CreateTexture(TextureDescription::Texture2D(
            width, height, 1, 1, PixelFormat::B8G8R8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled));
        texture_->SetName("Swapchain");
        framebuffer_ = factory.CreateFramebuffer({{{texture_.get(), 0, 0}}});
        framebuffer_->SetName("Swapchain");
    }
    kv::platform::Framebuffer& Framebuffer() override { return *framebuffer_; }
    bool SyncToVerticalBlank() const override { return vsync_; }
    void SetSyncToVerticalBlank(bool sync) override { vsync_ = sync; }

    void Present() {
        // Taking the request clears it, so one request yields one image. A present without a
        // request leaves the earlier capture in place.
        if (!TakeCaptureRequest()) return;
        // Holds because the device passes in its own RecFactory, whose textures are RecTexture
        // objects.
        auto& t = static_cast<RecTexture&>(*texture_);
        Image image;
        image.Width = t.Width();
        image.Height = t.Height();
        image.Pixels.resize(static_cast<std::size_t>(t.Width()) * t.Height() * 4);
        for (std::uint32_t y = 0; y < t.Height(); ++y)
            for (std::uint32_t x = 0; x < t.Width(); ++x) {
                // Texels are fetched one at a time through At, which spares this loop from knowing
                // the row pitch; the image itself is tightly packed.
                const std::byte* bgra = t.Memory.At(0, x, y, 0);
                std::uint8_t* rgba = &image.Pixels[(static_cast<std::size_t>(y) * t.Width() + x) * 4];
                // Reorders B, G, R, A into R, G, B, A: texel bytes 10, 20, 30, 255 become 30, 20,
                // 10, 255.
                rgba[0] = std::to_integer<std::uint8_t>(bgra[2]);
                rgba[1] = std::to_integer<std::uint8_t>(bgra[1]);
                rgba[2] = std::to_integer<std::uint8_t>(bgra[0]);
                rgba[3] = std::to_integer<std::uint8_t>(bgra[3]);
            }
        StoreCapture(std::move(image));
    }

private:
    // Declared before the framebuffer, which points at it, so that it is destroyed after it.
    std::unique_ptr<Texture> texture_;
    std::unique_ptr<kv::platform::Framebuffer> framebuffer_;
    // Only remembered for the getter; Present does not wait for anything.
    bool vsync_ = false;
};

// Clamps to 0..1 and rounds to the nearest step: 0.2 gives 51, and 0.5 gives 127.5, which lround
// takes up to 128.
std::uint8_t ToUNorm8(float v) {
    if (!(v > 0)) return 0; // also NaN
    // Catches infinity too, so the conversion below sees only values between 0 and 1.
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// The caller provides room for BytesPerPixel(format) bytes. Normalized formats clamp each
// component, the float format stores it unchanged, even outside 0..1, and the single-channel
// format keeps red alone. A value that names no format leaves the texel untouched.
void FillTexel(std::byte* texel, PixelFormat format, RgbaFloat c) {
    switch (format) {
    case PixelFormat::R8G8B8A8UNorm: {
        std::uint8_t v[4] = {ToUNorm8(c.R), ToUNorm8(c.G), ToUNorm8(c.B), ToUNorm8(c.A)};
        std::memcpy(texel, v, 4);
        break;
    }
    case PixelFormat::B8G8R8A8UNorm: {
        // Blue goes first in memory: opaque red is stored as 0, 0, 255, 255.
        std::uint8_t v[4] = {ToUNorm8(c.B), ToUNorm8(c.G), ToUNorm8(c.R), ToUNorm8(c.A)};
        std::memcpy(texel, v, 4);
        break;
    }
    case PixelFormat::R8UNorm: *texel = std::byte{ToUNorm8(c.R)}; break;
    case PixelFormat::R32G32B32A32Float: {
        float v[4] = {c.R, c.G, c.B, c.A};
        std::memcpy(texel, v, 16);
        break;
    }
    }
}

} // namespace

// The address of this object is the owner identity stamped on its resources, so it must not move
// while they exist; the device keeps it on the heap behind a pointer.
struct RecordingGraphicsDevice::Impl {
    explicit Impl(RecordingDeviceOptions options)
        : factory(this, options.RowPitchAlignment), point(factory.CreateSampler(SamplerDescription::Point())),
          linear(factory.CreateSampler(SamplerDescription::Linear())) {
        point->SetName("Point sampler");
        linear->SetName("Linear sampler");
        // A zero in either dimension means no swapchain, and MainSwapchain then returns null.
        if (options.SwapchainWidth && options.SwapchainHeight)
            swapchain = std::make_unique<RecSwapchain>(factory, options.SwapchainWidth, options.SwapchainHeight);
    }

    // Must come before the static casts to Rec classes, which are valid only for objects made by
    // this device's factory.
    void CheckOwned(const DeviceResource& resource, const char* parameter) const {
        if (resource.Owner() != this) throw ArgumentException("The resource belongs to another device.", parameter);
    }

    static void CheckUnmapped(const Texture& texture, std::uint32_t mip, std::uint32_t firstLayer, std::uint32_t layers) {
        // Map refuses textures without the staging flag, so these cannot be mapped and need no
        // check.
        if (!HasFlag(texture.Usage(), TextureUsage::Staging)) return;
        const auto& t = static_cast<const RecTexture&>(texture);
        // Looks only at the layers the copy touches: firstLayer 2 with 3 layers tests 2, 3 and 4.
        // Another mip level or layer of the same texture may stay mapped.
        for (std::uint32_t layer = firstLayer; layer < firstLayer + layers; ++layer)
            if (t.Maps.IsMapped(t.CalculateSubresource(mip, layer)))
                throw InvalidOperationException("A copy uses the staging texture '" + NameOf(t) + "' while it is mapped.");
    }
    static void CheckUnmapped(const DeviceBuffer& buffer) {
        // Needs no usage test, because a buffer that is not staging can never have been mapped.
        if (static_cast<const RecBuffer&>(buffer).Maps.IsMapped(0))
            throw InvalidOperationException("A copy uses the staging buffer '" + NameOf(buffer) + "' while it is mapped.");
    }

    // Checks a draw's element ranges against the buffers it reads.
    static void CheckDrawRanges(const RecordedDraw& draw) {
        // Runs before the draw is recorded, so a draw that fails here throws out of the submission
        // and does not appear in its Draws.
        const auto& layouts = draw.PipelineState->VertexLayouts();
        // Counts how many vertices or instances a slot can feed. A 100-byte buffer bound at offset
        // 20 with stride 16 has 80 / 16 = 5 records: 5 vertices, or 10 instances at a step rate of
        // 2.
        auto vertexCapacity = [&](std::size_t slot, bool perInstance) -> std::uint64_t {
            const VertexLayoutDescription& layout = layouts[slot];
            const SetVertexBufferCommand& binding = draw.VertexBuffers[slot];
            std::uint64_t bytes = binding.Buffer->SizeInBytes() - binding.Offset;
            // Integer division drops a partial record at the end: 90 bytes at stride 16 still make
            // 5.
            std::uint64_t records = bytes / layout.Stride;
            return perInstance ? records * layout.InstanceStepRate : records;
        };
        std::uint64_t instanceCount = draw.Indexed ? draw.IndexedDraw.InstanceCount : draw.Plain.InstanceCount;
        std::uint64_t instanceStart = draw.Indexed ? draw.IndexedDraw.InstanceStart : draw.Plain.InstanceStart;
        std::uint64_t lowVertex = 0, highVertex = 0; // [low, high)
        bool anyVertex = true;
        if (draw.Indexed) {
            const auto& ib = *draw.IndexBuffer;
            const auto& bytes = static_cast<const RecBuffer&>(*ib.Buffer).Bytes;
            std::uint32_t size = ib.Format == IndexFormat::UInt16 ? 2 : 4;
            // Widened to 64 bits before multiplying so large starts and counts do not wrap. With
            // 16-bit indices, binding offset 8, start 6 and count 3, the draw reads bytes 20 up to
            // 26.
            std::uint64_t first = ib.Offset + std::uint64_t{draw.IndexedDraw.IndexStart} * size;
            std::uint64_t end = first + std::uint64_t{draw.IndexedDraw.IndexCount} * size;
            if (end > bytes.size())
                throw InvalidOperationException("An indexed draw reads past the end of its index buffer.");
            // With no indices the loop below does not run and low and high keep their starting
            // extremes, which must not be used as vertex numbers.
            anyVertex = draw.IndexedDraw.IndexCount != 0;
            std::int64_t low = INT64_MAX, high = INT64_MIN;
            // Reads the index bytes as they are at this point of the list, so updates and copies
            // earlier in the list count and later ones do not.
            for (std::uint64_t at = first; at < end; at += size) {
                std::uint32_t index = 0;
                if (size == 2) {
                    std::uint16_t v;
                    // Copied out instead of read through a cast pointer, since the offset need not
                    // be aligned for the index type.
                    std::memcpy(&v, &bytes[at], 2);
                    index = v;
                } else {
                    std::memcpy(&index, &bytes[at], 4);
                }
                // Signed 64-bit, because the vertex offset may be negative: index 2 with offset -3
                // gives -1, which is refused below.
                std::int64_t vertex = std::int64_t{index} + draw.IndexedDraw.VertexOffset;
                low = std::min(low, vertex);
                high = std::max(high, vertex);
            }
            if (anyVertex) {
                if (low < 0) throw InvalidOperationException("An indexed draw reads a vertex before its vertex buffer.");
                lowVertex = static_cast<std::uint64_t>(low);
                // One past the highest vertex, so it is also the number of records needed: vertex
                // 9 needs 10.
                highVertex = static_cast<std::uint64_t>(high) + 1;
            }
        } else {
            lowVertex = draw.Plain.VertexStart;
            highVertex = lowVertex + draw.Plain.VertexCount;
            anyVertex = draw.Plain.VertexCount != 0;
        }
        for (std::size_t slot = 0; slot < layouts.size(); ++slot) {
            bool perInstance = layouts[slot].InstanceStepRate != 0;
            // Per-instance slots are bounded by the last instance and per-vertex slots by the
            // highest vertex. A draw without vertices asks nothing of the per-vertex slots.
            std::uint64_t needed = perInstance ? instanceStart + instanceCount : (anyVertex ? highVertex : 0);
            if (needed > vertexCapacity(slot, perInstance))
                throw InvalidOperationException("A draw reads past the end of vertex buffer " + std::to_string(slot) +
                                                ".");
        }
        (void)lowVertex;
    }

    void Execute(const CommandList& list, RecordedSubmission& submission) {
        // Starts empty for each list, so nothing set by an earlier list carries over. Set commands
        // change it in list order, and each draw takes a copy.
        RecordedDraw state;
        for (const GpuCommand& command : list.Commands()) {
            std::visit(
                Overloaded{
                    [&](const SetFramebufferCommand& c) {
                        state.Target = c.Target;
                        // A new target drops the scissor rectangle, so a draw after it has one
                        // only if the list sets it again.
                        state.Scissor.reset();
                    },
                    [&](const ClearColorTargetCommand& c) {
                        // Relies on a framebuffer having been set earlier in the list. The
                        // attachment decides which mip level and layer is cleared; the others keep
                        // their texels.
                        const FramebufferAttachmentDescription& a = state.Target->ColorTargets()[c.Index];
                        auto& t = static_cast<RecTexture&>(*a.Target);
                        std::uint32_t sub = t.CalculateSubresource(a.MipLevel, a.ArrayLayer);
                        std::uint32_t bpp = BytesPerPixel(t.Format());
                        // Covers the whole mip level; the scissor rectangle is not consulted.
                        for (std::uint32_t y = 0; y < t.MipHeight(a.MipLevel); ++y)
                            for (std::uint32_t x = 0; x < t.MipWidth(a.MipLevel); ++x)
                                FillTexel(t.Memory.At(sub, x, y, 0), t.Format(), c.Color);
                        (void)bpp;
                    },
                    [&](const SetPipelineCommand& c) { state.PipelineState = c.Target; },
                    [&](const SetScissorRectCommand& c) { state.Scissor = c; },
                    [&](const SetVertexBufferCommand& c) { state.VertexBuffers[c.Slot] = c; },
                    [&](const SetIndexBufferCommand& c) { state.IndexBuffer = c; },
                    [&](const SetGraphicsResourceSetCommand& c) { state.ResourceSets[c.Slot] = c.Set; },
                    [&](const DrawCommand& c) {
                        // Works on a copy, so the draw's own fields do not leak into the state
                        // used by later draws. Indexed tells a reader whether Plain or IndexedDraw
                        // holds the arguments.
                        RecordedDraw draw = state;
                        draw.Indexed = false;
                        draw.Plain = c;
                        CheckDrawRanges(draw);
                        submission.Draws.push_back(draw);
                    },
                    [&](const DrawIndexedCommand& c) {
                        RecordedDraw draw = state;
                        draw.Indexed = true;
                        draw.IndexedDraw = c;
                        CheckDrawRanges(draw);
                        submission.Draws.push_back(draw);
                    },
                    [&](const UpdateBufferCommand& c) {
                        auto& b = static_cast<RecBuffer&>(*c.Buffer);
                        if (HasFlag(b.Usage(), BufferUsage::Staging)) CheckUnmapped(b);
                        // Happens at its place in the list, so draws before it are checked against
                        // the old contents and draws after it against the new.
                        std::memcpy(b.Bytes.data() + c.Offset, c.Data.data(), c.Data.size());
                    },
                    [&](const CopyBufferCommand& c) {
                        auto& s = static_cast<RecBuffer&>(*c.Source);
                        auto& d = static_cast<RecBuffer&>(*c.Destination);
                        // Both ends are checked before any byte moves, so a refused copy leaves
                        // the destination as it was.
                        CheckUnmapped(s);
                        CheckUnmapped(d);
                        std::memcpy(d.Bytes.data() + c.DestinationOffset, s.Bytes.data() + c.SourceOffset,
                                    c.SizeInBytes);
                    },
                    [&](const CopyTextureCommand& c) {
                        // Source and destination have their own mip level and first layer but
                        // share the layer count.
                        CheckUnmapped(*c.Source, c.SourceMipLevel, c.SourceBaseArrayLayer, c.LayerCount);
                        CheckUnmapped(*c.Destination, c.DestinationMipLevel, c.DestinationBaseArrayLayer,
                                      c.LayerCount);
                        auto& s = static_cast<RecTexture&>(*c.Source);
                        auto& d = static_cast<RecTexture&>(*c.Destination);
                        CpuTextureMemory::Copy(s.Memory, s, d.Memory, d, c);
                    },
                },
                command);
        }
    }

    void DisposePending() {
        // The queue is swapped out first, so it is already empty while the destructors run. Both
        // callers hold the mutex, so those destructors run under it.
        std::vector<std::unique_ptr<DeviceResource>> pending;
        pending.swap(disposals);
        pending.clear();
    }

    // Declared first because the samplers and the swapchain are created through it during
    // construction; it is also destroyed last.
    RecFactory factory;
    std::unique_ptr<Sampler> point, linear;
    std::unique_ptr<RecSwapchain> swapchain;
    mutable std::mutex mutex;
    std::vector<std::string> log;
    std::vector<RecordedSubmission> submissions;
    std::vector<std::unique_ptr<DeviceResource>> disposals;
};

RecordingGraphicsDevice::RecordingGraphicsDevice(RecordingDeviceOptions options)
    : options_(options), impl_(std::make_unique<Impl>(options)) {}

// Defined here because destroying the pointer to Impl needs the complete type.
RecordingGraphicsDevice::~RecordingGraphicsDevice() = default;

kv::platform::ResourceFactory& RecordingGraphicsDevice::ResourceFactory() { return impl_->factory; }
Swapchain* RecordingGraphicsDevice::MainSwapchain() { return impl_->swapchain.get(); }
Sampler& RecordingGraphicsDevice::PointSampler() { return *impl_->point; }
Sampler& RecordingGraphicsDevice::LinearSampler() { return *impl_->linear; }

void RecordingGraphicsDevice::SubmitCommands(CommandList& commands, Fence* fence) {
    impl_->CheckOwned(commands, "commands");
    if (fence) impl_->CheckOwned(*fence, "fence");
    if (commands.IsRecording()) throw InvalidOperationException("The command list must be ended before it is submitted.");
    // Counted before the list runs, so a list that throws halfway, after some of its writes, has
    // still been counted.
    NoteSubmission(commands);
    std::lock_guard lock(impl_->mutex);
    RecordedSubmission submission;
    submission.ListName = commands.Name();
    submission.Commands = commands.Commands();
    // If a command throws, the writes of the commands before it remain, but the submission is
    // neither logged nor stored and the fence stays as it was.
    impl_->Execute(commands, submission);
    impl_->log.push_back(fmt::format("SubmitCommands({})", NameOf(commands)));
    // Indented under the submission's own line, one entry per command in list order.
    for (const GpuCommand& command : commands.Commands()) impl_->log.push_back("  " + Describe(command));
    impl_->submissions.push_back(std::move(submission));
    // Comes last, when the work is done and recorded.
    if (fence) fence->Signal();
}

// Returns at once whatever the timeout, since SubmitCommands has finished the work and signalled
// the fence before returning. A fence that was never submitted or signalled gives false.
bool RecordingGraphicsDevice::WaitForFence(Fence& fence, std::uint64_t) {
    impl_->CheckOwned(fence, "fence");
    return fence.Signaled();
}

void RecordingGraphicsDevice::SwapBuffers(Swapchain& swapchain) {
    // Compared by address; on a device without a swapchain this refuses whatever is passed.
    if (&swapchain != impl_->swapchain.get()) throw ArgumentException("The swapchain belongs to another device.", "swapchain");
    std::lock_guard lock(impl_->mutex);
    // The capture is taken before pending resources are destroyed.
    impl_->swapchain->Present();
    impl_->log.push_back("SwapBuffers");
    impl_->DisposePending();
}

// No work is ever outstanding here, so the visible effects are the log entry and the emptied
// disposal queue.
void RecordingGraphicsDevice::WaitForIdle() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.push_back("WaitForIdle");
    impl_->DisposePending();
}

void RecordingGraphicsDevice::UpdateBuffer(DeviceBuffer& buffer, std::uint32_t offset, std::span<const std::byte> data) {
    impl_->CheckOwned(buffer, "buffer");
    // Subtracts instead of adding offset and size, which could wrap. For a 100-byte buffer, offset
    // 60 accepts 40 bytes and refuses 41; offset 100 accepts only empty data.
    if (offset > buffer.SizeInBytes() || data.size() > buffer.SizeInBytes() - offset)
        throw ArgumentOutOfRangeException("offset");
    // Placed after the argument checks, so a call with a bad range does not move the write count.
    NoteWrite();
    std::lock_guard lock(impl_->mutex);
    auto& b = static_cast<RecBuffer&>(buffer);
    if (HasFlag(b.Usage(), BufferUsage::Staging)) impl_->CheckUnmapped(b);
    std::memcpy(b.Bytes.data() + offset, data.data(), data.size());
    impl_->log.push_back(fmt::format("UpdateBuffer({}, {}, {})", NameOf(buffer), offset, data.size()));
}

MappedResource RecordingGraphicsDevice::Map(DeviceResource& resource, MapMode mode, std::uint32_t subresource) {
    impl_->CheckOwned(resource, "resource");
    MappedResource mapped;
    mapped.Mode = mode;
    // The parameter is the common base class, so the concrete kind is found at run time; other
    // kinds of resource end in the exception below.
    if (auto* texture = dynamic_cast<RecTexture*>(&resource)) {
        if (!HasFlag(texture->Usage(), TextureUsage::Staging))
            throw InvalidOperationException("Only staging textures can be mapped.");
        if (subresource >= texture->SubresourceCount()) throw ArgumentOutOfRangeException("subresource");
        // Marked as mapped only after the usage and range checks, so a refused call leaves the
        // state unchanged.
        texture->Maps.Map(subresource);
        const SubresourceLayout& layout = texture->Memory.Layout(subresource);
        // Points straight into the texture's memory, so writes take effect without a copy. The
        // mode is reported and logged but does not restrict access.
        mapped.Data = texture->Memory.Data() + layout.Offset;
        mapped.SizeInBytes = layout.SizeInBytes;
        mapped.RowPitch = layout.RowPitch;
        mapped.DepthPitch = layout.DepthPitch;
    } else if (auto* buffer = dynamic_cast<RecBuffer*>(&resource)) {
        if (!HasFlag(buffer->Usage(), BufferUsage::Staging))
            throw InvalidOperationException("Only staging buffers can be mapped.");
        if (subresource != 0) throw ArgumentOutOfRangeException("subresource");
        buffer->Maps.Map(0);
        mapped.Data = buffer->Bytes.data();
        mapped.SizeInBytes = buffer->Bytes.size();
        // A buffer is treated as one row and one slice, so both pitches are its whole size.
        mapped.RowPitch = mapped.DepthPitch = buffer->SizeInBytes();
    } else {
        throw ArgumentException("Only textures and buffers can be mapped.", "resource");
    }
    std::lock_guard lock(impl_->mutex);
    impl_->log.push_back(fmt::format("Map({}, {}, {})", NameOf(resource), ToText(mode), subresource));
    return mapped;
}

void RecordingGraphicsDevice::Unmap(DeviceResource& resource, std::uint32_t subresource) {
    impl_->CheckOwned(resource, "resource");
    if (auto* texture = dynamic_cast<RecTexture*>(&resource)) {
        if (subresource >= texture->SubresourceCount()) throw ArgumentOutOfRangeException("subresource");
        // Nothing needs copying back, since Map gave out the live memory; this ends the mapping so
        // that submitted copies may use the subresource again.
        texture->Maps.Unmap(subresource);
    } else if (auto* buffer = dynamic_cast<RecBuffer*>(&resource)) {
        if (subresource != 0) throw ArgumentOutOfRangeException("subresource");
        buffer->Maps.Unmap(0);
    } else {
        throw ArgumentException("Only textures and buffers can be mapped.", "resource");
    }
    std::lock_guard lock(impl_->mutex);
    impl_->log.push_back(fmt::format("Unmap({}, {})", NameOf(resource), subresource));
}

// Takes ownership on entry: if the owner check throws, the resource is destroyed with the
// parameter instead of being queued.
void RecordingGraphicsDevice::DisposeWhenIdle(std::unique_ptr<DeviceResource> resource) {
    if (!resource) throw ArgumentNullException("resource");
    impl_->CheckOwned(*resource, "resource");
    std::lock_guard lock(impl_->mutex);
    // Logged before the move below, which leaves the pointer null.
    impl_->log.push_back(fmt::format("DisposeWhenIdle({})", NameOf(*resource)));
    impl_->disposals.push_back(std::move(resource));
}

// Returns a copy made under the lock, so the caller can read it while other threads go on logging.
std::vector<std::string> RecordingGraphicsDevice::Log() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void RecordingGraphicsDevice::ClearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
    // The recorded submissions go with the log; queued disposals and a captured frame are left
    // alone.
    impl_->submissions.clear();
}

std::vector<RecordedSubmission> RecordingGraphicsDevice::Submissions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->submissions;
}

// Counts resources still alive in the queue; it drops to 0 after SwapBuffers or WaitForIdle.
std::size_t RecordingGraphicsDevice::PendingDisposals() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->disposals.size();
}

// Needs neither staging usage nor a Map call. The span views the live memory, so later clears and
// copies show through it, and it must not outlive the texture.
std::span<const std::byte> RecordingGraphicsDevice::Contents(const Texture& texture, std::uint32_t subresource) const {
    impl_->CheckOwned(texture, "texture");
    const auto& t = static_cast<const RecTexture&>(texture);
    const SubresourceLayout& layout = t.Memory.Layout(subresource);
    return {t.Memory.Data() + layout.Offset, layout.SizeInBytes};
}

// Needed to find rows in the bytes that Contents returns: row y starts y * RowPitch bytes in.
std::uint32_t RecordingGraphicsDevice::RowPitch(const Texture& texture, std::uint32_t subresource) const {
    impl_->CheckOwned(texture, "texture");
    return static_cast<const RecTexture&>(texture).Memory.Layout(subresource).RowPitch;
}

// The whole buffer as a live view, valid only while the buffer exists.
std::span<const std::byte> RecordingGraphicsDevice::Contents(const DeviceBuffer& buffer) const {
    impl_->CheckOwned(buffer, "buffer");
    return static_cast<const RecBuffer&>(buffer).Bytes;
}

} // namespace kv::platform

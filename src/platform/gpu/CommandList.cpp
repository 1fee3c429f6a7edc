/*
 * Checks GPU calls, stores them as command values and can describe those values as text. Begin
 * clears the commands and the remembered bindings, the Set calls note what is bound while they
 * append, and draws are tested against those notes. A failed check throws before its command is
 * pushed. Commands point at their resources without owning them, but they own the bytes of a
 * buffer update, which CommandBytes keeps inline or on the heap.
 */
#include "platform/gpu/CommandList.h"

#include "common/Errors.h"
#include "common/Overloaded.h"

#include <fmt/format.h>

#include <cstring>

namespace kv::platform {

namespace {

std::string NameOf(const DeviceResource* resource) {
    if (!resource) return "null";
    return resource->Name().empty() ? "?" : resource->Name();
}

// True when [offset, offset + size) lies inside [0, limit).
bool InRange(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) { return offset <= limit && size <= limit - offset; }

} // namespace

// Copies the span, so the caller may reuse its memory at once. Up to 52 bytes go into inline_;
// with 53, a heap block is made and inline_ holds its address instead.
CommandBytes::CommandBytes(std::span<const std::byte> bytes) {
    // size_ has 32 bits, so the cast below would turn a span of 4294967296 bytes into size 0.
    if (bytes.size() > UINT32_MAX) throw ArgumentOutOfRangeException("bytes");
    size_ = static_cast<std::uint32_t>(bytes.size());
    std::byte* target = inline_;
    if (!IsInline()) {
        target = new std::byte[bytes.size()];
        // Stored with memcpy because inline_ is a byte array that need not be aligned for a
        // pointer; Heap reads it back the same way.
        std::memcpy(inline_, &target, sizeof target);
    }
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
}

// Takes over the bytes without allocating. Being noexcept, it lets the command vector move its
// elements instead of copying them when it grows.
CommandBytes::CommandBytes(CommandBytes&& other) noexcept : size_(other.size_) {
    std::memcpy(inline_, other.inline_, IsInline() ? size_ : sizeof(std::byte*));
    other.size_ = 0; // the heap block, if any, is this one's now
}

CommandBytes& CommandBytes::operator=(const CommandBytes& other) {
    // The copy is made first and then moved in, so if its allocation throws, this object still has
    // its old bytes.
    if (this != &other) *this = CommandBytes(other);
    return *this;
}

CommandBytes& CommandBytes::operator=(CommandBytes&& other) noexcept {
    if (this == &other) return *this;
    // Must run before size_ changes, because Release decides by size_ whether inline_ holds a
    // pointer to free.
    Release();
    size_ = other.size_;
    std::memcpy(inline_, other.inline_, IsInline() ? size_ : sizeof(std::byte*));
    // Size 0 makes the source count as inline, so its destructor leaves the block that now belongs
    // here alone.
    other.size_ = 0;
    return *this;
}

// Valid just while size_ is above the inline capacity; otherwise inline_ holds data and not an
// address.
std::byte* CommandBytes::Heap() const {
    std::byte* heap = nullptr;
    std::memcpy(&heap, inline_, sizeof heap);
    return heap;
}

void CommandBytes::Release() noexcept {
    if (!IsInline()) delete[] Heap();
    size_ = 0;
}

// Compares content: sizes first, then bytes. Two empty values are equal without a look at inline_,
// which has no set content then.
bool operator==(const CommandBytes& a, const CommandBytes& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
}

// The variant's active type picks the lambda, so a new command type does not compile until it gets
// one here.
std::string Describe(const GpuCommand& command) {
    return std::visit(
        Overloaded{
            [](const SetFramebufferCommand& c) { return fmt::format("SetFramebuffer({})", NameOf(c.Target)); },
            [](const ClearColorTargetCommand& c) {
                return fmt::format("ClearColorTarget({}, {}, {}, {}, {})", c.Index, c.Color.R, c.Color.G, c.Color.B,
                                   c.Color.A);
            },
            [](const SetPipelineCommand& c) { return fmt::format("SetPipeline({})", NameOf(c.Target)); },
            [](const SetScissorRectCommand& c) {
                return fmt::format("SetScissorRect({}, {}, {}, {}, {})", c.Index, c.X, c.Y, c.Width, c.Height);
            },
            [](const SetVertexBufferCommand& c) {
                return fmt::format("SetVertexBuffer({}, {}, {})", c.Slot, NameOf(c.Buffer), c.Offset);
            },
            [](const SetIndexBufferCommand& c) {
                return fmt::format("SetIndexBuffer({}, {}, {})", NameOf(c.Buffer),
                                   c.Format == IndexFormat::UInt16 ? "UInt16" : "UInt32", c.Offset);
            },
            [](const SetGraphicsResourceSetCommand& c) {
                return fmt::format("SetGraphicsResourceSet({}, {})", c.Slot, NameOf(c.Set));
            },
            [](const DrawCommand& c) {
                return fmt::format("Draw({}, {}, {}, {})", c.VertexCount, c.InstanceCount, c.VertexStart,
                                   c.InstanceStart);
            },
            [](const DrawIndexedCommand& c) {
                return fmt::format("DrawIndexed({}, {}, {}, {}, {})", c.IndexCount, c.InstanceCount, c.IndexStart,
                                   c.VertexOffset, c.InstanceStart);
            },
            [](const UpdateBufferCommand& c) {
                // Prints the size of the data, not the bytes: 64 bytes for offset 16 of an unnamed
                // buffer read "UpdateBuffer(?, 16, 64)".
                return fmt::format("UpdateBuffer({}, {}, {})", NameOf(c.Buffer), c.Offset, c.Data.size());
            },
            [](const CopyBufferCommand& c) {
                return fmt::format("CopyBuffer({}, {}, {}, {}, {})", NameOf(c.Source), c.SourceOffset,
                                   NameOf(c.Destination), c.DestinationOffset, c.SizeInBytes);
            },
            [](const CopyTextureCommand& c) {
                return fmt::format("CopyTexture({} [{},{},{} mip {} layer {}], {} [{},{},{} mip {} layer {}], {}x{}x{}, {} layers)",
                                   NameOf(c.Source), c.SourceX, c.SourceY, c.SourceZ, c.SourceMipLevel,
                                   c.SourceBaseArrayLayer, NameOf(c.Destination), c.DestinationX, c.DestinationY,
                                   c.DestinationZ, c.DestinationMipLevel, c.DestinationBaseArrayLayer, c.Width,
                                   c.Height, c.Depth, c.LayerCount);
            },
        },
        command);
}

// Also restarts a list that is still recording. The bindings are forgotten too, so the new
// recording has to set framebuffer, pipeline, buffers and sets again before it draws.
void CommandList::Begin() {
    commands_.clear();
    recording_ = true;
    framebuffer_ = nullptr;
    pipeline_ = nullptr;
    indexBuffer_ = nullptr;
    vertexBuffers_.fill(nullptr);
    resourceSets_.fill(nullptr);
}

// Closes the list but keeps its commands for submission; ending twice, or without Begin, throws.
void CommandList::End() {
    CheckRecording();
    recording_ = false;
}

void CommandList::CheckRecording() const {
    if (!recording_) throw InvalidOperationException("The command list is not recording; call Begin first.");
}

void CommandList::CheckOwned(const DeviceResource& resource, const char* parameter) const {
    if (resource.Owner() != Owner()) throw ArgumentException("The resource belongs to another device.", parameter);
}

void CommandList::SetFramebuffer(Framebuffer& framebuffer) {
    CheckRecording();
    CheckOwned(framebuffer, "framebuffer");
    // Kept for the checks in ClearColorTarget and CheckDrawState. The command has its own pointer,
    // so a later call does not change it.
    framebuffer_ = &framebuffer;
    commands_.push_back(SetFramebufferCommand{&framebuffer});
}

void CommandList::ClearColorTarget(std::uint32_t index, RgbaFloat color) {
    CheckRecording();
    if (!framebuffer_) throw InvalidOperationException("A framebuffer must be set before clearing a color target.");
    if (index >= framebuffer_->ColorTargets().size()) throw ArgumentOutOfRangeException("index");
    commands_.push_back(ClearColorTargetCommand{index, color});
}

void CommandList::SetPipeline(Pipeline& pipeline) {
    CheckRecording();
    CheckOwned(pipeline, "pipeline");
    // Whether the pipeline fits the framebuffer and the bound sets is left to CheckDrawState, so
    // they may be set in either order.
    pipeline_ = &pipeline;
    commands_.push_back(SetPipelineCommand{&pipeline});
}

void CommandList::SetScissorRect(std::uint32_t index, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                 std::uint32_t height) {
    CheckRecording();
    if (index != 0) throw ArgumentOutOfRangeException("index");
    commands_.push_back(SetScissorRectCommand{index, x, y, width, height});
}

void CommandList::SetVertexBuffer(std::uint32_t slot, DeviceBuffer& buffer, std::uint32_t offset) {
    CheckRecording();
    CheckOwned(buffer, "buffer");
    if (slot >= MaxVertexBuffers) throw ArgumentOutOfRangeException("slot");
    if (!HasFlag(buffer.Usage(), BufferUsage::VertexBuffer))
        throw ArgumentException("The buffer was not created with vertex buffer usage.", "buffer");
    // An offset equal to the size is refused as well, since no byte would be left: for 256 bytes,
    // 255 is the last offset accepted.
    if (offset >= buffer.SizeInBytes()) throw ArgumentOutOfRangeException("offset");
    vertexBuffers_[slot] = &buffer;
    commands_.push_back(SetVertexBufferCommand{slot, &buffer, offset});
}

void CommandList::SetIndexBuffer(DeviceBuffer& buffer, IndexFormat format, std::uint32_t offset) {
    CheckRecording();
    CheckOwned(buffer, "buffer");
    if (!HasFlag(buffer.Usage(), BufferUsage::IndexBuffer))
        throw ArgumentException("The buffer was not created with index buffer usage.", "buffer");
    // The offset must fall on a whole index: 6 is fine for 16-bit indices but not for 32-bit ones,
    // as 6 % 4 is 2.
    std::uint32_t indexSize = format == IndexFormat::UInt16 ? 2 : 4;
    if (offset >= buffer.SizeInBytes() || offset % indexSize != 0) throw ArgumentOutOfRangeException("offset");
    indexBuffer_ = &buffer;
    commands_.push_back(SetIndexBufferCommand{&buffer, format, offset});
}

void CommandList::SetGraphicsResourceSet(std::uint32_t slot, ResourceSet& set) {
    CheckRecording();
    CheckOwned(set, "set");
    if (slot >= MaxResourceSets) throw ArgumentOutOfRangeException("slot");
    // The layout is not compared here, because the pipeline may still change before the draw.
    resourceSets_[slot] = &set;
    commands_.push_back(SetGraphicsResourceSetCommand{slot, &set});
}

// Shared by Draw and DrawIndexed. It tests the bindings remembered since Begin, which mirror the
// state the commands will set up when they run, so an incomplete draw fails while recording.
void CommandList::CheckDrawState(bool indexed, std::uint32_t instanceCount) const {
    CheckRecording();
    if (!framebuffer_) throw InvalidOperationException("A framebuffer must be set before drawing.");
    if (!pipeline_) throw InvalidOperationException("A pipeline must be set before drawing.");
    // Formats may differ (a pipeline built for the swapchain also draws into offscreen targets); the number of
    // colour targets may not.
    if (pipeline_->Description().Outputs.ColorAttachments.size() != framebuffer_->Outputs().ColorAttachments.size())
        throw InvalidOperationException("The pipeline was built for another number of colour targets than the framebuffer has.");
    const auto& layouts = pipeline_->ResourceLayouts();
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        // Layouts are compared by address, so a set made from another layout object is refused
        // even if the elements are equal. Sets in slots past the pipeline's layouts are ignored.
        if (!resourceSets_[i] || &resourceSets_[i]->Layout() != layouts[i])
            throw InvalidOperationException("Resource set " + std::to_string(i) +
                                            " is missing or does not match the pipeline's layout.");
    }
    for (std::size_t i = 0; i < pipeline_->VertexLayouts().size(); ++i)
        if (!vertexBuffers_[i])
            throw InvalidOperationException("Vertex buffer " + std::to_string(i) + " must be set before drawing.");
    if (indexed && !indexBuffer_) throw InvalidOperationException("An index buffer must be set before an indexed draw.");
    if (instanceCount == 0) throw ArgumentOutOfRangeException("instanceCount");
}

void CommandList::Draw(std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t vertexStart,
                       std::uint32_t instanceStart) {
    CheckDrawState(false, instanceCount);
    commands_.push_back(DrawCommand{vertexCount, instanceCount, vertexStart, instanceStart});
}

void CommandList::DrawIndexed(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t indexStart,
                              std::int32_t vertexOffset, std::uint32_t instanceStart) {
    CheckDrawState(true, instanceCount);
    commands_.push_back(DrawIndexedCommand{indexCount, instanceCount, indexStart, vertexOffset, instanceStart});
}

// The data is copied into the command, so the span need not outlive the call.
void CommandList::UpdateBuffer(DeviceBuffer& buffer, std::uint32_t offset, std::span<const std::byte> data) {
    CheckRecording();
    CheckOwned(buffer, "buffer");
    // InRange subtracts instead of adding, so large values cannot wrap: 100 bytes at offset 200 of
    // a 256-byte buffer fail, as 100 > 56.
    if (!InRange(offset, data.size(), buffer.SizeInBytes())) throw ArgumentOutOfRangeException("offset");
    commands_.push_back(UpdateBufferCommand{&buffer, offset, CommandBytes(data)});
}

void CommandList::CopyBuffer(DeviceBuffer& source, std::uint32_t sourceOffset, DeviceBuffer& destination,
                             std::uint32_t destinationOffset, std::uint32_t sizeInBytes) {
    CheckRecording();
    CheckOwned(source, "source");
    CheckOwned(destination, "destination");
    if (!InRange(sourceOffset, sizeInBytes, source.SizeInBytes())) throw ArgumentOutOfRangeException("sourceOffset");
    if (!InRange(destinationOffset, sizeInBytes, destination.SizeInBytes()))
        throw ArgumentOutOfRangeException("destinationOffset");
    if (&source == &destination) throw ArgumentException("A buffer cannot be copied into itself.", "destination");
    commands_.push_back(CopyBufferCommand{&source, sourceOffset, &destination, destinationOffset, sizeInBytes});
}

// Becomes one command per mip level with the full layer range: three mips of a 64x64 texture give
// boxes of 64x64, 32x32 and 16x16. Recording state, ownership and format are checked by the other
// overload.
void CommandList::CopyTexture(Texture& source, Texture& destination) {
    if (source.Width() != destination.Width() || source.Height() != destination.Height() ||
        source.Depth() != destination.Depth() || source.MipLevels() != destination.MipLevels() ||
        source.LayerCount() != destination.LayerCount())
        throw ArgumentException("Both textures of a whole copy must have the same size, mip levels and layers.",
                                "destination");
    for (std::uint32_t mip = 0; mip < source.MipLevels(); ++mip)
        CopyTexture(CopyTextureCommand{&source, 0, 0, 0, mip, 0, &destination, 0, 0, 0, mip, 0, source.MipWidth(mip),
                                       source.MipHeight(mip), source.MipDepth(mip), source.LayerCount()});
}

// The null checks come first because the later ones read through the pointers.
void CommandList::CopyTexture(const CopyTextureCommand& copy) {
    CheckRecording();
    if (!copy.Source) throw ArgumentNullException("source");
    if (!copy.Destination) throw ArgumentNullException("destination");
    CheckOwned(*copy.Source, "source");
    CheckOwned(*copy.Destination, "destination");
    const Texture& s = *copy.Source;
    const Texture& d = *copy.Destination;
    if (s.Format() != d.Format()) throw ArgumentException("Both textures of a copy must have the same format.", "destination");
    if (copy.Source == copy.Destination) throw ArgumentException("A texture cannot be copied into itself.", "destination");
    // The mip levels are tested before the box, which is measured against the size of the chosen
    // mip.
    if (copy.SourceMipLevel >= s.MipLevels()) throw ArgumentOutOfRangeException("sourceMipLevel");
    if (copy.DestinationMipLevel >= d.MipLevels()) throw ArgumentOutOfRangeException("destinationMipLevel");
    // An empty copy is refused rather than recorded as a command that does nothing.
    if (copy.Width == 0 || copy.Height == 0 || copy.Depth == 0 || copy.LayerCount == 0)
        throw ArgumentOutOfRangeException("width");
    // The limit is the size of the mip: in mip 1 of a 256-wide texture it is 128, so x 100 with
    // width 28 fits and width 29 throws.
    if (!InRange(copy.SourceX, copy.Width, s.MipWidth(copy.SourceMipLevel)) ||
        !InRange(copy.SourceY, copy.Height, s.MipHeight(copy.SourceMipLevel)) ||
        !InRange(copy.SourceZ, copy.Depth, s.MipDepth(copy.SourceMipLevel)) ||
        !InRange(copy.SourceBaseArrayLayer, copy.LayerCount, s.LayerCount()))
        throw ArgumentOutOfRangeException("source", "The copied region lies outside the source texture.");
    if (!InRange(copy.DestinationX, copy.Width, d.MipWidth(copy.DestinationMipLevel)) ||
        !InRange(copy.DestinationY, copy.Height, d.MipHeight(copy.DestinationMipLevel)) ||
        !InRange(copy.DestinationZ, copy.Depth, d.MipDepth(copy.DestinationMipLevel)) ||
        !InRange(copy.DestinationBaseArrayLayer, copy.LayerCount, d.LayerCount()))
        throw ArgumentOutOfRangeException("destination", "The copied region lies outside the destination texture.");
    commands_.push_back(copy);
}

} // namespace kv::platform

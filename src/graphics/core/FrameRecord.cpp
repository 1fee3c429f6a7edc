/*
 * Serialises command lists into one run of bytes, with resources written as serial numbers and the
 * contents of staging memory written out in full. Clear starts a new record, then Append adds the
 * lists in turn. Alongside the bytes it tracks whether each draw went to a framebuffer that had
 * been cleared earlier in the same record; if one did not, repeatable_ turns false and stays so
 * until the next Clear.
 */
#include "graphics/core/FrameRecord.h"

#include "common/Overloaded.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kv::graphics {

using namespace kv::platform;

namespace {

// A missing resource is written as 0, so the field keeps its place and width in the record.
std::uint64_t SerialOf(const DeviceResource* resource) { return resource ? resource->Serial() : 0; }

} // namespace

// Writes the texels that the copy will read, and no others. Each array layer is its own
// subresource and is mapped separately. The source must not be null, which Append checks before
// calling.
void FrameRecord::PutStagedTexels(const CopyTextureCommand& copy, GraphicsDevice& device) {
    Texture& source = *copy.Source;
    const std::size_t rowBytes = std::size_t{copy.Width} * BytesPerPixel(source.Format());
    for (std::uint32_t layer = 0; layer < copy.LayerCount; ++layer) {
        const std::uint32_t subresource =
            source.CalculateSubresource(copy.SourceMipLevel, copy.SourceBaseArrayLayer + layer);
        MappedResource mapped = device.Map(source, MapMode::Read, subresource);
        const auto* base = static_cast<const std::byte*>(mapped.Data) +
                           std::size_t{copy.SourceX} * BytesPerPixel(source.Format());
        // Only rowBytes of each row are taken, as the padding up to RowPitch is not part of the
        // image and could differ between equal images. A 64-pixel row at 4 bytes per pixel adds
        // 256 bytes.
        for (std::uint32_t z = 0; z < copy.Depth; ++z)
            for (std::uint32_t y = 0; y < copy.Height; ++y)
                PutBytes(base + std::size_t{copy.SourceZ + z} * mapped.DepthPitch +
                             std::size_t{copy.SourceY + y} * mapped.RowPitch,
                         rowBytes);
        device.Unmap(source, subresource);
    }
}

void FrameRecord::Clear() {
    bytes_.clear();
    cleared_.clear();
    framebuffer_ = 0;
    repeatable_ = true;
}

// Copies the raw bytes of the value, hence the trivially copyable check. Resource pointers go
// through SerialOf first, so that no address ends up in the record.
template <class T>
void FrameRecord::Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    PutBytes(&value, sizeof value);
}

void FrameRecord::PutBytes(const void* data, std::size_t size) {
    const auto* first = static_cast<const std::byte*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
}

void FrameRecord::Append(const CommandList& commands, GraphicsDevice& device) {
    // Each list starts with no framebuffer set.
    framebuffer_ = 0;
    // Marks the start of a list. Without it, two commands in one list would give the same bytes as
    // one command in each of two lists.
    Put(std::uint32_t{0xFFFFFFFFu});
    const auto drawn = [this] {
        // A draw over a target that was not cleared builds on whatever the target held before, so
        // running the same commands again could give a different picture. cleared_ is kept across
        // lists, so a clear in an earlier list counts for draws in a later one.
        if (std::find(cleared_.begin(), cleared_.end(), framebuffer_) == cleared_.end()) repeatable_ = false;
    };
    for (const GpuCommand& command : commands.Commands()) {
        // The variant index comes first and tells which fields follow, so commands of different
        // kinds with equal fields still differ.
        Put(static_cast<std::uint32_t>(command.index()));
        std::visit(Overloaded{
                       [&](const SetFramebufferCommand& c) {
                           framebuffer_ = SerialOf(c.Target);
                           Put(framebuffer_);
                           // The viewport follows the framebuffer's size, which a resize may change in place.
                           Put(c.Target ? c.Target->Width() : 0u);
                           Put(c.Target ? c.Target->Height() : 0u);
                       },
                       [&](const ClearColorTargetCommand& c) {
                           Put(c.Index);
                           Put(c.Color);
                           // The framebuffers here have one colour target, so this clears all of it.
                           if (std::find(cleared_.begin(), cleared_.end(), framebuffer_) == cleared_.end())
                               cleared_.push_back(framebuffer_);
                       },
                       [&](const SetPipelineCommand& c) { Put(SerialOf(c.Target)); },
                       [&](const SetScissorRectCommand& c) {
                           Put(c.Index);
                           Put(c.X);
                           Put(c.Y);
                           Put(c.Width);
                           Put(c.Height);
                       },
                       [&](const SetVertexBufferCommand& c) {
                           Put(c.Slot);
                           Put(SerialOf(c.Buffer));
                           Put(c.Offset);
                       },
                       [&](const SetIndexBufferCommand& c) {
                           Put(SerialOf(c.Buffer));
                           Put(c.Format);
                           Put(c.Offset);
                       },
                       [&](const SetGraphicsResourceSetCommand& c) {
                           Put(c.Slot);
                           Put(SerialOf(c.Set));
                       },
                       [&](const DrawCommand& c) {
                           drawn();
                           Put(c);
                       },
                       [&](const DrawIndexedCommand& c) {
                           drawn();
                           Put(c);
                       },
                       [&](const UpdateBufferCommand& c) {
                           Put(SerialOf(c.Buffer));
                           Put(c.Offset);
                           // The length goes before the data because the data varies in size;
                           // otherwise its last bytes could be mistaken for the start of the next
                           // command.
                           Put(static_cast<std::uint64_t>(c.Data.size()));
                           PutBytes(c.Data.data(), c.Data.size());
                       },
                       [&](const CopyBufferCommand& c) {
                           Put(SerialOf(c.Source));
                           Put(c.SourceOffset);
                           Put(SerialOf(c.Destination));
                           Put(c.DestinationOffset);
                           Put(c.SizeInBytes);
                           // A device buffer holds what earlier commands wrote; staging memory what the CPU wrote,
                           // which no command shows.
                           if (c.Source && HasFlag(c.Source->Usage(), BufferUsage::Staging)) {
                               // The memory is read now, not when the commands run, so the CPU
                               // must have finished writing it before Append is called.
                               MappedResource mapped = device.Map(*c.Source, MapMode::Read);
                               PutBytes(static_cast<const std::byte*>(mapped.Data) + c.SourceOffset, c.SizeInBytes);
                               device.Unmap(*c.Source);
                           }
                       },
                       [&](const CopyTextureCommand& c) {
                           Put(SerialOf(c.Source));
                           Put(SerialOf(c.Destination));
                           Put(c.SourceX);
                           Put(c.SourceY);
                           Put(c.SourceZ);
                           Put(c.SourceMipLevel);
                           Put(c.SourceBaseArrayLayer);
                           Put(c.DestinationX);
                           Put(c.DestinationY);
                           Put(c.DestinationZ);
                           Put(c.DestinationMipLevel);
                           Put(c.DestinationBaseArrayLayer);
                           Put(c.Width);
                           Put(c.Height);
                           Put(c.Depth);
                           Put(c.LayerCount);
                           // The fields above say which region is copied but not what it holds, so
                           // for a staging source the texels are added as well. Other sources are
                           // covered by the commands that filled them.
                           if (c.Source && HasFlag(c.Source->Usage(), TextureUsage::Staging)) PutStagedTexels(c, device);
                       },
                   },
                   command);
    }
}

} // namespace kv::graphics

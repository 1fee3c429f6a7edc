// Records GPU work as a list of commands; nothing runs until a device submits the list. Every backend shares this
// recorder, so misuse is reported the same way everywhere, at the call that commits it.
#pragma once

#include "platform/gpu/GpuResources.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kv::platform {

struct SetFramebufferCommand { Framebuffer* Target; };
struct ClearColorTargetCommand { std::uint32_t Index; RgbaFloat Color; };
struct SetPipelineCommand { Pipeline* Target; };
struct SetScissorRectCommand { std::uint32_t Index, X, Y, Width, Height; };
struct SetVertexBufferCommand { std::uint32_t Slot; DeviceBuffer* Buffer; std::uint32_t Offset; };
struct SetIndexBufferCommand { DeviceBuffer* Buffer; IndexFormat Format; std::uint32_t Offset; };
struct SetGraphicsResourceSetCommand { std::uint32_t Slot; ResourceSet* Set; };
struct DrawCommand { std::uint32_t VertexCount, InstanceCount, VertexStart, InstanceStart; };
struct DrawIndexedCommand {
    std::uint32_t IndexCount, InstanceCount, IndexStart;
    std::int32_t VertexOffset;
    std::uint32_t InstanceStart;
};
// The bytes of a buffer update, held in the command: the small uniform writes a frame makes per draw (positions,
// fades, flags) need no heap block of their own; larger ones take one.
class CommandBytes {
public:
    static constexpr std::size_t InlineCapacity = 52;

    CommandBytes() = default;
    explicit CommandBytes(std::span<const std::byte> bytes);
    CommandBytes(const CommandBytes& other) : CommandBytes(other.View()) {}
    CommandBytes(CommandBytes&& other) noexcept;
    CommandBytes& operator=(const CommandBytes& other);
    CommandBytes& operator=(CommandBytes&& other) noexcept;
    ~CommandBytes() { Release(); }

    const std::byte* data() const { return IsInline() ? inline_ : Heap(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::byte* begin() const { return data(); }
    const std::byte* end() const { return data() + size_; }
    std::span<const std::byte> View() const { return {data(), size_}; }
    friend bool operator==(const CommandBytes& a, const CommandBytes& b);

private:
    bool IsInline() const { return size_ <= InlineCapacity; }
    std::byte* Heap() const;
    void Release() noexcept;

    std::uint32_t size_ = 0;
    // The bytes themselves, or (past the inline capacity) the pointer to their heap block.
    std::byte inline_[InlineCapacity];
};

struct UpdateBufferCommand { DeviceBuffer* Buffer; std::uint32_t Offset; CommandBytes Data; };
struct CopyBufferCommand {
    DeviceBuffer* Source;
    std::uint32_t SourceOffset;
    DeviceBuffer* Destination;
    std::uint32_t DestinationOffset;
    std::uint32_t SizeInBytes;
};
// One box of texels from a source subresource range to a destination one; both textures share a format.
struct CopyTextureCommand {
    Texture* Source;
    std::uint32_t SourceX, SourceY, SourceZ, SourceMipLevel, SourceBaseArrayLayer;
    Texture* Destination;
    std::uint32_t DestinationX, DestinationY, DestinationZ, DestinationMipLevel, DestinationBaseArrayLayer;
    std::uint32_t Width, Height, Depth, LayerCount;
};

// Updates keep their bytes inline without making every command of a list larger.
static_assert(sizeof(UpdateBufferCommand) <= sizeof(CopyTextureCommand));

using GpuCommand = std::variant<SetFramebufferCommand, ClearColorTargetCommand, SetPipelineCommand,
                                SetScissorRectCommand, SetVertexBufferCommand, SetIndexBufferCommand,
                                SetGraphicsResourceSetCommand, DrawCommand, DrawIndexedCommand, UpdateBufferCommand,
                                CopyBufferCommand, CopyTextureCommand>;

// A short text form of a command, naming resources by their debug names ("?" when unnamed).
std::string Describe(const GpuCommand& command);

class CommandList : public DeviceResource {
public:
    static constexpr std::uint32_t MaxResourceSets = 4;
    static constexpr std::uint32_t MaxVertexBuffers = 4;

    void Begin();
    void End();
    bool IsRecording() const { return recording_; }

    // Also sets the viewport and scissor rectangle to the whole framebuffer.
    void SetFramebuffer(Framebuffer& framebuffer);
    void ClearColorTarget(std::uint32_t index, RgbaFloat color);
    void SetPipeline(Pipeline& pipeline);
    void SetScissorRect(std::uint32_t index, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height);
    void SetVertexBuffer(std::uint32_t slot, DeviceBuffer& buffer, std::uint32_t offset = 0);
    void SetIndexBuffer(DeviceBuffer& buffer, IndexFormat format, std::uint32_t offset = 0);
    void SetGraphicsResourceSet(std::uint32_t slot, ResourceSet& set);
    void Draw(std::uint32_t vertexCount, std::uint32_t instanceCount = 1, std::uint32_t vertexStart = 0,
              std::uint32_t instanceStart = 0);
    void DrawIndexed(std::uint32_t indexCount, std::uint32_t instanceCount = 1, std::uint32_t indexStart = 0,
                     std::int32_t vertexOffset = 0, std::uint32_t instanceStart = 0);
    void UpdateBuffer(DeviceBuffer& buffer, std::uint32_t offset, std::span<const std::byte> data);
    void CopyBuffer(DeviceBuffer& source, std::uint32_t sourceOffset, DeviceBuffer& destination,
                    std::uint32_t destinationOffset, std::uint32_t sizeInBytes);
    // Every subresource of `source` into the same subresource of `destination`; sizes, mips and layers must match.
    void CopyTexture(Texture& source, Texture& destination);
    void CopyTexture(const CopyTextureCommand& copy);

    const std::vector<GpuCommand>& Commands() const { return commands_; }

protected:
    explicit CommandList(const void* owner) : DeviceResource(owner) {}

private:
    void CheckRecording() const;
    void CheckOwned(const DeviceResource& resource, const char* parameter) const;
    void CheckDrawState(bool indexed, std::uint32_t instanceCount) const;

    std::vector<GpuCommand> commands_;
    bool recording_ = false;
    Framebuffer* framebuffer_ = nullptr;
    Pipeline* pipeline_ = nullptr;
    DeviceBuffer* indexBuffer_ = nullptr;
    std::array<DeviceBuffer*, MaxVertexBuffers> vertexBuffers_{};
    std::array<ResourceSet*, MaxResourceSets> resourceSets_{};
};

} // namespace kv::platform

// A device for unit tests of the renderer: textures and buffers live in main memory, submitted copies, updates and
// clears are carried out there, draws are checked against their buffers and recorded with the state they use, and
// every device call is logged in order. Nothing is rasterised.
#pragma once

#include "platform/gpu/GraphicsDevice.h"

#include <array>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::platform {

struct RecordingDeviceOptions {
    GraphicsBackend ReportedBackend = GraphicsBackend::OpenGL;
    // Row pitch of mapped texture memory; above 1 it shows callers that assume tightly packed rows.
    std::uint32_t RowPitchAlignment = 1;
    // Size of the main swapchain; none when 0.
    std::uint32_t SwapchainWidth = 0;
    std::uint32_t SwapchainHeight = 0;
};

// A draw as it was submitted, with every binding in force.
struct RecordedDraw {
    Framebuffer* Target = nullptr;
    Pipeline* PipelineState = nullptr;
    std::array<SetVertexBufferCommand, CommandList::MaxVertexBuffers> VertexBuffers{};
    std::optional<SetIndexBufferCommand> IndexBuffer;
    std::array<ResourceSet*, CommandList::MaxResourceSets> ResourceSets{};
    std::optional<SetScissorRectCommand> Scissor; // none: the whole framebuffer
    bool Indexed = false;
    DrawCommand Plain{};
    DrawIndexedCommand IndexedDraw{};
};

struct RecordedSubmission {
    std::string ListName;
    std::vector<GpuCommand> Commands;
    std::vector<RecordedDraw> Draws;
};

class RecordingGraphicsDevice final : public GraphicsDevice {
public:
    explicit RecordingGraphicsDevice(RecordingDeviceOptions options = {});
    ~RecordingGraphicsDevice() override;

    GraphicsBackend BackendType() const override { return options_.ReportedBackend; }
    kv::platform::ResourceFactory& ResourceFactory() override;
    Swapchain* MainSwapchain() override;
    void SubmitCommands(CommandList& commands, Fence* fence = nullptr) override;
    bool WaitForFence(Fence& fence, std::uint64_t timeoutNanoseconds = UINT64_MAX) override;
    void SwapBuffers(Swapchain& swapchain) override;
    void WaitForIdle() override;
    void UpdateBuffer(DeviceBuffer& buffer, std::uint32_t offset, std::span<const std::byte> data) override;
    MappedResource Map(DeviceResource& resource, MapMode mode, std::uint32_t subresource = 0) override;
    void Unmap(DeviceResource& resource, std::uint32_t subresource = 0) override;
    void DisposeWhenIdle(std::unique_ptr<DeviceResource> resource) override;
    Sampler& PointSampler() override;
    Sampler& LinearSampler() override;

    // Every device call in order, one line each; a submission is followed by its commands, indented.
    std::vector<std::string> Log() const;
    void ClearLog();
    std::vector<RecordedSubmission> Submissions() const;
    std::size_t PendingDisposals() const;
    // The main-memory contents of any texture subresource (rows at the layout's pitch) or buffer, for assertions.
    std::span<const std::byte> Contents(const Texture& texture, std::uint32_t subresource = 0) const;
    std::uint32_t RowPitch(const Texture& texture, std::uint32_t subresource = 0) const;
    std::span<const std::byte> Contents(const DeviceBuffer& buffer) const;

    struct Impl;

private:
    RecordingDeviceOptions options_;
    std::unique_ptr<Impl> impl_;
};

} // namespace kv::platform

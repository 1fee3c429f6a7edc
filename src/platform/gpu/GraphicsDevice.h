// The GPU abstraction: a device with its main swapchain and resource factory, submission of command lists, mapping
// of staging resources and deferred disposal. Backends implement it (OpenGL and OpenGL ES, Vulkan, and a recording device
// for tests); callers never touch a backend's own API.
#pragma once

#include "platform/gpu/CommandList.h"
#include "platform/gpu/GpuResources.h"
#include "platform/gpu/GraphicsBackend.h"
#include "platform/gpu/ResourceFactory.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct SDL_Window;

namespace kv::platform {

enum class ResourceBindingModel : std::uint8_t { Default, Improved };

// What a swapchain presents into: for the desktop, an SDL window.
struct SwapchainSource {
    SDL_Window* Window = nullptr;
};

struct GraphicsDeviceOptions {
    bool Debug = false;
    bool HasMainSwapchain = true;
    std::optional<PixelFormat> SwapchainDepthFormat;
    bool SyncToVerticalBlank = false;
    ResourceBindingModel BindingModel = ResourceBindingModel::Default;
    bool PreferDepthRangeZeroToOne = false;
    bool PreferStandardClipSpaceYDirection = true;
    bool SwapchainSrgbFormat = false;
};

struct SwapchainDescription {
    SwapchainSource Source;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::optional<PixelFormat> DepthFormat;
    bool SyncToVerticalBlank = false;
    bool ColorSrgb = false;
};

// Pixels read back from a presented frame: rows top to bottom, four bytes R, G, B, A per pixel.
struct Image {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<std::uint8_t> Pixels;

    // The pixel at (x, y) counted from the top-left corner, as 0xRRGGBBAA.
    std::uint32_t PixelAt(std::uint32_t x, std::uint32_t y) const;
};

class Swapchain {
public:
    virtual ~Swapchain() = default;
    // Its one colour target is a B8G8R8A8 texture of the swapchain's size, the format of capture and offscreen
    // targets, so it can be copied like any render target.
    virtual kv::platform::Framebuffer& Framebuffer() = 0;
    virtual bool SyncToVerticalBlank() const = 0;
    virtual void SetSyncToVerticalBlank(bool sync) = 0;
    // Asks that the picture of the next present stays the framebuffer's contents for the frame after it, which
    // draws without clearing. Backends that draw straight into the window keep it only when asked; others always do.
    virtual void PreserveNextPresent() {}

    // Asks for a copy of the next frame as it is presented (for tests and screenshots).
    void CaptureNextPresent() { captureRequested_ = true; }
    bool CaptureRequested() const { return captureRequested_; }
    // The last captured frame, if any.
    const std::optional<Image>& CapturedFrame() const { return captured_; }

protected:
    bool TakeCaptureRequest() { return std::exchange(captureRequested_, false); }
    void StoreCapture(Image image) { captured_ = std::move(image); }

private:
    bool captureRequested_ = false;
    std::optional<Image> captured_;
};

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;
    virtual GraphicsBackend BackendType() const = 0;
    virtual kv::platform::ResourceFactory& ResourceFactory() = 0;
    // The swapchain created with the device; null when it was created without one.
    virtual Swapchain* MainSwapchain() = 0;
    std::unique_ptr<CommandList> CreateCommandList() { return ResourceFactory().CreateCommandList(); }

    // Runs an ended command list; the fence, when given, is signalled once the work has completed. May be called on
    // any thread: devices whose API is bound to one thread run the work there at its next device call.
    virtual void SubmitCommands(CommandList& commands, Fence* fence = nullptr) = 0;
    // Waits until the fence is signalled, or the timeout (nanoseconds) has passed; true when signalled.
    virtual bool WaitForFence(Fence& fence, std::uint64_t timeoutNanoseconds = UINT64_MAX) = 0;
    virtual void SwapBuffers(Swapchain& swapchain) = 0;
    virtual void WaitForIdle() = 0;

    // Writes into a non-staging buffer at once, ordered before later submissions.
    virtual void UpdateBuffer(DeviceBuffer& buffer, std::uint32_t offset, std::span<const std::byte> data) = 0;
    // Staging textures and buffers only. A subresource may be mapped on any thread while other work goes on; it
    // must be unmapped before a submitted copy reads it.
    virtual MappedResource Map(DeviceResource& resource, MapMode mode, std::uint32_t subresource = 0) = 0;
    virtual void Unmap(DeviceResource& resource, std::uint32_t subresource = 0) = 0;
    // Destroys the resource once no submitted work can use it any more.
    virtual void DisposeWhenIdle(std::unique_ptr<DeviceResource> resource) = 0;

    // Ready-made samplers: wrap addressing with point or linear filtering.
    virtual Sampler& PointSampler() = 0;
    virtual Sampler& LinearSampler() = 0;

    // Devices whose API is bound to one thread (GL) move with these; others ignore them.
    virtual void AttachToCurrentThread() {}
    virtual void DetachFromCurrentThread() {}

    // Counts the calls that may write what a draw reads: each UpdateBuffer and each SubmitCommands of a list that
    // WritesDrawnResources adds exactly one, from whatever thread (a backend may count other submissions too, that
    // need a later device call to run). Equal counts mean nothing was written between.
    std::uint64_t WriteSerial() const { return writes_.load(std::memory_order_acquire); }
    // False for a list that writes nothing a draw can read: no commands, or only copies into staging resources
    // (read-backs, which no draw samples).
    static bool WritesDrawnResources(const CommandList& commands);

protected:
    void NoteWrite() { writes_.fetch_add(1, std::memory_order_acq_rel); }
    void NoteSubmission(const CommandList& commands) {
        if (WritesDrawnResources(commands)) NoteWrite();
    }

private:
    std::atomic<std::uint64_t> writes_{0};
};

// Creates a device of the backend (OpenGL, OpenGL ES or Vulkan) for the description's window.
std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(const GraphicsDeviceOptions& options,
                                                     const SwapchainDescription& description, GraphicsBackend backend);

// Whether this build has a working backend of that kind (Vulkan: whether a Vulkan device can be created here).
bool IsBackendSupported(GraphicsBackend backend);
// The backend used when the settings name none or one this platform lacks.
GraphicsBackend PlatformDefaultBackend();

} // namespace kv::platform

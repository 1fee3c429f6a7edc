// The GPU abstraction: a device with its main swapchain, command lists that record work, submission and present.
// Backends implement it (OpenGL and OpenGL ES today); callers never touch a backend's own API.
#pragma once

#include "platform/gpu/GraphicsBackend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct SDL_Window;

namespace kv::platform {

struct RgbaFloat {
    float R = 0, G = 0, B = 0, A = 0;
    bool operator==(const RgbaFloat&) const = default;
};

enum class PixelFormat : std::uint8_t {
    R8G8B8A8UNorm,
    B8G8R8A8UNorm,
};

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

class Framebuffer {
public:
    virtual ~Framebuffer() = default;
    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
};

class Swapchain {
public:
    virtual ~Swapchain() = default;
    virtual kv::platform::Framebuffer& Framebuffer() = 0;
    virtual bool SyncToVerticalBlank() const = 0;
    virtual void SetSyncToVerticalBlank(bool sync) = 0;

    // Asks for a copy of the next frame as it is presented (for tests and screenshots).
    void CaptureNextPresent() { captureRequested_ = true; }
    // The last captured frame, if any.
    const std::optional<Image>& CapturedFrame() const { return captured_; }

protected:
    bool TakeCaptureRequest() { return std::exchange(captureRequested_, false); }
    void StoreCapture(Image image) { captured_ = std::move(image); }

private:
    bool captureRequested_ = false;
    std::optional<Image> captured_;
};

// Records GPU work; nothing runs until the device submits it.
class CommandList {
public:
    virtual ~CommandList() = default;
    virtual void Begin() = 0;
    virtual void SetFramebuffer(Framebuffer& framebuffer) = 0;
    virtual void ClearColorTarget(std::uint32_t index, RgbaFloat color) = 0;
    virtual void End() = 0;
};

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;
    virtual GraphicsBackend BackendType() const = 0;
    // The swapchain created with the device; null when it was created without one.
    virtual Swapchain* MainSwapchain() = 0;
    virtual std::unique_ptr<CommandList> CreateCommandList() = 0;
    virtual void SubmitCommands(CommandList& commands) = 0;
    virtual void SwapBuffers(Swapchain& swapchain) = 0;
    virtual void WaitForIdle() = 0;
    // Devices whose API is bound to one thread (GL) move with these; others ignore them.
    virtual void AttachToCurrentThread() {}
    virtual void DetachFromCurrentThread() {}
};

// Whether this build has a working backend of that kind.
bool IsBackendSupported(GraphicsBackend backend);
// The backend used when the settings name none or one this platform lacks.
GraphicsBackend PlatformDefaultBackend();

} // namespace kv::platform

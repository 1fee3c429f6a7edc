/*
 * Holds the parts of the GPU layer that do not depend on one backend: choosing and creating a
 * device, deciding whether a command list counts as a write, and reading a pixel of a captured
 * image. The default choice asks the same support test that callers can use, and creation passes
 * on to the Vulkan or the GL creator.
 */
#include "platform/gpu/GraphicsDevice.h"

#include "common/Errors.h"
#include "platform/gpu/GlGraphicsDevice.h"
#include "platform/gpu/VkGraphicsDevice.h"

namespace kv::platform {

bool GraphicsDevice::WritesDrawnResources(const CommandList& commands) {
    for (const GpuCommand& command : commands.Commands()) {
        if (const auto* copy = std::get_if<CopyTextureCommand>(&command);
            copy && copy->Destination && HasFlag(copy->Destination->Usage(), TextureUsage::Staging))
            continue;
        if (const auto* copy = std::get_if<CopyBufferCommand>(&command);
            copy && copy->Destination && HasFlag(copy->Destination->Usage(), BufferUsage::Staging))
            continue;
        // The first command that is not a copy into staging settles it, even one that only sets
        // state. A copy without a destination also lands here.
        return true;
    }
    return false;
}

std::uint32_t Image::PixelAt(std::uint32_t x, std::uint32_t y) const {
    if (x >= Width || y >= Height) throw IndexOutOfRangeException();
    // Widened before multiplying so large images do not wrap. In an image 4 wide, (1, 2) starts at
    // byte (2 * 4 + 1) * 4 = 36.
    const std::uint8_t* p = &Pixels[(static_cast<std::size_t>(y) * Width + x) * 4];
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool IsBackendSupported(GraphicsBackend backend) {
    // Vulkan is probed at run time; the two GL kinds are reported without a probe, and the
    // remaining kinds are not supported.
    if (backend == GraphicsBackend::Vulkan) return IsVulkanAvailable();
    return backend == GraphicsBackend::OpenGL || backend == GraphicsBackend::OpenGLES;
}

GraphicsBackend PlatformDefaultBackend() {
    return IsBackendSupported(GraphicsBackend::Vulkan) ? GraphicsBackend::Vulkan : GraphicsBackend::OpenGL;
}

std::unique_ptr<GraphicsDevice> CreateGraphicsDevice(const GraphicsDeviceOptions& options,
                                                     const SwapchainDescription& description, GraphicsBackend backend) {
    if (backend == GraphicsBackend::Vulkan) return CreateVkGraphicsDevice(options, description);
    // The backend is passed along because this creator serves both OpenGL and OpenGL ES. Support
    // is not tested here.
    return CreateGlGraphicsDevice(options, description, backend);
}

} // namespace kv::platform

// The Vulkan device of the GPU layer: shaders are SPIR-V modules, the swapchain presents through a window surface
// (X11 or Wayland), or through a headless surface, or into an image of its own when no surface can be had.
#pragma once

#include "platform/gpu/GraphicsDevice.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kv::platform {

// Creates a Vulkan device for the description's window (null for a device without a window; it then has no main
// swapchain). Throws when no Vulkan device can be created; the message says why.
std::unique_ptr<GraphicsDevice> CreateVkGraphicsDevice(const GraphicsDeviceOptions& options,
                                                       const SwapchainDescription& description);

// Whether a Vulkan instance with a device that can draw can be created here; the reason when not. Probed once.
bool IsVulkanAvailable(std::string* reason = nullptr);

// Receives every message of the validation layer, which is on for devices created with the Debug option (or when
// KV_VULKAN_VALIDATION=1 is set). Without a handler the messages go to the standard error stream.
using VulkanValidationHandler = std::function<void(std::string_view message)>;
void SetVulkanValidationHandler(VulkanValidationHandler handler);
// Whether the last device created asked for validation and got the layer.
bool VulkanValidationActive();

} // namespace kv::platform

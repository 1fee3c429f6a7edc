// Devices for the suites that run once per backend. Vulkan devices run with the validation layer, and every message
// of it fails the running test.
#pragma once

#include "platform/gpu/GlGraphicsDevice.h"
#include "platform/gpu/VkGraphicsDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kv::platform {

inline std::unique_ptr<GraphicsDevice> CreateTestDevice(const GraphicsDeviceOptions& options,
                                                        const SwapchainDescription& description,
                                                        GraphicsBackend backend) {
    if (backend != GraphicsBackend::Vulkan) return CreateGlGraphicsDevice(options, description, backend);
    SetVulkanValidationHandler([](std::string_view message) { ADD_FAILURE() << "Vulkan validation: " << message; });
    GraphicsDeviceOptions checked = options;
    checked.Debug = true;
    auto device = CreateVkGraphicsDevice(checked, description);
    EXPECT_TRUE(VulkanValidationActive()) << "The Khronos validation layer is not installed.";
    return device;
}

// The backends every parametrised GPU suite runs on.
inline auto AllBackends() {
    return ::testing::Values(GraphicsBackend::OpenGL, GraphicsBackend::OpenGLES, GraphicsBackend::Vulkan);
}

inline std::string BackendName(const ::testing::TestParamInfo<GraphicsBackend>& info) {
    return std::string(ToString(info.param));
}

} // namespace kv::platform

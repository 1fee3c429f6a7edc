// Linked into every test executable: headless drivers, Vulkan validation and the fixture folder, unless the caller
// set them already.
#include "platform/gpu/VkGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Weak: executables that do not link the Vulkan device have none to set.
namespace kv::platform {
void SetVulkanValidationHandler(VulkanValidationHandler handler) __attribute__((weak));
}

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // Every Vulkan device of a test runs with the validation layer, and each of its messages fails the test.
        setenv("KV_VULKAN_VALIDATION", "1", 0);
        setenv("KV_FIXTURES", KV_SOURCE_DIR "/tests/fixtures", 0);
    }
};

const TestEnvironment environment;

class ValidationFailsTests : public ::testing::Environment {
public:
    void SetUp() override {
        if (kv::platform::SetVulkanValidationHandler)
            kv::platform::SetVulkanValidationHandler(
                [](std::string_view message) { ADD_FAILURE() << "Vulkan validation: " << message; });
    }
};

[[maybe_unused]] ::testing::Environment* const validation =
    ::testing::AddGlobalTestEnvironment(new ValidationFailsTests);

} // namespace

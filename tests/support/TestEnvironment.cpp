// Linked into every test executable: headless drivers, Vulkan validation and the fixture folder, unless the caller
// set them already.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // Every Vulkan device of a test runs with the validation layer.
        setenv("KV_VULKAN_VALIDATION", "1", 0);
        setenv("KV_FIXTURES", KV_SOURCE_DIR "/tests/fixtures", 0);
    }
};

const TestEnvironment environment;

} // namespace

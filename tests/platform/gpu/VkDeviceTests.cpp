// What only the Vulkan device has: its memory allocator's limit and presenting through a real window surface.
#include "platform/gpu/VkGraphicsDevice.h"
#include "platform/gpu/VkMemory.h"

#include "common/Errors.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kv::platform {
namespace {

// A bare instance and device of the first Vulkan device, for the allocator alone.
struct BareDevice {
    VkInstance Instance = VK_NULL_HANDLE;
    VkPhysicalDevice Physical = VK_NULL_HANDLE;
    VkDevice Device = VK_NULL_HANDLE;

    BareDevice() {
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.apiVersion = VK_API_VERSION_1_1;
        VkInstanceCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        ci.pApplicationInfo = &app;
        if (vkCreateInstance(&ci, nullptr, &Instance) != VK_SUCCESS) return;
        std::uint32_t count = 1;
        if (vkEnumeratePhysicalDevices(Instance, &count, &Physical) < 0 || count == 0) return;
        float priority = 1;
        VkDeviceQueueCreateInfo qi{};
        qi.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        qi.queueCount = 1;
        qi.pQueuePriorities = &priority;
        VkDeviceCreateInfo di{};
        di.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        di.queueCreateInfoCount = 1;
        di.pQueueCreateInfos = &qi;
        vkCreateDevice(Physical, &di, nullptr, &Device);
    }
    ~BareDevice() {
        if (Device) vkDestroyDevice(Device, nullptr);
        if (Instance) vkDestroyInstance(Instance, nullptr);
    }
};

TEST(VkMemoryAllocator, KeepsToTheDevicesAllocationLimitAndFreesItsCount) {
    if (!IsVulkanAvailable()) GTEST_SKIP() << "no Vulkan device";
    BareDevice bare;
    ASSERT_NE(bare.Device, nullptr);
    VkPhysicalDeviceMemoryProperties properties;
    vkGetPhysicalDeviceMemoryProperties(bare.Physical, &properties);
    VkMemoryAllocator allocator(bare.Device, properties, 2);
    VkMemoryRequirements requirements{256, 16, ~0u};
    VkAllocation a = allocator.Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    EXPECT_NE(a.Mapped, nullptr); // host-visible memory comes mapped
    VkAllocation b = allocator.Allocate(requirements, 0);
    EXPECT_EQ(allocator.AllocationCount(), 2u);
    try {
        allocator.Allocate(requirements, 0);
        FAIL() << "a third allocation went past a limit of two";
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("limit of 2 memory allocations"), std::string::npos) << e.what();
    }
    EXPECT_EQ(allocator.AllocationCount(), 2u); // the refused one is not counted
    allocator.Free(a);
    VkAllocation c = allocator.Allocate(requirements, 0);
    EXPECT_THROW(allocator.Allocate({256, 16, 0}, 0), NotSupportedException); // no memory type allowed
    allocator.Free(b);
    allocator.Free(c);
    EXPECT_EQ(allocator.AllocationCount(), 0u);
}

// In a child process with a display of its own: a window surface's swapchain presents the picture upright and
// follows the window's size. Exits 0 when all held; the failed check's number otherwise.
[[noreturn]] void PresentThroughAnXServer() {
    // The server picks a free display number and writes it to the pipe once it accepts connections.
    int ready[2];
    if (pipe(ready) != 0) std::exit(10);
    std::string fd = std::to_string(ready[1]);
    const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp", nullptr};
    pid_t server = 0;
    if (posix_spawnp(&server, "Xvfb", nullptr, nullptr, const_cast<char**>(args), environ) != 0) std::exit(10);
    close(ready[1]);
    auto stop = [&](int code) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        std::exit(code);
    };
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) stop(10);
    std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) stop(11);
    SDL_Window* window = SDL_CreateWindow("vk", 0, 0, 64, 48, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!window) stop(12);
    int messages = 0;
    SetVulkanValidationHandler([&](std::string_view message) {
        ++messages;
        std::fprintf(stderr, "validation: %.*s\n", static_cast<int>(message.size()), message.data());
    });
    {
        GraphicsDeviceOptions options;
        options.Debug = true;
        auto device = CreateVkGraphicsDevice(options, {{window}, 32, 24, std::nullopt, false, false});
        Swapchain& swapchain = *device->MainSwapchain();
        auto commands = device->CreateCommandList();
        auto frame = [&](std::uint32_t expectWidth, std::uint32_t expectHeight, bool capture = true) {
            commands->Begin();
            commands->SetFramebuffer(swapchain.Framebuffer());
            commands->ClearColorTarget(0, {0, 0, 1, 1});
            commands->End();
            device->SubmitCommands(*commands);
            if (!capture) {
                device->SwapBuffers(swapchain);
                return true;
            }
            swapchain.CaptureNextPresent();
            device->SwapBuffers(swapchain);
            const auto& image = swapchain.CapturedFrame();
            return image && image->Width == expectWidth && image->Height == expectHeight &&
                   image->PixelAt(0, 0) == 0x0000FFFFu && image->PixelAt(expectWidth - 1, expectHeight - 1) == 0x0000FFFFu;
        };
        // The 32×24 picture scaled onto the 64×48 window, then onto the window made larger.
        if (!frame(64, 48)) stop(13);
        // Frames presented back to back reuse the swapchain's semaphores.
        for (int i = 0; i < 4; ++i) frame(64, 48, false);
        if (!frame(64, 48)) stop(14);
        SDL_SetWindowSize(window, 100, 70);
        for (int i = 0; i < 20; ++i) {
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!frame(100, 70)) stop(15);
        if (messages != 0) stop(16);
    }
    SDL_DestroyWindow(window);
    stop(0);
}

// Named among the driver-backed suites (Backends/...), which the sanitizer run checks without the leak check: the
// window system's libraries leave allocations behind at exit.
class VkSwapchainTest : public ::testing::TestWithParam<GraphicsBackend> {};

TEST_P(VkSwapchainTest, PresentsThroughAWindowSurfaceAndFollowsTheWindowsSize) {
    if (!IsVulkanAvailable()) GTEST_SKIP() << "no Vulkan device";
    bool haveXvfb = false;
    for (const char* dir : {"/usr/bin", "/usr/local/bin"})
        haveXvfb = haveXvfb || std::filesystem::exists(std::filesystem::path(dir) / "Xvfb");
    if (!haveXvfb) GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PresentThroughAnXServer(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, VkSwapchainTest, ::testing::Values(GraphicsBackend::Vulkan),
                         [](const auto& info) { return std::string(ToString(info.param)); });

} // namespace
} // namespace kv::platform

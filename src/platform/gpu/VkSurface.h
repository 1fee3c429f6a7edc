// Window surfaces of the Vulkan device, kept apart because the window-system headers define macros (None, Always,
// Bool) that clash with names of the GPU layer.
#pragma once

#include <vulkan/vulkan.h>

#include <string>
#include <vector>

struct SDL_Window;

namespace kv::platform {

enum class VkSurfaceKind { Offscreen, Sdl, Xlib, Wayland, Headless };

// How a surface for the window would be made, given the instance extensions on offer; Offscreen when there is no way.
VkSurfaceKind ChooseSurfaceKind(SDL_Window* window, const std::vector<std::string>& availableExtensions);
// The instance extensions that kind needs.
std::vector<std::string> SurfaceExtensions(SDL_Window* window, VkSurfaceKind kind);
// A surface of that kind; VK_NULL_HANDLE when its creation failed.
VkSurfaceKHR CreateSurface(VkInstance instance, SDL_Window* window, VkSurfaceKind kind);

} // namespace kv::platform

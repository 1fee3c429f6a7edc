/*
 * Finds a way to present to an SDL window through Vulkan and creates the surface for it. The three
 * functions run in order around the creation of the instance: ChooseSurfaceKind picks a kind from
 * the extensions on offer, SurfaceExtensions names those the instance has to be created with, and
 * CreateSurface uses that instance. The same window and kind have to go through the last two. The
 * macros must stand before the include, because vulkan.h declares the Xlib and Wayland types only
 * when they are defined.
 */
#define VK_USE_PLATFORM_XLIB_KHR
#define VK_USE_PLATFORM_WAYLAND_KHR
#include "platform/gpu/VkSurface.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_vulkan.h>

#include <algorithm>

namespace kv::platform {

namespace {

bool Has(const std::vector<std::string>& list, const char* name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

SDL_SYSWM_TYPE WindowSystem(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the structure, so it has to be set before the call.
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return SDL_SYSWM_UNKNOWN;
    return info.subsystem;
}

} // namespace

VkSurfaceKind ChooseSurfaceKind(SDL_Window* window, const std::vector<std::string>& available) {
    if (!window) return VkSurfaceKind::Offscreen;
    bool surface = Has(available, VK_KHR_SURFACE_EXTENSION_NAME);
    if (surface && (SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN) != 0) return VkSurfaceKind::Sdl;
    // The engine's windows are made for OpenGL too (so that falling back needs no new window); SDL refuses them
    // Vulkan surfaces, so those come straight from the window system's handles.
    SDL_SYSWM_TYPE system = WindowSystem(window);
    // The window system alone is not enough: an X11 window without the Xlib extension falls
    // through to the headless test and, failing that, to Offscreen.
    if (surface && system == SDL_SYSWM_X11 && Has(available, VK_KHR_XLIB_SURFACE_EXTENSION_NAME))
        return VkSurfaceKind::Xlib;
    if (surface && system == SDL_SYSWM_WAYLAND && Has(available, VK_KHR_WAYLAND_SURFACE_EXTENSION_NAME))
        return VkSurfaceKind::Wayland;
    if (surface && Has(available, VK_EXT_HEADLESS_SURFACE_EXTENSION_NAME)) return VkSurfaceKind::Headless;
    return VkSurfaceKind::Offscreen;
}

std::vector<std::string> SurfaceExtensions(SDL_Window* window, VkSurfaceKind kind) {
    switch (kind) {
    case VkSurfaceKind::Offscreen: return {};
    case VkSurfaceKind::Sdl: {
        unsigned count = 0;
        // The first call only asks for the count, which sizes the array that the second call
        // fills. The names are then copied into strings, so the result does not depend on SDL's
        // pointers.
        if (!SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) return {VK_KHR_SURFACE_EXTENSION_NAME};
        std::vector<const char*> names(count);
        SDL_Vulkan_GetInstanceExtensions(window, &count, names.data());
        return {names.begin(), names.begin() + count};
    }
    case VkSurfaceKind::Xlib: return {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_XLIB_SURFACE_EXTENSION_NAME};
    case VkSurfaceKind::Wayland: return {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_WAYLAND_SURFACE_EXTENSION_NAME};
    case VkSurfaceKind::Headless: return {VK_KHR_SURFACE_EXTENSION_NAME, VK_EXT_HEADLESS_SURFACE_EXTENSION_NAME};
    }
    return {};
}

VkSurfaceKHR CreateSurface(VkInstance instance, SDL_Window* window, VkSurfaceKind kind) {
    // The caller owns the surface and has to destroy it before the instance. A failure below
    // leaves the handle null; it neither throws nor tries another kind.
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    switch (kind) {
    case VkSurfaceKind::Offscreen: break;
    case VkSurfaceKind::Sdl:
        if (!SDL_Vulkan_CreateSurface(window, instance, &surface)) surface = VK_NULL_HANDLE;
        break;
    case VkSurfaceKind::Xlib: {
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) break;
        // Extension functions are looked up through the instance, as the loader need not export
        // them. The lookup gives null when the instance was created without the Xlib extension.
        auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
        if (!create) break;
        VkXlibSurfaceCreateInfoKHR ci{};
        ci.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
        ci.dpy = info.info.x11.display;
        ci.window = info.info.x11.window;
        if (create(instance, &ci, nullptr, &surface) != VK_SUCCESS) surface = VK_NULL_HANDLE;
        break;
    }
    case VkSurfaceKind::Wayland: {
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) break;
        auto create =
            reinterpret_cast<PFN_vkCreateWaylandSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateWaylandSurfaceKHR"));
        if (!create) break;
        VkWaylandSurfaceCreateInfoKHR ci{};
        ci.sType = VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR;
        ci.display = info.info.wl.display;
        ci.surface = info.info.wl.surface;
        if (create(instance, &ci, nullptr, &surface) != VK_SUCCESS) surface = VK_NULL_HANDLE;
        break;
    }
    case VkSurfaceKind::Headless: {
        auto create =
            reinterpret_cast<PFN_vkCreateHeadlessSurfaceEXT>(vkGetInstanceProcAddr(instance, "vkCreateHeadlessSurfaceEXT"));
        if (!create) break;
        VkHeadlessSurfaceCreateInfoEXT ci{};
        ci.sType = VK_STRUCTURE_TYPE_HEADLESS_SURFACE_CREATE_INFO_EXT;
        if (create(instance, &ci, nullptr, &surface) != VK_SUCCESS) surface = VK_NULL_HANDLE;
        break;
    }
    }
    return surface;
}

} // namespace kv::platform

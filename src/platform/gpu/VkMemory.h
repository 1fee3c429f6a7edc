// Device memory of the Vulkan backend. Every buffer and image takes its memory from one allocator; today each gets an
// allocation of its own, which suits the few hundred resources this engine makes. A sub-allocator that carves
// resources out of larger blocks can replace the body of Allocate and Free without touching the callers.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <mutex>

namespace kv::platform {

struct VkAllocation {
    VkDeviceMemory Memory = VK_NULL_HANDLE;
    VkDeviceSize Offset = 0;
    VkDeviceSize Size = 0;
    // Persistently mapped host-visible memory; null for device-only memory.
    std::byte* Mapped = nullptr;
};

class VkMemoryAllocator {
public:
    // `allocationLimit` is the device's maxMemoryAllocationCount.
    VkMemoryAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t allocationLimit);

    // Memory for the requirements with every flag of `required`; host-visible memory comes back mapped.
    // Throws when no memory type fits or the device's allocation limit is reached.
    VkAllocation Allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required);
    void Free(const VkAllocation& allocation);

    std::uint32_t AllocationCount() const;
    std::uint32_t AllocationLimit() const { return limit_; }

    // The first memory type allowed by `typeBits` with every flag of `required`; -1 when none.
    static int FindMemoryType(const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t typeBits,
                              VkMemoryPropertyFlags required);

private:
    VkDevice device_;
    VkPhysicalDeviceMemoryProperties properties_;
    std::uint32_t limit_;
    mutable std::mutex mutex_;
    std::uint32_t count_ = 0;
};

} // namespace kv::platform

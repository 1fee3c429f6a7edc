/*
 * Hands out Vulkan device memory, one vkAllocateMemory call per request, and keeps a count so that
 * the device's allocation limit is not passed. Allocate picks a memory type, reserves a place in
 * the count, allocates, and maps the memory when host access was asked for; Free reverses this.
 * The mutex guards only the count, since the other members are set in the constructor and then
 * only read.
 */
#include "platform/gpu/VkMemory.h"

#include "common/Errors.h"

#include <string>

namespace kv::platform {

VkMemoryAllocator::VkMemoryAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                     std::uint32_t allocationLimit)
    : device_(device), properties_(properties), limit_(allocationLimit) {}

int VkMemoryAllocator::FindMemoryType(const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t typeBits,
                                      VkMemoryPropertyFlags required) {
    // Bit i of typeBits allows memory type i: with typeBits 6, type 0 is skipped, then types 1 and
    // 2 are tried in that order. The bound of 32 keeps the shift within the mask.
    for (std::uint32_t i = 0; i < properties.memoryTypeCount && i < 32; ++i)
        if ((typeBits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & required) == required)
            return static_cast<int>(i);
    return -1;
}

VkAllocation VkMemoryAllocator::Allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required) {
    int type = FindMemoryType(properties_, requirements.memoryTypeBits, required);
    if (type < 0) throw NotSupportedException("The device has no memory type that fits the resource.");
    {
        std::lock_guard lock(mutex_);
        if (count_ >= limit_)
            throw InvalidOperationException("The device's limit of " + std::to_string(limit_) +
                                            " memory allocations has been reached.");
        // Counted before the driver call, which runs outside the lock, so that two threads cannot
        // both take the last place.
        ++count_;
    }
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = static_cast<std::uint32_t>(type);
    VkAllocation allocation;
    allocation.Size = requirements.size;
    VkResult result = vkAllocateMemory(device_, &info, nullptr, &allocation.Memory);
    if (result != VK_SUCCESS) {
        std::lock_guard lock(mutex_);
        --count_;
        throw InvalidOperationException("The device is out of memory.");
    }
    if ((properties_.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0 &&
        (required & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0) {
        void* mapped = nullptr;
        if (vkMapMemory(device_, allocation.Memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
            Free(allocation);
            throw InvalidOperationException("The device is out of memory.");
        }
        allocation.Mapped = static_cast<std::byte*>(mapped);
    }
    return allocation;
}

void VkMemoryAllocator::Free(const VkAllocation& allocation) {
    // An empty allocation was never counted, so it must not lower the count.
    if (allocation.Memory == VK_NULL_HANDLE) return;
    // Freeing unmaps implicitly.
    vkFreeMemory(device_, allocation.Memory, nullptr);
    std::lock_guard lock(mutex_);
    --count_;
}

std::uint32_t VkMemoryAllocator::AllocationCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

} // namespace kv::platform

/*
 * Fills in, at construction, what resources report later: serials, resolved vertex layouts,
 * framebuffer formats and size.
 */
#include "platform/gpu/GpuResources.h"

#include <atomic>

namespace kv::platform {

std::uint64_t DeviceResource::NextSerial() {
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order suffices: the atomic add alone keeps numbers distinct across threads, and no
    // other data depends on it.
    return next.fetch_add(1, std::memory_order_relaxed);
}

Pipeline::Pipeline(const void* owner, GraphicsPipelineDescription description)
    : DeviceResource(owner), description_(std::move(description)) {
    for (VertexLayoutDescription& layout : description_.ShaderSet.VertexLayouts) layout = layout.Resolved();
}

Framebuffer::Framebuffer(const void* owner, const FramebufferDescription& description)
    : DeviceResource(owner), colorTargets_(description.ColorTargets) {
    for (const FramebufferAttachmentDescription& target : colorTargets_)
        outputs_.ColorAttachments.push_back({target.Target->Format()});
    // The first target's chosen mip sets the size: width 256 at mip 2 gives 64. Without targets it
    // stays 0 by 0.
    if (!colorTargets_.empty()) {
        width_ = colorTargets_[0].Target->MipWidth(colorTargets_[0].MipLevel);
        height_ = colorTargets_[0].Target->MipHeight(colorTargets_[0].MipLevel);
    }
}

} // namespace kv::platform

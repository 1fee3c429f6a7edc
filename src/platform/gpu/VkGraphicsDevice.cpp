/*
 * Implements the Vulkan backend: resources, command recording, submission and presentation around
 * one shared core that holds the instance, the device and its single queue. A command list stays
 * plain data until it is submitted; a recorder then turns it into a Vulkan command buffer, after
 * the layout changes of new images and the queued buffer updates, and the submission gets the next
 * serial number. Those serials drive lifetime and waiting: polling the fences raises the completed
 * serial, which signals user fences, recycles command buffers and runs postponed destructions,
 * while mapping a staging resource waits for the serial that last used it. Presenting takes the
 * same submission path and blits an intermediate texture onto the surface's image.
 */
#include "platform/gpu/VkGraphicsDevice.h"

#include "common/Errors.h"
#include "common/Overloaded.h"
#include "platform/gpu/CpuMemory.h"
#include "platform/gpu/VkMemory.h"
#include "platform/gpu/VkSurface.h"

#include <SDL.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>

// Conventions of this backend:
// - Texture row 0 is the top of the image. The viewport is flipped (negative height), so clip-space y points up as
//   on the other backends, while framebuffer coordinates (scissor, gl_FragCoord) and windings count from the top.
// - Every image stays in the general layout, so sampling, rendering and copying need no layout changes; images leave
//   the undefined layout in the first submission after their creation. Swapchain images are the exception.
// - Staging textures and buffers are host-visible buffers, mapped for their whole life. Mapping waits until the
//   submitted work that copies from or into the resource has completed.
// - Work runs in submission order: each list begins with a barrier against everything submitted before it, and
//   barriers inside it separate copies from the passes and copies that touch the same resources.
// - Resources bind by position: layout element i is binding i of set s, where s is the layout's index in the
//   pipeline; vertex element j of all the pipeline's vertex layouts, counted in order, is input location j.
// - Vulkan objects of a destroyed resource are destroyed once the work submitted before it has completed.

namespace kv::platform {

namespace {

// Names a selection of error codes; whatever else comes in, positive status codes included, reads
// "error". Check therefore prints the number beside the name.
const char* ResultName(VkResult result) {
    switch (result) {
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "out of host memory";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "out of device memory";
    case VK_ERROR_INITIALIZATION_FAILED: return "initialisation failed";
    case VK_ERROR_DEVICE_LOST: return "device lost";
    case VK_ERROR_LAYER_NOT_PRESENT: return "layer not present";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "extension not present";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "feature not present";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "no compatible driver";
    case VK_ERROR_SURFACE_LOST_KHR: return "surface lost";
    case VK_ERROR_OUT_OF_DATE_KHR: return "out of date";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "format not supported";
    default: return "error";
    }
}

// Treats everything but VK_SUCCESS as a failure, including positive codes such as VK_TIMEOUT and
// VK_SUBOPTIMAL_KHR. Callers that can live with those must sort them out first, as Present and
// WaitForFence do. A failed allocation would read "Creating a buffer failed (out of device memory,
// -2)."
void Check(VkResult result, const char* what) {
    if (result != VK_SUCCESS)
        throw InvalidOperationException(std::string(what) + " failed (" + ResultName(result) + ", " +
                                        std::to_string(static_cast<int>(result)) + ").");
}

constexpr const char* ValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr const char* SurfaceLostMessage = "The Swapchain's underlying surface has been lost.";

// Guards validationHandler and stays locked while the handler runs, so messages from several
// threads arrive one at a time. The mutex is not recursive, so a handler must not call
// SetVulkanValidationHandler.
std::mutex handlerMutex;
VulkanValidationHandler validationHandler;
// Written at each device creation, before the instance is made, so it describes the latest
// creation and not a particular device.
std::atomic<bool> validationActive{false};

// Vulkan calls this on the thread whose API call caused the message, possibly on several threads
// at once and in the middle of that call.
VKAPI_ATTR VkBool32 VKAPI_CALL OnDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT types,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    if ((types & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT) == 0) return VK_FALSE;
    // The severity bits grow with gravity (verbose, info, warning, error), so a plain comparison
    // keeps warnings and errors.
    if (severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) return VK_FALSE;
    // The text belongs to Vulkan and is valid during this callback, so a handler that wants to
    // keep it must copy it. A missing text becomes an empty message, not a null pointer.
    std::string_view message = data && data->pMessage ? data->pMessage : "";
    std::lock_guard lock(handlerMutex);
    if (validationHandler)
        validationHandler(message);
    else
        std::fprintf(stderr, "Vulkan validation: %.*s\n", static_cast<int>(message.size()), message.data());
    // VK_FALSE lets the Vulkan call that caused the message go on; VK_TRUE would ask the layer to
    // abort it.
    return VK_FALSE;
}

// The two format conversions throw on a value outside the enumeration, since a guessed format
// would misread the data. The sampler and blend conversions below fall back to a default instead.
VkFormat ToVk(PixelFormat format) {
    switch (format) {
    case PixelFormat::R8G8B8A8UNorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case PixelFormat::B8G8R8A8UNorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case PixelFormat::R8UNorm: return VK_FORMAT_R8_UNORM;
    case PixelFormat::R32G32B32A32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
    }
    throw ArgumentOutOfRangeException("format");
}

VkFormat ToVk(VertexElementFormat format) {
    switch (format) {
    case VertexElementFormat::Float1: return VK_FORMAT_R32_SFLOAT;
    case VertexElementFormat::Float2: return VK_FORMAT_R32G32_SFLOAT;
    case VertexElementFormat::Float3: return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexElementFormat::Float4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case VertexElementFormat::Int1: return VK_FORMAT_R32_SINT;
    }
    throw ArgumentOutOfRangeException("format");
}

VkSamplerAddressMode ToVk(SamplerAddressMode mode) {
    switch (mode) {
    case SamplerAddressMode::Wrap: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case SamplerAddressMode::Mirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case SamplerAddressMode::Clamp: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
    return VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

VkBlendFactor ToVk(BlendFactor factor) {
    switch (factor) {
    case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case BlendFactor::SourceAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::InverseSourceAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestinationAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::InverseDestinationAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SourceColor: return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::InverseSourceColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::DestinationColor: return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::InverseDestinationColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    }
    return VK_BLEND_FACTOR_ONE;
}

VkBlendOp ToVk(BlendFunction function) {
    switch (function) {
    case BlendFunction::Add: return VK_BLEND_OP_ADD;
    case BlendFunction::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendFunction::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendFunction::Minimum: return VK_BLEND_OP_MIN;
    case BlendFunction::Maximum: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

class VkUserFence;
struct VkBuf;
struct VkTex;

// One submitted command buffer and what must live until it has completed.
struct InFlight {
    // Submit increments the counter before it stores the value here, so real serials start at 1
    // and 0 can stand for "not submitted" or "not used yet".
    std::uint64_t Serial = 0;
    VkFence Fence = VK_NULL_HANDLE;
    VkCommandBuffer Commands = VK_NULL_HANDLE;
    // Not owned. ~VkUserFence takes itself out of these lists, so a fence may be destroyed while
    // its submission is still running and is then simply not signalled.
    std::vector<VkUserFence*> UserFences;
    // Host memory from which this submission's buffer updates are copied; null when it has none.
    // It must live until the GPU has read it, so CompleteFront frees it.
    VkBuffer Upload = VK_NULL_HANDLE;
    VkAllocation UploadMemory;
};

// A write to a buffer outside of command lists, kept until the next submission records it. Buffer
// is not owned: ~VkBuf removes its own entries, so the pointers left here refer to living buffers.
// Data is a copy, so the caller's memory may go as soon as the update call returns.
struct PendingUpdate {
    VkBuf* Buffer;
    std::uint32_t Offset;
    std::vector<std::byte> Data;
};

// The instance, device and queue, shared by the device and its resources, so that a resource may outlive the
// device object. Everything mutable is guarded by Mutex (recursive: destroying resources re-enters it).
struct VkCore {
    VkInstance Instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT Messenger = VK_NULL_HANDLE;
    VkPhysicalDevice Physical = VK_NULL_HANDLE;
    VkDevice Device = VK_NULL_HANDLE;
    VkQueue Queue = VK_NULL_HANDLE;
    std::uint32_t QueueFamily = 0;
    VkPhysicalDeviceProperties Properties{};
    VkPhysicalDeviceMemoryProperties MemoryProperties{};
    std::unique_ptr<VkMemoryAllocator> Allocator;
    // Command buffers come from this one pool. Vulkan wants access to a pool serialised, which
    // covers recording into its buffers as well, so all of that happens with Mutex held.
    VkCommandPool Pool = VK_NULL_HANDLE;

    std::recursive_mutex Mutex;
    // Serial of the newest accepted submission. Completed trails it and is as fresh as the last
    // poll: the GPU may be further along than Completed says, but not the other way round.
    std::uint64_t Submitted = 0;
    std::uint64_t Completed = 0;
    // Oldest first, with rising serials, as one queue takes the submissions in this order.
    // Completion is looked for at the front.
    std::deque<InFlight> Running;
    std::vector<VkFence> FreeFences;
    std::vector<VkCommandBuffer> FreeCommandBuffers;
    // Each entry carries the value of Submitted at the time it was added, so the serials do not
    // decrease and Poll may stop at the first entry that still has to wait.
    std::deque<std::pair<std::uint64_t, std::function<void()>>> Retired;
    // Images whose contents and layout are still undefined. An entry leaves when a submission that
    // carries its layout change has been accepted, or when the texture is destroyed before that.
    std::vector<VkTex*> UninitialisedImages;
    std::vector<PendingUpdate> PendingUpdates;
    // Keyed by the attachment formats and the index of the cleared attachment (-1 for none).
    // Entries live as long as the core, so a returned pass can be kept without owning it, as VkFb
    // does.
    std::map<std::pair<std::vector<VkFormat>, int>, VkRenderPass> RenderPasses;

    // Runs when the last owner, a resource or the device object, lets go of the core. The order
    // matters: the GPU goes idle, then the postponed destructions run while device and allocator
    // still exist, then the pool takes its command buffers along, then the memory goes, and the
    // device after it. The tests on the handles let a core whose creation stopped halfway be torn
    // down as well.
    ~VkCore() {
        if (Device) {
            vkDeviceWaitIdle(Device);
            Poll();
            // The device is idle, so whatever is still listed may go now, whichever serial it was
            // waiting for.
            for (auto& [serial, destroy] : Retired) destroy();
            Retired.clear();
            for (auto& [formats, pass] : RenderPasses) vkDestroyRenderPass(Device, pass, nullptr);

            for (VkFence fence : FreeFences) vkDestroyFence(Device, fence, nullptr);
            if (Pool) vkDestroyCommandPool(Device, Pool, nullptr);
            Allocator.reset();
            vkDestroyDevice(Device, nullptr);
        }
        if (Messenger) {
            // Functions of the debug extension are not exported by the Vulkan loader and have to
            // be looked up by name. The messenger must go before the instance it was created from.
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(Instance, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy) destroy(Instance, Messenger, nullptr);
        }
        if (Instance) vkDestroyInstance(Instance, nullptr);
    }

    // Runs `destroy` once the work submitted so far has completed.
    void Retire(std::function<void()> destroy) {
        // With nothing outstanding the destruction runs at once, on the calling thread. Otherwise
        // it is filed under the newest serial, because nobody tracks which submissions really use
        // the object. With Submitted at 7 and Completed at 5, it runs when Poll has seen
        // submission 7 finish.
        std::lock_guard lock(Mutex);
        if (Completed >= Submitted) {
            destroy();
            return;
        }
        Retired.emplace_back(Submitted, std::move(destroy));
    }

    // Does nothing for an empty pair, so owners can call it without checking. The lambda may keep
    // a bare `this`, since the list it waits in is a member of the same core and is emptied in the
    // destructor.
    void DestroyBuffer(VkBuffer buffer, VkAllocation memory) {
        if (!buffer && !memory.Memory) return;
        Retire([this, buffer, memory] {
            if (buffer) vkDestroyBuffer(Device, buffer, nullptr);
            Allocator->Free(memory);
        });
    }

    // Takes note of completed submissions: signals their fences, recycles their command buffers and runs the
    // destructions that waited for them.
    void Poll();
    // Needs Mutex held, Running not empty, and the front submission's fence already signalled; it
    // checks none of this itself.
    void CompleteFront();

    // Waits until the submission with that serial has completed.
    void WaitForSerial(std::uint64_t serial) {
        // Waiting on the front again and again is enough because the queue is worked off in order:
        // with 5, 6 and 7 running, a wait for 6 completes 5 and 6. Serial 0, or one already
        // completed, waits for nothing, and a serial that was not submitted yet ends when Running
        // is empty. Mutex stays locked meanwhile, so other threads that need the core wait too.
        std::lock_guard lock(Mutex);
        while (Completed < serial && !Running.empty()) {
            Check(vkWaitForFences(Device, 1, &Running.front().Fence, VK_TRUE, UINT64_MAX), "Waiting for the GPU");
            CompleteFront();
        }
        // CompleteFront does not run the postponed destructions; this call does, and it also picks
        // up later submissions that have finished in the meantime.
        Poll();
    }

    // A render pass over attachments of these formats that loads them, except the one `cleared` names (when not
    // -1), which it clears. All of them are compatible with each other.
    VkRenderPass RenderPass(const std::vector<VkFormat>& formats, int cleared = -1) {
        std::lock_guard lock(Mutex);
        // The number of distinct passes stays small: one per combination of target formats, plus
        // one per attachment index that opened a pass with a clear.
        std::pair key{formats, cleared};
        auto found = RenderPasses.find(key);
        if (found != RenderPasses.end()) return found->second;
        std::vector<VkAttachmentDescription> attachments;
        std::vector<VkAttachmentReference> references;
        for (std::size_t i = 0; i < formats.size(); ++i) {
            VkAttachmentDescription a{};
            a.format = formats[i];
            a.samples = VK_SAMPLE_COUNT_1_BIT;
            // For two targets and `cleared` = 1, attachment 0 is loaded and attachment 1 is
            // cleared; with the default -1 no index matches and both are loaded. Loading keeps
            // what earlier passes drew, so a pass can be ended for a copy and taken up again.
            a.loadOp = static_cast<int>(i) == cleared ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
            a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            // Both layouts are the general one that the images already have, so beginning and
            // ending a pass changes no layout.
            a.initialLayout = VK_IMAGE_LAYOUT_GENERAL;
            a.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
            attachments.push_back(a);
            // References are in the same order as the formats, so a target's index is also its
            // colour attachment number in shaders, blend states and clears.
            references.push_back({static_cast<std::uint32_t>(i), VK_IMAGE_LAYOUT_GENERAL});
        }
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = static_cast<std::uint32_t>(references.size());
        subpass.pColorAttachments = references.data();
        VkRenderPassCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        ci.attachmentCount = static_cast<std::uint32_t>(attachments.size());
        ci.pAttachments = attachments.data();
        // No subpass dependencies are declared. The order between a pass and the work around it
        // comes from the barriers that Recorder puts outside of passes.
        ci.subpassCount = 1;
        ci.pSubpasses = &subpass;
        VkRenderPass pass = VK_NULL_HANDLE;
        Check(vkCreateRenderPass(Device, &ci, nullptr, &pass), "Creating a render pass");
        RenderPasses.emplace(std::move(key), pass);
        return pass;
    }

    bool SupportsLinearFilter(VkFormat format) const {
        VkFormatProperties properties{};
        // The features of optimal tiling are the ones that count, since VkTex creates its images
        // with that tiling.
        vkGetPhysicalDeviceFormatProperties(Physical, format, &properties);
        return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
    }
};

// A fence as users see it: a flag in the base class, raised from CompleteFront. It holds no Vulkan
// fence, because those belong to the submissions and are reused.
class VkUserFence final : public Fence {
public:
    VkUserFence(std::shared_ptr<VkCore> core, bool signaled) : Fence(core.get(), signaled), core_(std::move(core)) {}
    ~VkUserFence() override {
        // The core may be about to signal this fence from another thread, so it leaves the running
        // submissions under the mutex.
        std::lock_guard lock(core_->Mutex);
        for (InFlight& f : core_->Running) std::erase(f.UserFences, this);
    }
    // WaitForFence uses it to find the running submission. Submitting the fence again overwrites
    // the value, so it names the latest submission.
    std::uint64_t Serial = 0; // the submission that signals it; guarded by the core's mutex

private:
    std::shared_ptr<VkCore> core_;
};

// Takes the oldest submission off the queue, raises Completed, signals its user fences and puts
// its Vulkan fence and command buffer back for reuse. The upload buffer is destroyed directly and
// not through Retire, because the one submission that read it has just completed.
void VkCore::CompleteFront() {
    InFlight done = std::move(Running.front());
    Running.pop_front();
    Completed = std::max(Completed, done.Serial);
    for (VkUserFence* fence : done.UserFences) fence->Signal();
    // A fence has to be unsignalled before vkQueueSubmit accepts it again, so it is reset before
    // it joins the free list.
    vkResetFences(Device, 1, &done.Fence);
    FreeFences.push_back(done.Fence);
    vkResetCommandBuffer(done.Commands, 0);
    FreeCommandBuffers.push_back(done.Commands);
    if (done.Upload) vkDestroyBuffer(Device, done.Upload, nullptr);
    Allocator->Free(done.UploadMemory);
}

// Does not block. It looks at the front fence and stops at the first submission that is still
// running; those behind it are not asked about. Since destructions run from here, any caller may
// end up destroying other resources' Vulkan objects.
void VkCore::Poll() {
    std::lock_guard lock(Mutex);
    while (!Running.empty() && vkGetFenceStatus(Device, Running.front().Fence) == VK_SUCCESS) CompleteFront();
    // With nothing running there is nothing left to wait for, so destructions filed under any past
    // serial become due.
    if (Running.empty()) Completed = Submitted;
    while (!Retired.empty() && Retired.front().first <= Completed) {
        // Moved out and popped before it runs, so the list is already consistent if the
        // destruction comes back to the core; the mutex is recursive and would let it in.
        auto destroy = std::move(Retired.front().second);
        Retired.pop_front();
        destroy();
    }
}

// Where a staging texture's subresources lie in its buffer: mip + layer × mips, rows tightly packed, each
// subresource starting on 16 bytes.
std::vector<SubresourceLayout> StagingLayouts(const TextureDescription& d, std::size_t& total) {
    // Traced for a 5×3 texture of 4-byte pixels with two mips: mip 0 has rows of 20 bytes and
    // takes 60 bytes at offset 0; mip 1 is 2×1, so 8 bytes, and starts at 64, which is 60 rounded
    // up to 16. The end, 72, rounds up to a total of 80.
    std::uint32_t bpp = BytesPerPixel(d.Format);
    std::vector<SubresourceLayout> layouts;
    std::size_t offset = 0;
    for (std::uint32_t layer = 0; layer < LayerCount(d); ++layer)
        for (std::uint32_t mip = 0; mip < d.MipLevels; ++mip) {
            // Each mip halves the size, rounded down but not below 1: a width of 5 gives 5, 2, 1,
            // 1.
            std::uint64_t w = std::max(1u, d.Width >> mip), h = std::max(1u, d.Height >> mip);
            std::uint64_t depthPitch = w * bpp * h;
            // The product is formed in 64 bits and checked before it is narrowed, because the
            // pitches in SubresourceLayout are 32-bit values.
            if (depthPitch > UINT32_MAX)
                throw ArgumentOutOfRangeException("description", "A texture layer of more than 4 GiB cannot be mapped.");
            SubresourceLayout l;
            l.Offset = offset;
            l.RowPitch = static_cast<std::uint32_t>(w * bpp);
            l.DepthPitch = static_cast<std::uint32_t>(depthPitch);
            l.SizeInBytes = l.DepthPitch;
            // A copy between buffer and image needs a buffer offset that is a multiple of the
            // texel size. 16 bytes is the largest texel among the formats ToVk knows, so this
            // rounding suits them all.
            offset = (offset + l.SizeInBytes + 15) & ~std::size_t{15};
            layouts.push_back(l);
        }
    // Vulkan refuses buffers of size 0, so a description without subresources still gets a few
    // bytes.
    total = std::max<std::size_t>(offset, 16);
    return layouts;
}

// Creates a buffer and binds memory to it. The caller owns both parts and gives them back
// together, usually through VkCore::DestroyBuffer, which waits until the GPU is done with them.
std::pair<VkBuffer, VkAllocation> MakeBuffer(VkCore& core, VkDeviceSize size, VkBufferUsageFlags usage,
                                             bool hostVisible) {
    VkBufferCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    ci.size = size;
    ci.usage = usage;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    Check(vkCreateBuffer(core.Device, &ci, nullptr, &buffer), "Creating a buffer");
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(core.Device, buffer, &requirements);
    VkAllocation memory;
    try {
        // Coherent memory needs no flush after CPU writes and no invalidation before CPU reads.
        // Map, UpdateBuffer and FinishCapture rely on that, as they touch the mapped bytes without
        // either.
        if (hostVisible) {
            memory = core.Allocator->Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        } else if (VkMemoryAllocator::FindMemoryType(core.MemoryProperties, requirements.memoryTypeBits,
                                                     VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) >= 0) {
            memory = core.Allocator->Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        } else {
            // No fitting memory type is device-local, so the request is made without asking for
            // any property.
            memory = core.Allocator->Allocate(requirements, 0);
        }
        Check(vkBindBufferMemory(core.Device, buffer, memory.Memory, memory.Offset), "Binding buffer memory");
        // Host memory starts out zeroed, as staging memory does on the other backends; never what it held before.
        if (memory.Mapped) std::memset(memory.Mapped, 0, size);
    } catch (...) {
        // The GPU has not seen this buffer yet, so it can go at once without being retired.
        vkDestroyBuffer(core.Device, buffer, nullptr);
        core.Allocator->Free(memory);
        throw;
    }
    return {buffer, memory};
}

// A texture is either an image with views or, for staging use, a plain buffer with one computed
// layout per subresource. The other half stays null, and IsStaging tells them apart by the buffer.
// Code that receives a VkTex has to ask before it uses Image or Memory.Mapped.
struct VkTex final : public Texture {
    // The base class is initialised before the members, so core.get() still reads the pointer that
    // is moved into Core afterwards.
    VkTex(std::shared_ptr<VkCore> core, const TextureDescription& d)
        : Texture(core.get(), d), Maps(d.MipLevels * platform::LayerCount(d)), Core(std::move(core)),
          VkFormatValue(ToVk(d.Format)) {
        // Staging textures leave the constructor here and do not join UninitialisedImages, as a
        // buffer has no layout to set.
        if (HasFlag(d.Usage, TextureUsage::Staging)) {
            std::size_t total = 0;
            Layouts = StagingLayouts(d, total);
            std::tie(Buffer, Memory) = MakeBuffer(*Core, total, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
            return;
        }
        VkImageCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        ci.imageType = VK_IMAGE_TYPE_2D;
        ci.format = VkFormatValue;
        ci.extent = {d.Width, d.Height, 1};
        ci.mipLevels = d.MipLevels;
        ci.arrayLayers = platform::LayerCount(d);
        // Without this flag Vulkan does not allow a cube view of the image.
        if (IsCubemap()) ci.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
        ci.samples = VK_SAMPLE_COUNT_1_BIT;
        ci.tiling = VK_IMAGE_TILING_OPTIMAL;
        // CopyTexture may read from or write to any texture, and the swapchain's texture is the
        // source of a blit, so both transfer uses are always asked for.
        ci.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        if (HasFlag(d.Usage, TextureUsage::Sampled)) ci.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
        if (HasFlag(d.Usage, TextureUsage::RenderTarget)) ci.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        Check(vkCreateImage(Core->Device, &ci, nullptr, &Image), "Creating an image");
        try {
            VkMemoryRequirements requirements;
            vkGetImageMemoryRequirements(Core->Device, Image, &requirements);
            Memory = Core->Allocator->Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
            Check(vkBindImageMemory(Core->Device, Image, Memory.Memory, Memory.Offset), "Binding image memory");
            if (IsCubemap()) {
                // One cube view over the six faces. Cube maps get no 2D or array view, which is
                // why VkSet::Get refuses to bind them to another kind of sampler.
                ViewCube = MakeView(VK_IMAGE_VIEW_TYPE_CUBE, 0, d.MipLevels, 0, 6);
            } else if (HasFlag(d.Usage, TextureUsage::Sampled)) {
                // A plain 2D view shows a single layer, so it exists for one-layer textures alone.
                // The array view is made in either case, so that a one-layer texture can also be
                // read by a shader that declares an array.
                if (d.ArrayLayers == 1) View2D = MakeView(VK_IMAGE_VIEW_TYPE_2D, 0, d.MipLevels, 0, 1);
                ViewArray = MakeView(VK_IMAGE_VIEW_TYPE_2D_ARRAY, 0, d.MipLevels, 0, d.ArrayLayers);
            }
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so what was
            // created so far is given back here.
            Destroy();
            throw;
        }
        // Joins the list last, so a texture whose creation failed leaves no pointer behind in the
        // core.
        std::lock_guard lock(Core->Mutex);
        Core->UninitialisedImages.push_back(this);
    }
    ~VkTex() override {
        {
            // A texture may die before any submission has set its layout. Submit reads Image
            // through every pointer in this list, so the entry must go first.
            std::lock_guard lock(Core->Mutex);
            std::erase(Core->UninitialisedImages, this);
        }
        Destroy();
    }

    // The caller owns the returned view. The constructor stores its views for Destroy, while a
    // framebuffer asks for views of its own and destroys them itself.
    VkImageView MakeView(VkImageViewType type, std::uint32_t mip, std::uint32_t mips, std::uint32_t layer,
                         std::uint32_t layers) const {
        VkImageViewCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        ci.image = Image;
        ci.viewType = type;
        ci.format = VkFormatValue;
        ci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, mip, mips, layer, layers};
        VkImageView view = VK_NULL_HANDLE;
        Check(vkCreateImageView(Core->Device, &ci, nullptr, &view), "Creating an image view");
        return view;
    }

    // Copies the handles into the destruction, because this object may be gone by the time it
    // runs. It captures the core as a bare pointer: a shared one, stored in the core's own list,
    // would keep the core alive through itself. Views go before the image they show, and the
    // memory goes last.
    void Destroy() {
        VkCore* core = Core.get();
        VkImage image = Image;
        VkImageView views[3] = {View2D, ViewArray, ViewCube};
        VkBuffer buffer = Buffer;
        VkAllocation memory = Memory;
        Core->Retire([core, image, views, buffer, memory] {
            for (VkImageView view : views)
                if (view) vkDestroyImageView(core->Device, view, nullptr);
            if (image) vkDestroyImage(core->Device, image, nullptr);
            if (buffer) vkDestroyBuffer(core->Device, buffer, nullptr);
            core->Allocator->Free(memory);
        });
        Image = VK_NULL_HANDLE;
        Buffer = VK_NULL_HANDLE;
        Memory = {};
    }

    bool IsStaging() const { return Buffer != VK_NULL_HANDLE; }

    // One entry per subresource, numbered like Layouts, so different mips and layers can be mapped
    // independently.
    MapState Maps;
    std::shared_ptr<VkCore> Core;
    VkFormat VkFormatValue;
    VkImage Image = VK_NULL_HANDLE;
    VkImageView View2D = VK_NULL_HANDLE, ViewArray = VK_NULL_HANDLE, ViewCube = VK_NULL_HANDLE;
    VkBuffer Buffer = VK_NULL_HANDLE;
    VkAllocation Memory;
    std::vector<SubresourceLayout> Layouts;
    // Serial of the latest submission that copied from or into this staging texture; 0 when there
    // was none. Atomic, because Map reads it before the core's mutex is taken.
    std::atomic<std::uint64_t> LastUse{0};
};

// Staging buffers sit in mapped host memory and are written directly. Other buffers are written
// through a copy on the GPU, either queued as a PendingUpdate or recorded from a command list.
struct VkBuf final : public DeviceBuffer {
    VkBuf(std::shared_ptr<VkCore> core, const BufferDescription& d)
        : DeviceBuffer(core.get(), d), Maps(1), Core(std::move(core)) {
        // Every buffer may be the source or target of a copy, and UpdateBuffer reaches unmapped
        // buffers by copying into them, so the transfer uses are set whatever the description
        // says.
        VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        if (HasFlag(d.Usage, BufferUsage::VertexBuffer)) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        if (HasFlag(d.Usage, BufferUsage::IndexBuffer)) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
        if (HasFlag(d.Usage, BufferUsage::UniformBuffer)) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        std::tie(Buffer, Memory) = MakeBuffer(*Core, d.SizeInBytes, usage, IsStaging());
    }
    ~VkBuf() override {
        {
            std::lock_guard lock(Core->Mutex);
            // Updates that no submission has picked up are dropped with the buffer. Left in place,
            // the next Submit would write through a dangling pointer.
            std::erase_if(Core->PendingUpdates, [this](const PendingUpdate& u) { return u.Buffer == this; });
        }
        Core->DestroyBuffer(Buffer, Memory);
    }
    bool IsStaging() const { return HasFlag(Usage(), BufferUsage::Staging); }

    MapState Maps;
    std::shared_ptr<VkCore> Core;
    VkBuffer Buffer = VK_NULL_HANDLE;
    VkAllocation Memory;
    std::atomic<std::uint64_t> LastUse{0};
};

// A linear sampler comes as a pair, the linear one and a point one with the same addressing;
// VkSet::Get chooses between them. For a point sampler Unfiltered stays null and Handle serves in
// both cases.
struct VkSamp final : public Sampler {
    VkSamp(std::shared_ptr<VkCore> core, const SamplerDescription& d) : Sampler(core.get(), d), Core(std::move(core)) {
        bool linear = d.Filter == SamplerFilter::MinLinearMagLinear;
        VkSamplerCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        ci.magFilter = ci.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
        ci.mipmapMode = linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
        ci.addressModeU = ToVk(d.AddressModeU);
        ci.addressModeV = ToVk(d.AddressModeV);
        ci.addressModeW = ToVk(d.AddressModeW);
        // The zeroed structure would hold sampling at the first mip; this opens the whole chain.
        ci.maxLod = VK_LOD_CLAMP_NONE;
        Check(vkCreateSampler(Core->Device, &ci, nullptr, &Handle), "Creating a sampler");
        // Formats the device cannot filter are read through a point sampler of the same addressing.
        if (linear) {
            ci.magFilter = ci.minFilter = VK_FILTER_NEAREST;
            ci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
            Check(vkCreateSampler(Core->Device, &ci, nullptr, &Unfiltered), "Creating a sampler");
        }
    }
    ~VkSamp() override {
        VkCore* core = Core.get();
        VkSampler handles[2] = {Handle, Unfiltered};
        Core->Retire([core, handles] {
            for (VkSampler s : handles)
                if (s) vkDestroySampler(core->Device, s, nullptr);
        });
    }
    std::shared_ptr<VkCore> Core;
    VkSampler Handle = VK_NULL_HANDLE, Unfiltered = VK_NULL_HANDLE;
};

// What a shader declares, read from its SPIR-V: the entry points and, per (set, binding), whether an image is arrayed.
struct SpirvInfo {
    // A module may hold several entry points, also several of one name for different stages, so
    // both values are kept and compared.
    std::vector<std::pair<std::uint32_t, std::string>> EntryPoints; // execution model, name
    std::map<std::pair<std::uint32_t, std::uint32_t>, bool> ArrayedImages;
    std::set<std::pair<std::uint32_t, std::uint32_t>> CubeImages;
    // Locations of user-declared inputs. VkPipe uses those of the vertex shader to leave out
    // attributes that nobody reads.
    std::set<std::uint32_t> InputLocations;
};

// Walks the instructions once and notes facts by result id, then goes from each variable over its
// pointer type to the image type. The second step has to wait for the end of the walk: in SPIR-V
// the decorations stand before the types and variables they talk about.
SpirvInfo Reflect(const std::vector<std::uint32_t>& words) {
    SpirvInfo info;
    std::map<std::uint32_t, std::uint32_t> sets, bindings, locations, pointee, variableType, storage;
    std::map<std::uint32_t, bool> imageArrayed;
    std::set<std::uint32_t> cubeTypes;
    std::set<std::uint32_t> builtins;
    std::vector<std::uint32_t> variables;
    // Five header words come first. After that, the first word of an instruction holds its length
    // in words in the upper half and its opcode in the lower: 0x0004003B is a variable (59) of 4
    // words.
    for (std::size_t i = 5; i < words.size();) {
        std::uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
        // A length of 0 would keep the loop on the same word for ever, and a length past the end
        // would read beyond the vector.
        if (count == 0 || i + count > words.size()) throw InvalidOperationException("The SPIR-V module is malformed.");
        const std::uint32_t* w = &words[i];
        switch (op) {
        case 15: // OpEntryPoint
            if (count >= 4) {
                // The name is packed into words and ends with a zero byte. strnlen stops at the
                // end of the instruction in case that byte is missing.
                const char* name = reinterpret_cast<const char*>(&w[3]);
                std::size_t max = (count - 3) * 4;
                info.EntryPoints.emplace_back(w[1], std::string(name, strnlen(name, max)));
            }
            break;
        case 71: // OpDecorate
            // Here w[1] is the decorated id, w[2] the kind of decoration and w[3] its value. The
            // length is tested per kind, because a built-in mark is recognised without reading a
            // value.
            if (count >= 4 && w[2] == 34) sets[w[1]] = w[3];
            if (count >= 4 && w[2] == 33) bindings[w[1]] = w[3];
            if (count >= 4 && w[2] == 30) locations[w[1]] = w[3];
            if (count >= 3 && w[2] == 11) builtins.insert(w[1]);
            break;
        case 25: // OpTypeImage
            // The array flag is stored for every image type, false included, so that the map also
            // tells whether an id is an image type at all.
            if (count >= 6) imageArrayed[w[1]] = w[5] != 0;
            if (count >= 6 && w[3] == 3) cubeTypes.insert(w[1]);
            break;
        case 32: // OpTypePointer
            if (count >= 4) pointee[w[1]] = w[3];
            break;
        case 59: // OpVariable
            if (count >= 4) {
                variableType[w[2]] = w[1];
                storage[w[2]] = w[3];
                variables.push_back(w[2]);
            }
            break;
        default: break;
        }
        i += count;
    }
    for (std::uint32_t variable : variables) {
        // Storage class 1 holds the inputs of a stage. Built-in inputs, such as the vertex index,
        // come from the pipeline and not from a vertex buffer, so they are not counted.
        if (storage[variable] == 1 && locations.contains(variable) && !builtins.contains(variable))
            info.InputLocations.insert(locations[variable]);
        // Only variables with both a set and a binding are resources; inputs, outputs and private
        // variables end here.
        if (!sets.contains(variable) || !bindings.contains(variable)) continue;
        // Buffers and samplers have no entry in imageArrayed, so they add nothing to the result.
        auto type = imageArrayed.find(pointee[variableType[variable]]);
        if (type != imageArrayed.end()) info.ArrayedImages[{sets[variable], bindings[variable]}] = type->second;
        if (cubeTypes.contains(pointee[variableType[variable]])) info.CubeImages.insert({sets[variable], bindings[variable]});
    }
    return info;
}

struct VkShaderResource final : public Shader {
    VkShaderResource(const void* owner, const ShaderDescription& d) : Shader(owner, d) {}
};

// The order of Elements fixes the binding numbers. VkSet::Get writes its descriptors by the same
// index and VkPipe's masks use it as bit number, so the three have to be changed together.
struct VkLayout final : public ResourceLayout {
    VkLayout(std::shared_ptr<VkCore> core, const ResourceLayoutDescription& d)
        : ResourceLayout(core.get(), d), Core(std::move(core)) {
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        for (std::size_t i = 0; i < d.Elements.size(); ++i) {
            VkDescriptorSetLayoutBinding b{};
            b.binding = static_cast<std::uint32_t>(i);
            b.descriptorCount = 1;
            b.descriptorType = TypeOf(d.Elements[i].Kind);
            // Stages are not narrowed: a layout element may be read by either stage of the sets that use it.
            b.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
            bindings.push_back(b);
        }
        VkDescriptorSetLayoutCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        ci.bindingCount = static_cast<std::uint32_t>(bindings.size());
        ci.pBindings = bindings.data();
        Check(vkCreateDescriptorSetLayout(Core->Device, &ci, nullptr, &Handle), "Creating a resource layout");
    }
    ~VkLayout() override {
        VkCore* core = Core.get();
        VkDescriptorSetLayout handle = Handle;
        Core->Retire([core, handle] { vkDestroyDescriptorSetLayout(core->Device, handle, nullptr); });
    }
    // Shared by the layout, the pool sizes and the descriptor writes, because Vulkan requires the
    // same type in all three.
    static VkDescriptorType TypeOf(ResourceKind kind) {
        switch (kind) {
        case ResourceKind::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case ResourceKind::TextureReadOnly: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case ResourceKind::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
        }
        return VK_DESCRIPTOR_TYPE_SAMPLER;
    }
    std::shared_ptr<VkCore> Core;
    VkDescriptorSetLayout Handle = VK_NULL_HANDLE;
};

// A resource set becomes a descriptor set per way the pipelines view its textures (plain or arrayed); nearly every
// set is seen in one way only.
struct VkSet final : public ResourceSet {
    // Sizes the pool and limits the cache in Get alike, so the pool cannot run out before the
    // limit is reported.
    static constexpr std::uint32_t MaxVariants = 4;

    VkSet(std::shared_ptr<VkCore> core, const ResourceSetDescription& d) : ResourceSet(core.get(), d), Core(std::move(core)) {
        std::map<VkDescriptorType, std::uint32_t> counts;
        // Sums up what all variants together may need: a layout of two textures and one sampler
        // reserves 8 image descriptors and 4 sampler descriptors.
        for (const auto& e : d.Layout->Elements()) counts[VkLayout::TypeOf(e.Kind)] += MaxVariants;
        std::vector<VkDescriptorPoolSize> sizes;
        for (auto [type, count] : counts) sizes.push_back({type, count});
        VkDescriptorPoolCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        ci.maxSets = MaxVariants;
        ci.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
        ci.pPoolSizes = sizes.data();
        Check(vkCreateDescriptorPool(Core->Device, &ci, nullptr, &Pool), "Creating a descriptor pool");
    }
    ~VkSet() override {
        VkCore* core = Core.get();
        VkDescriptorPool pool = Pool;
        Core->Retire([core, pool] { vkDestroyDescriptorPool(core->Device, pool, nullptr); });
    }

    // The descriptor set whose textures are viewed as the mask says (see VkPipe::ViewMasks).
    VkDescriptorSet Get(std::uint64_t views) {
        // Descriptor sets are made when a pipeline first asks for a mask and are reused from then
        // on. They are not freed one by one but go with the pool. A refused binding throws before
        // anything is allocated, so the cache and the pool stay as they were.
        std::lock_guard lock(mutex_);
        for (auto& [mask, set] : variants_)
            if (mask == views) return set;
        if (variants_.size() >= MaxVariants)
            throw InvalidOperationException("The resource set is bound in too many ways.");
        const auto& elements = Layout().Elements();
        // Sized in full before the loop: the writes keep pointers to these elements until
        // vkUpdateDescriptorSets, and growing the vectors would move them.
        std::vector<VkDescriptorImageInfo> images(elements.size());
        std::vector<VkDescriptorBufferInfo> buffers(elements.size());
        std::vector<VkWriteDescriptorSet> writes;
        // Textures the device cannot filter take the unfiltered form of the set's samplers.
        bool unfilterable = false;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].Kind == ResourceKind::TextureReadOnly &&
                !Core->SupportsLinearFilter(static_cast<VkTex*>(Resources()[i])->VkFormatValue))
                unfilterable = true;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            VkWriteDescriptorSet w{};
            w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            w.dstBinding = static_cast<std::uint32_t>(i);
            w.descriptorCount = 1;
            w.descriptorType = VkLayout::TypeOf(elements[i].Kind);
            BindableResource* resource = Resources()[i];
            switch (elements[i].Kind) {
            case ResourceKind::UniformBuffer: {
                auto* b = static_cast<VkBuf*>(resource);
                buffers[i] = {b->Buffer, 0, b->SizeInBytes()};
                w.pBufferInfo = &buffers[i];
                break;
            }
            case ResourceKind::TextureReadOnly: {
                auto* t = static_cast<VkTex*>(resource);
                // The mask packs two bits per binding. 0x200000004 has bit 2 set, so binding 2 is
                // read as an array, and bit 33, so binding 1 (33 - 32) is read as a cube map.
                bool asArray = (views >> i) & 1, asCube = (views >> (i + 32)) & 1;
                // Tested in both directions, because the view must have the shape that the shader
                // declares, and a texture has either the cube view or the others.
                if (asCube != t->IsCubemap())
                    throw InvalidOperationException(asCube ? "A texture that is not a cube map is bound to a cube sampler."
                                                           : "A cube map is bound to a sampler that is not a cube sampler.");
                if (asCube) {
                    images[i].imageView = t->ViewCube;
                    images[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
                    w.pImageInfo = &images[i];
                    break;
                }
                // Textures with several layers have no View2D, so this also keeps a null view out
                // of the descriptor. One-layer textures pass in both forms.
                if (!asArray && t->ArrayLayers() > 1)
                    throw InvalidOperationException("A texture with " + std::to_string(t->ArrayLayers()) +
                                                    " layers is bound to a sampler that is not an array sampler.");
                images[i].imageView = asArray ? t->ViewArray : t->View2D;
                images[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
                w.pImageInfo = &images[i];
                break;
            }
            case ResourceKind::Sampler: {
                auto* s = static_cast<VkSamp*>(resource);
                // Point samplers have no Unfiltered handle and need none, so they keep Handle.
                images[i].sampler = unfilterable && s->Unfiltered ? s->Unfiltered : s->Handle;
                w.pImageInfo = &images[i];
                break;
            }
            }
            writes.push_back(w);
        }
        VkDescriptorSetLayout layout = static_cast<VkLayout&>(Layout()).Handle;
        VkDescriptorSetAllocateInfo ai{};
        ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        ai.descriptorPool = Pool;
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        Check(vkAllocateDescriptorSets(Core->Device, &ai, &set), "Allocating a descriptor set");
        // The target set is filled in afterwards, because it is allocated after all resources have
        // passed the checks above.
        for (VkWriteDescriptorSet& w : writes) w.dstSet = set;
        vkUpdateDescriptorSets(Core->Device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
        variants_.emplace_back(views, set);
        return set;
    }

    std::shared_ptr<VkCore> Core;
    VkDescriptorPool Pool = VK_NULL_HANDLE;

private:
    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, VkDescriptorSet>> variants_;
};

// The words of a SPIR-V module; empty when the source is none.
std::vector<std::uint32_t> SpirvWords(const std::string& source) {
    // The SPIR-V header alone takes five words, or 20 bytes, and a module is made of whole 32-bit
    // words.
    if (source.size() < 20 || source.size() % 4 != 0) return {};
    std::vector<std::uint32_t> words(source.size() / 4);
    // Copied instead of cast, as the bytes of a string need not be aligned for 32-bit reads.
    std::memcpy(words.data(), source.data(), source.size());
    // The first word of every SPIR-V module. A module stored in the opposite byte order fails this
    // test too and counts as no SPIR-V.
    if (words[0] != 0x07230203u) return {};
    return words;
}

// Compiles a stage as far as Vulkan does before a pipeline: the module must be SPIR-V and have the entry point.
std::pair<std::vector<std::uint32_t>, SpirvInfo> CheckedModule(const Shader& shader) {
    const char* stage = shader.Stage() == ShaderStages::Vertex ? "The vertex" : "The fragment";
    std::vector<std::uint32_t> words = SpirvWords(shader.Source());
    if (words.empty()) throw InvalidOperationException(std::string(stage) + " shader did not compile: it is not a SPIR-V module.");
    SpirvInfo info;
    try {
        // Reflect does not know the stage, so its error is caught and thrown again with the stage
        // in front.
        info = Reflect(words);
    } catch (const InvalidOperationException& e) {
        throw InvalidOperationException(std::string(stage) + " shader did not compile: " + e.what());
    }
    // The numbers that SPIR-V uses for the vertex and fragment execution models, as found in the
    // first operand of an entry point.
    std::uint32_t model = shader.Stage() == ShaderStages::Vertex ? 0 : 4;
    // Stage and name must match in the same entry point; a fragment entry of the right name does
    // not do for a vertex shader.
    bool found = std::any_of(info.EntryPoints.begin(), info.EntryPoints.end(),
                             [&](const auto& e) { return e.first == model && e.second == shader.EntryPoint(); });
    if (!found)
        throw InvalidOperationException(std::string(stage) + " shader did not compile: it has no entry point \"" +
                                        shader.EntryPoint() + "\" of its stage.");
    return {std::move(words), std::move(info)};
}

// Keeps the shader modules and the pipeline layout once, and beside them one Vulkan pipeline per
// list of target formats, since a Vulkan pipeline is tied to the formats it draws into.
struct VkPipe final : public Pipeline {
    VkPipe(std::shared_ptr<VkCore> core, const GraphicsPipelineDescription& d) : Pipeline(core.get(), d), Core(std::move(core)) {
        const Shader* vertex = nullptr;
        const Shader* fragment = nullptr;
        // Every stage other than vertex counts as the fragment shader. The description must bring
        // one of each, as both pointers are dereferenced right after.
        for (const Shader* shader : d.ShaderSet.Shaders) (shader->Stage() == ShaderStages::Vertex ? vertex : fragment) = shader;
        auto [vs, vi] = CheckedModule(*vertex);
        auto [fs, fi] = CheckedModule(*fragment);
        vertexEntry_ = vertex->EntryPoint();
        fragmentEntry_ = fragment->EntryPoint();
        ViewMasks.assign(ResourceLayouts().size(), 0);
        // Both stages add to the same masks, so a texture declared as an array in either of them
        // is bound as an array for the whole pipeline.
        for (const SpirvInfo* info : {&vi, &fi}) {
            // Sets beyond the pipeline's layouts are ignored, and so are bindings from 32 on, for
            // which the mask has no bits.
            for (auto [key, arrayed] : info->ArrayedImages)
                if (arrayed && key.first < ViewMasks.size() && key.second < 32) ViewMasks[key.first] |= 1ull << key.second;
            for (auto key : info->CubeImages)
                if (key.first < ViewMasks.size() && key.second < 32) ViewMasks[key.first] |= 1ull << (key.second + 32);
        }
        inputs_ = vi.InputLocations;

        // The pipeline for the described outputs is built here already, so that shader and state
        // errors show up at creation and not at the first draw. For also needs the modules and the
        // layout, so they come first.
        try {
            for (auto [words, module] : {std::pair{&vs, &vertexModule_}, std::pair{&fs, &fragmentModule_}}) {
                VkShaderModuleCreateInfo ci{};
                ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
                ci.codeSize = words->size() * 4;
                ci.pCode = words->data();
                Check(vkCreateShaderModule(Core->Device, &ci, nullptr, module), "Creating a shader module");
            }
            std::vector<VkDescriptorSetLayout> layouts;
            // The position in this list is the set number, and PrepareDraw binds the sets with the
            // same index.
            for (ResourceLayout* layout : ResourceLayouts()) layouts.push_back(static_cast<VkLayout*>(layout)->Handle);
            VkPipelineLayoutCreateInfo li{};
            li.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
            li.setLayoutCount = static_cast<std::uint32_t>(layouts.size());
            li.pSetLayouts = layouts.data();
            Check(vkCreatePipelineLayout(Core->Device, &li, nullptr, &Layout), "Creating a pipeline layout");
            std::vector<VkFormat> formats;
            for (const auto& output : d.Outputs.ColorAttachments) formats.push_back(ToVk(output.Format));
            For(formats);
        } catch (...) {
            Destroy();
            throw;
        }
    }
    ~VkPipe() override { Destroy(); }

    // Also used by the constructor's error path, so any of the handles may still be null.
    void Destroy() {
        VkCore* core = Core.get();
        auto pipelines = pipelines_;
        VkPipelineLayout layout = Layout;
        VkShaderModule modules[2] = {vertexModule_, fragmentModule_};
        Core->Retire([core, pipelines, layout, modules] {
            for (auto& [formats, p] : pipelines) vkDestroyPipeline(core->Device, p, nullptr);
            if (layout) vkDestroyPipelineLayout(core->Device, layout, nullptr);
            for (VkShaderModule m : modules)
                if (m) vkDestroyShaderModule(core->Device, m, nullptr);
        });
        // Clearing the members leaves nothing to destroy a second time.
        pipelines_.clear();
        Layout = VK_NULL_HANDLE;
        vertexModule_ = fragmentModule_ = VK_NULL_HANDLE;
    }

    // The pipeline for framebuffers of these colour formats (a pipeline may draw into targets of other formats
    // than it was described with).
    VkPipeline For(const std::vector<VkFormat>& formats) {
        // Finds the pipeline by its formats or builds it under the lock, so two threads cannot
        // make the same one twice. Viewport and scissor are dynamic, hence targets of any size
        // share a pipeline as long as their formats agree.
        std::lock_guard lock(mutex_);
        auto found = pipelines_.find(formats);
        if (found != pipelines_.end()) return found->second;
        const GraphicsPipelineDescription& d = Description();

        VkPipelineShaderStageCreateInfo stages[2]{};
        stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT,
                     vertexModule_, vertexEntry_.c_str(), nullptr};
        stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT,
                     fragmentModule_, fragmentEntry_.c_str(), nullptr};

        std::vector<VkVertexInputBindingDescription> bindings;
        std::vector<VkVertexInputAttributeDescription> attributes;
        // Runs on over all layouts: with two elements in the first and one in the second, the
        // locations are 0, 1 and 2.
        std::uint32_t location = 0;
        for (std::size_t slot = 0; slot < VertexLayouts().size(); ++slot) {
            const VertexLayoutDescription& layout = VertexLayouts()[slot];
            VkVertexInputBindingDescription b{};
            b.binding = static_cast<std::uint32_t>(slot);
            b.stride = layout.Stride;
            b.inputRate = layout.InstanceStepRate == 0 ? VK_VERTEX_INPUT_RATE_VERTEX : VK_VERTEX_INPUT_RATE_INSTANCE;
            bindings.push_back(b);
            for (const VertexElementDescription& element : layout.Elements) {
                // Inputs that the vertex shader does not declare get no attribute, but their
                // location is still counted, so the ones that follow keep their numbers. The
                // offset is dereferenced without a test, so it must already be set in the layout.
                if (inputs_.contains(location))
                    attributes.push_back({location, b.binding, ToVk(element.Format), *element.Offset});
                ++location;
            }
        }
        VkPipelineVertexInputStateCreateInfo vertexInput{};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
        vertexInput.pVertexBindingDescriptions = bindings.data();
        vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
        vertexInput.pVertexAttributeDescriptions = attributes.data();

        VkPipelineInputAssemblyStateCreateInfo assembly{};

        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = d.Topology == PrimitiveTopology::TriangleStrip ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                                                                           : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        // Counts without values: the rectangles come from vkCmdSetViewport and vkCmdSetScissor
        // while recording, and drawing before both are set is not valid.
        VkPipelineViewportStateCreateInfo viewport{};
        viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster{};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = d.RasterizerState.CullMode == FaceCullMode::None   ? VK_CULL_MODE_NONE
                          : d.RasterizerState.CullMode == FaceCullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                                             : VK_CULL_MODE_FRONT_BIT;
        // Windings are described as seen on screen, which is how framebuffer coordinates count them.
        raster.frontFace = d.RasterizerState.Front == FrontFace::Clockwise ? VK_FRONT_FACE_CLOCKWISE
                                                                           : VK_FRONT_FACE_COUNTER_CLOCKWISE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        // Left zeroed, so depth and stencil tests are off; the render passes have no such
        // attachment anyway.
        VkPipelineDepthStencilStateCreateInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        std::vector<VkPipelineColorBlendAttachmentState> blends;
        for (std::size_t i = 0; i < formats.size(); ++i) {
            // Targets beyond the given states reuse the last one: with two states and three
            // targets the indices are 0, 1, 1. At least one state is required, since with none the
            // subtraction would wrap around.
            const BlendAttachmentDescription& a = d.BlendState.AttachmentStates[std::min(i, d.BlendState.AttachmentStates.size() - 1)];
            VkPipelineColorBlendAttachmentState s{};
            s.blendEnable = a.BlendEnabled ? VK_TRUE : VK_FALSE;
            s.srcColorBlendFactor = ToVk(a.SourceColorFactor);
            s.dstColorBlendFactor = ToVk(a.DestinationColorFactor);
            s.colorBlendOp = ToVk(a.ColorFunction);
            s.srcAlphaBlendFactor = ToVk(a.SourceAlphaFactor);
            s.dstAlphaBlendFactor = ToVk(a.DestinationAlphaFactor);
            s.alphaBlendOp = ToVk(a.AlphaFunction);
            s.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                               VK_COLOR_COMPONENT_A_BIT;
            // Blending a format the device cannot blend (32-bit float targets on some devices) writes instead.
            VkFormatProperties fp{};
            vkGetPhysicalDeviceFormatProperties(Core->Physical, formats[i], &fp);
            if ((fp.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) == 0) s.blendEnable = VK_FALSE;
            blends.push_back(s);
        }
        VkPipelineColorBlendStateCreateInfo blend{};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
        blend.pAttachments = blends.data();
        VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic{};
        dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamicStates;

        VkGraphicsPipelineCreateInfo ci{};

        ci.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        ci.stageCount = 2;
        ci.pStages = stages;
        ci.pVertexInputState = &vertexInput;
        ci.pInputAssemblyState = &assembly;
        ci.pViewportState = &viewport;
        ci.pRasterizationState = &raster;
        ci.pMultisampleState = &multisample;
        ci.pDepthStencilState = &depth;
        ci.pColorBlendState = &blend;
        ci.pDynamicState = &dynamic;
        ci.layout = Layout;
        // Built against the pass that loads everything. The passes with a clear are compatible
        // with it, so the same pipeline works after a clear has opened the pass.
        ci.renderPass = Core->RenderPass(formats);
        VkPipeline pipeline = VK_NULL_HANDLE;
        Check(vkCreateGraphicsPipelines(Core->Device, VK_NULL_HANDLE, 1, &ci, nullptr, &pipeline), "Creating a pipeline");
        pipelines_.emplace(formats, pipeline);
        return pipeline;
    }

    std::shared_ptr<VkCore> Core;
    VkPipelineLayout Layout = VK_NULL_HANDLE;
    // Per set: the bindings whose images the shaders read as arrays (low 32 bits) and as cube maps (high 32 bits).
    std::vector<std::uint64_t> ViewMasks;

private:
    std::mutex mutex_;
    std::map<std::vector<VkFormat>, VkPipeline> pipelines_;
    VkShaderModule vertexModule_ = VK_NULL_HANDLE, fragmentModule_ = VK_NULL_HANDLE;
    std::string vertexEntry_, fragmentEntry_;
    std::set<std::uint32_t> inputs_;
};

// Holds one view per target, made for exactly the mip and layer it draws into. The views belong to
// the framebuffer, the textures do not, so a texture has to stay alive as long as it is drawn to.
struct VkFb final : public Framebuffer {
    VkFb(std::shared_ptr<VkCore> core, const FramebufferDescription& d) : Framebuffer(core.get(), d), Core(std::move(core)) {
        std::vector<VkImageView> attachments;
        try {
            for (const FramebufferAttachmentDescription& target : ColorTargets()) {
                auto& texture = static_cast<VkTex&>(*target.Target);
                // Kept because the formats select both the render pass and the pipeline when
                // drawing starts.
                Formats.push_back(texture.VkFormatValue);
                views_.push_back(texture.MakeView(VK_IMAGE_VIEW_TYPE_2D, target.MipLevel, 1, target.ArrayLayer, 1));
            }
            // Any pass compatible with this one may begin the framebuffer, and Recorder uses that
            // when a clear opens the pass.
            Pass = Core->RenderPass(Formats);
            VkFramebufferCreateInfo ci{};
            ci.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
            ci.renderPass = Pass;
            ci.attachmentCount = static_cast<std::uint32_t>(views_.size());
            ci.pAttachments = views_.data();
            ci.width = Width();
            ci.height = Height();
            ci.layers = 1;
            Check(vkCreateFramebuffer(Core->Device, &ci, nullptr, &Handle), "Creating a framebuffer");
        } catch (...) {
            Destroy();
            throw;
        }
    }
    ~VkFb() override { Destroy(); }
    void Destroy() {
        VkCore* core = Core.get();
        auto views = views_;
        VkFramebuffer handle = Handle;
        Core->Retire([core, views, handle] {
            // The framebuffer refers to the views, so it goes first.
            if (handle) vkDestroyFramebuffer(core->Device, handle, nullptr);
            for (VkImageView v : views) vkDestroyImageView(core->Device, v, nullptr);
        });
        views_.clear();
        Handle = VK_NULL_HANDLE;
    }

    std::shared_ptr<VkCore> Core;
    std::vector<VkFormat> Formats;
    VkRenderPass Pass = VK_NULL_HANDLE;
    VkFramebuffer Handle = VK_NULL_HANDLE;

private:
    std::vector<VkImageView> views_;
};

using VkCommands = PlainResource<CommandList>;

// Makes all earlier writes visible to the given stages and accesses. Earlier reads need no access
// bit: the stage dependency alone puts later writes behind them. It must be recorded outside of a
// render pass, since the passes declare no dependency on themselves.
void GlobalBarrier(VkCommandBuffer cb, VkPipelineStageFlags dstStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                   VkAccessFlags dstAccess = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT) {
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, dstStage, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// Records a command list into a Vulkan command buffer.
class Recorder {
public:
    // `upload` is the mapped memory of `uploadBuffer`. Both are null when the submission has no
    // updates, which is fine as UpdateBuffer returns early for empty data.
    Recorder(VkCore& core, VkCommandBuffer cb, std::byte* upload, VkBuffer uploadBuffer)
        : core_(core), cb_(cb), upload_(upload), uploadBuffer_(uploadBuffer) {}

    // Staging resources the recorded copies used; they are marked with the submission's serial.
    std::vector<std::atomic<std::uint64_t>*> StagingUses;

    void Run(const std::vector<GpuCommand>& commands) {
        for (const GpuCommand& command : commands) {
            // The commands that set state mostly just store it. It is applied in PrepareDraw,
            // because bindings may be given before a pass is open and a pass can end between two
            // draws.
            std::visit(Overloaded{
                           [&](const SetFramebufferCommand& c) {
                               // The open pass belongs to the previous framebuffer. The new one
                               // begins with the next draw or clear, so setting a framebuffer
                               // without using it records nothing.
                               EndPass();
                               framebuffer_ = static_cast<VkFb*>(c.Target);
                               // A new framebuffer resets the scissor to its full size; pipeline,
                               // buffers and resource sets stay as they were.
                               scissor_ = {{0, 0}, {framebuffer_->Width(), framebuffer_->Height()}};
                           },
                           [&](const ClearColorTargetCommand& c) { Clear(c); },
                           [&](const SetPipelineCommand& c) {
                               pipeline_ = static_cast<VkPipe*>(c.Target);
                               // The Vulkan pipeline depends on the framebuffer's formats, which
                               // may still change, so it is looked up at the next draw.
                               pipelineBound_ = false;
                           },
                           [&](const SetScissorRectCommand& c) {
                               // Vulkan's scissor offsets are signed while the command's are not.
                               // An X of 3000000000 becomes 2147483647, which still lies right of
                               // any framebuffer and draws nothing.
                               scissor_ = {{static_cast<std::int32_t>(std::min<std::uint32_t>(c.X, INT32_MAX)),
                                            static_cast<std::int32_t>(std::min<std::uint32_t>(c.Y, INT32_MAX))},
                                           {c.Width, c.Height}};
                           },
                           [&](const SetVertexBufferCommand& c) { vertexBuffers_[c.Slot] = c; },
                           [&](const SetIndexBufferCommand& c) { indexBuffer_ = c; },
                           [&](const SetGraphicsResourceSetCommand& c) { sets_[c.Slot] = static_cast<VkSet*>(c.Set); },
                           [&](const DrawCommand& c) {
                               PrepareDraw();
                               vkCmdDraw(cb_, c.VertexCount, c.InstanceCount, c.VertexStart, c.InstanceStart);
                           },
                           [&](const DrawIndexedCommand& c) {
                               PrepareDraw();
                               auto& b = static_cast<VkBuf&>(*indexBuffer_.Buffer);
                               // Bound anew for each indexed draw from the latest command, so an
                               // index buffer must have been set before the first one.
                               vkCmdBindIndexBuffer(cb_, b.Buffer, indexBuffer_.Offset,
                                                    indexBuffer_.Format == IndexFormat::UInt16 ? VK_INDEX_TYPE_UINT16
                                                                                               : VK_INDEX_TYPE_UINT32);
                               vkCmdDrawIndexed(cb_, c.IndexCount, c.InstanceCount, c.IndexStart, c.VertexOffset,
                                                c.InstanceStart);
                           },
                           [&](const UpdateBufferCommand& c) {
                               UpdateBuffer(static_cast<VkBuf&>(*c.Buffer), c.Offset, c.Data.data(), c.Data.size());
                           },
                           [&](const CopyBufferCommand& c) { CopyBuffer(c); },
                           [&](const CopyTextureCommand& c) { CopyTexture(c); },
                       },
                       command);
        }
        // Submit goes on with barriers after this, and a command buffer cannot be ended inside a
        // pass.
        EndPass();
    }

    // Puts the bytes into the next free slice of the upload memory and records a copy from there.
    // Pending updates and update commands both come through here: 64 bytes followed by 32 bytes
    // take the offsets 0 and 64. Submit has sized the memory for the sum of them.
    void UpdateBuffer(VkBuf& buffer, std::uint32_t offset, const std::byte* data, std::size_t size) {
        if (size == 0) return;
        if (buffer.IsStaging()) {
            if (buffer.Maps.IsMapped(0)) throw InvalidOperationException("The staging buffer is mapped.");
            // Written when the list runs, in order with the copies around it.
        }
        // Vulkan does not allow copies inside a render pass. The next draw opens the pass again
        // and loads what was drawn so far.
        EndPass();
        std::memcpy(upload_ + uploadUsed_, data, size);
        // Two updates of the same buffer are a write after a write, so a barrier goes between them
        // and the later one wins.
        Access({uploadBuffer_}, {buffer.Buffer});
        VkBufferCopy region{uploadUsed_, offset, size};
        vkCmdCopyBuffer(cb_, uploadBuffer_, buffer.Buffer, 1, &region);
        uploadUsed_ += size;
        // Lets a later Map wait for this copy, just as for the other copies into staging memory.
        if (buffer.IsStaging()) StagingUses.push_back(&buffer.LastUse);
    }

private:
    // Vulkan's object handles are pointers on 64-bit platforms and plain 64-bit integers on
    // others; the two overloads turn either into one key type. Should a buffer and an image share
    // a value, the result is a barrier too many, not one too few.
    static std::uint64_t Key(const void* handle) { return reinterpret_cast<std::uint64_t>(handle); }
    template <class H>
    static std::uint64_t Key(H handle) requires(!std::is_pointer_v<H>) { return static_cast<std::uint64_t>(handle); }

    // Orders a copy after earlier work that it conflicts with.
    template <class A, class B>
    void Access(std::initializer_list<A> reads, std::initializer_list<B> writes) {
        // Copying A to B notes A as read and B as written. Copying B to C then finds B among the
        // written ones, so a barrier is recorded, both sets are emptied, and B and C are noted.
        // Copying A to D after that needs no barrier. Two reads of one resource do not conflict.
        bool conflict = afterPass_;
        for (A r : reads) conflict = conflict || written_.contains(Key(r));
        for (B w : writes) conflict = conflict || written_.contains(Key(w)) || read_.contains(Key(w));
        if (conflict) {
            GlobalBarrier(cb_);
            written_.clear();
            read_.clear();
            afterPass_ = false;
        }
        for (A r : reads) read_.insert(Key(r));
        for (B w : writes) written_.insert(Key(w));
    }

    // Begins the framebuffer's pass; a clear that opens it becomes the pass's load operation.
    void EnsurePass(const ClearColorTargetCommand* clear = nullptr) {
        // Draws and clears call this freely; it does something for the first one of a pass.
        if (inPass_) return;
        if (!framebuffer_) throw InvalidOperationException("A framebuffer must be set before drawing.");
        // The pass may read or draw into anything that the copies or an earlier pass wrote, and
        // what a draw touches is not tracked, so any earlier work leads to a barrier here. It has
        // to come before the pass begins.
        if (afterPass_ || !written_.empty() || !read_.empty()) GlobalBarrier(cb_);
        written_.clear();
        read_.clear();
        VkRenderPassBeginInfo bi{};
        bi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        bi.renderPass = framebuffer_->Pass;
        bi.framebuffer = framebuffer_->Handle;
        bi.renderArea = {{0, 0}, {framebuffer_->Width(), framebuffer_->Height()}};
        std::vector<VkClearValue> clears;
        if (clear) {
            // The framebuffer was created with the loading pass, and this variant is compatible
            // with it, so the same framebuffer handle is used.
            bi.renderPass = core_.RenderPass(framebuffer_->Formats, static_cast<int>(clear->Index));
            // Vulkan reads the clear values by attachment index. Clearing target 2 takes three
            // entries, of which the first two are ignored because their targets are loaded.
            clears.resize(clear->Index + 1);
            clears[clear->Index].color = {{clear->Color.R, clear->Color.G, clear->Color.B, clear->Color.A}};
            bi.clearValueCount = static_cast<std::uint32_t>(clears.size());
            bi.pClearValues = clears.data();
        }
        vkCmdBeginRenderPass(cb_, &bi, VK_SUBPASS_CONTENTS_INLINE);
        inPass_ = true;
        // The pass may belong to a framebuffer of other formats than the last one, so the pipeline
        // has to be chosen again.
        pipelineBound_ = false;
        // For a height of 600 the viewport starts at y = 600 and is -600 high: clip-space y = 1
        // lands on row 0 and y = -1 on the bottom edge. Negative heights are allowed from Vulkan
        // 1.1 on, which ChooseDevice asks for.
        VkViewport viewport{0, static_cast<float>(framebuffer_->Height()), static_cast<float>(framebuffer_->Width()),
                            -static_cast<float>(framebuffer_->Height()), 0, 1};
        vkCmdSetViewport(cb_, 0, 1, &viewport);
    }

    void EndPass() {
        if (!inPass_) return;
        vkCmdEndRenderPass(cb_);
        inPass_ = false;
        // The resources of a pass are not tracked, so from here on the next copy must assume a
        // conflict.
        afterPass_ = true;
    }

    void Clear(const ClearColorTargetCommand& c) {
        // Clearing through the load operation spares the GPU from loading pixels that would be
        // overwritten. This works for one target; when a second one is cleared, the pass is open
        // already and the code below is used.
        if (!inPass_) {
            EnsurePass(&c);
            return;
        }
        VkClearAttachment attachment{VK_IMAGE_ASPECT_COLOR_BIT, c.Index, {}};
        attachment.clearValue.color = {{c.Color.R, c.Color.G, c.Color.B, c.Color.A}};
        // Covers the whole framebuffer. This clear takes its own rectangle and does not look at
        // the scissor, so it matches what the load operation does.
        VkClearRect rect{{{0, 0}, {framebuffer_->Width(), framebuffer_->Height()}}, 0, 1};
        vkCmdClearAttachments(cb_, 1, &attachment, 1, &rect);
    }

    void PrepareDraw() {
        // Goes first, because beginning a pass resets pipelineBound_.
        EnsurePass();
        if (!pipelineBound_) {
            vkCmdBindPipeline(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_->For(framebuffer_->Formats));
            pipelineBound_ = true;
        }
        // The scissor is dynamic state and cannot be switched off in Vulkan, so a pipeline without
        // scissor test gets the whole framebuffer.
        VkRect2D scissor{{0, 0}, {framebuffer_->Width(), framebuffer_->Height()}};
        if (pipeline_->Description().RasterizerState.ScissorTestEnabled) {
            // Clamped to the framebuffer; an empty rectangle draws nothing.
            std::int64_t x0 = std::min<std::int64_t>(scissor_.offset.x, framebuffer_->Width());
            std::int64_t y0 = std::min<std::int64_t>(scissor_.offset.y, framebuffer_->Height());
            // Added in 64 bits, since offset plus extent may exceed 32. In a framebuffer 800 wide,
            // offset 700 and width 200 give x0 = 700 and x1 = 800, so 100 pixels remain; offset
            // 900 gives 800 and 800, which is empty. x1 is never below x0, so the unsigned width
            // cannot wrap.
            std::int64_t x1 = std::min<std::int64_t>(std::int64_t{scissor_.offset.x} + scissor_.extent.width, framebuffer_->Width());
            std::int64_t y1 = std::min<std::int64_t>(std::int64_t{scissor_.offset.y} + scissor_.extent.height, framebuffer_->Height());
            scissor = {{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)},
                       {static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)}};
        }
        vkCmdSetScissor(cb_, 0, 1, &scissor);
        for (std::size_t s = 0; s < pipeline_->ResourceLayouts().size(); ++s) {
            // Each set of the pipeline's layouts must have been given a resource set. The
            // pipeline's mask picks the descriptor set, so one resource set can serve pipelines
            // that view its textures differently.
            VkDescriptorSet set = sets_[s]->Get(pipeline_->ViewMasks[s]);
            vkCmdBindDescriptorSets(cb_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_->Layout, static_cast<std::uint32_t>(s),
                                    1, &set, 0, nullptr);
        }
        // Buffers are bound for the slots that the pipeline's vertex layouts use; whatever is
        // stored for higher slots is left alone. Each used slot must have been set.
        for (std::size_t slot = 0; slot < pipeline_->VertexLayouts().size(); ++slot) {
            auto& b = static_cast<VkBuf&>(*vertexBuffers_[slot].Buffer);
            VkDeviceSize offset = vertexBuffers_[slot].Offset;
            vkCmdBindVertexBuffers(cb_, static_cast<std::uint32_t>(slot), 1, &b.Buffer, &offset);
        }
    }

    void CopyBuffer(const CopyBufferCommand& c) {
        auto& s = static_cast<VkBuf&>(*c.Source);
        auto& d = static_cast<VkBuf&>(*c.Destination);
        // Checked when the list is submitted, not when it was recorded, as that is when the copy
        // is handed to the GPU. The test precedes the one for size 0, so an empty copy from a
        // mapped buffer is refused as well.
        if ((s.IsStaging() && s.Maps.IsMapped(0)) || (d.IsStaging() && d.Maps.IsMapped(0)))
            throw InvalidOperationException("A copy uses a staging buffer while it is mapped.");
        if (c.SizeInBytes == 0) return;
        EndPass();
        Access({s.Buffer}, {d.Buffer});
        VkBufferCopy region{c.SourceOffset, c.DestinationOffset, c.SizeInBytes};
        vkCmdCopyBuffer(cb_, s.Buffer, d.Buffer, 1, &region);
        if (s.IsStaging()) StagingUses.push_back(&s.LastUse);
        if (d.IsStaging()) StagingUses.push_back(&d.LastUse);
    }

    static void CheckUnmapped(const VkTex& t, std::uint32_t mip, std::uint32_t firstLayer, std::uint32_t layers) {
        if (!t.IsStaging()) return;
        // Looks just at the layers that the copy touches, so other subresources of the same
        // texture may stay mapped.
        for (std::uint32_t layer = firstLayer; layer < firstLayer + layers; ++layer)
            if (t.Maps.IsMapped(t.CalculateSubresource(mip, layer)))
                throw InvalidOperationException("A copy uses a staging texture while it is mapped.");
    }

    // Byte position of a pixel within the staging buffer. With rows of 20 bytes, 4 bytes per pixel
    // and a subresource at offset 0, pixel (2, 1) lies at 0 + 20 + 8 = 28.
    static VkDeviceSize StagingOffset(const VkTex& t, std::uint32_t mip, std::uint32_t layer, std::uint32_t x,
                                      std::uint32_t y) {
        const SubresourceLayout& l = t.Layouts[t.CalculateSubresource(mip, layer)];
        return l.Offset + std::uint64_t{y} * l.RowPitch + std::uint64_t{x} * BytesPerPixel(t.Format());
    }

    void CopyTexture(const CopyTextureCommand& c) {
        auto& s = static_cast<VkTex&>(*c.Source);
        auto& d = static_cast<VkTex&>(*c.Destination);
        CheckUnmapped(s, c.SourceMipLevel, c.SourceBaseArrayLayer, c.LayerCount);
        CheckUnmapped(d, c.DestinationMipLevel, c.DestinationBaseArrayLayer, c.LayerCount);
        EndPass();
        // Taken from the source and used for the destination too, so both formats must have texels
        // of the same size.
        std::uint32_t bpp = BytesPerPixel(s.Format());
        if (s.IsStaging() && d.IsStaging()) {
            Access({s.Buffer}, {d.Buffer});
            // The two textures may have different row pitches, so each row of each layer becomes a
            // region: 3 layers of 4 rows make 12.
            std::vector<VkBufferCopy> rows;
            for (std::uint32_t layer = 0; layer < c.LayerCount; ++layer)
                for (std::uint32_t row = 0; row < c.Height; ++row)
                    rows.push_back({StagingOffset(s, c.SourceMipLevel, c.SourceBaseArrayLayer + layer, c.SourceX, c.SourceY + row),
                                    StagingOffset(d, c.DestinationMipLevel, c.DestinationBaseArrayLayer + layer,
                                                  c.DestinationX, c.DestinationY + row),
                                    std::uint64_t{c.Width} * bpp});
            vkCmdCopyBuffer(cb_, s.Buffer, d.Buffer, static_cast<std::uint32_t>(rows.size()), rows.data());
        } else if (s.IsStaging()) {
            Access({s.Buffer}, {d.Image});
            std::vector<VkBufferImageCopy> regions;
            // One region per layer: between the layers of a staging texture lie the other mips and
            // padding, which a single region over several layers cannot describe.
            for (std::uint32_t layer = 0; layer < c.LayerCount; ++layer) {
                std::uint32_t sub = s.CalculateSubresource(c.SourceMipLevel, c.SourceBaseArrayLayer + layer);
                VkBufferImageCopy r{};
                r.bufferOffset = StagingOffset(s, c.SourceMipLevel, c.SourceBaseArrayLayer + layer, c.SourceX, c.SourceY);
                // Vulkan counts this in texels, not bytes: a pitch of 20 with 4-byte texels is 5.
                // It has to be the full row of the mip, even when the copy is narrower.
                r.bufferRowLength = s.Layouts[sub].RowPitch / bpp;
                r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, c.DestinationMipLevel, c.DestinationBaseArrayLayer + layer, 1};
                r.imageOffset = {static_cast<std::int32_t>(c.DestinationX), static_cast<std::int32_t>(c.DestinationY), 0};
                r.imageExtent = {c.Width, c.Height, 1};
                regions.push_back(r);
            }
            vkCmdCopyBufferToImage(cb_, s.Buffer, d.Image, VK_IMAGE_LAYOUT_GENERAL,
                                   static_cast<std::uint32_t>(regions.size()), regions.data());
        } else if (d.IsStaging()) {
            // The reverse direction, with the buffer now on the writing side. The CPU may read the
            // result when the submission has completed, and Map waits for that.
            Access({s.Image}, {d.Buffer});
            std::vector<VkBufferImageCopy> regions;
            for (std::uint32_t layer = 0; layer < c.LayerCount; ++layer) {
                std::uint32_t sub = d.CalculateSubresource(c.DestinationMipLevel, c.DestinationBaseArrayLayer + layer);
                VkBufferImageCopy r{};
                r.bufferOffset = StagingOffset(d, c.DestinationMipLevel, c.DestinationBaseArrayLayer + layer,
                                               c.DestinationX, c.DestinationY);
                r.bufferRowLength = d.Layouts[sub].RowPitch / bpp;
                r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, c.SourceMipLevel, c.SourceBaseArrayLayer + layer, 1};
                r.imageOffset = {static_cast<std::int32_t>(c.SourceX), static_cast<std::int32_t>(c.SourceY), 0};
                r.imageExtent = {c.Width, c.Height, 1};
                regions.push_back(r);
            }
            vkCmdCopyImageToBuffer(cb_, s.Image, VK_IMAGE_LAYOUT_GENERAL, d.Buffer,
                                   static_cast<std::uint32_t>(regions.size()), regions.data());
        } else {
            Access({s.Image}, {d.Image});
            // Images keep their layers together, so one region covers all of them.
            VkImageCopy r{};
            r.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, c.SourceMipLevel, c.SourceBaseArrayLayer, c.LayerCount};
            r.srcOffset = {static_cast<std::int32_t>(c.SourceX), static_cast<std::int32_t>(c.SourceY), 0};
            r.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, c.DestinationMipLevel, c.DestinationBaseArrayLayer, c.LayerCount};
            r.dstOffset = {static_cast<std::int32_t>(c.DestinationX), static_cast<std::int32_t>(c.DestinationY), 0};
            r.extent = {c.Width, c.Height, 1};
            vkCmdCopyImage(cb_, s.Image, VK_IMAGE_LAYOUT_GENERAL, d.Image, VK_IMAGE_LAYOUT_GENERAL, 1, &r);
        }
        // Noted for either side, as a later Map must not write bytes the GPU still reads, nor read
        // bytes it still writes.
        if (s.IsStaging()) StagingUses.push_back(&s.LastUse);
        if (d.IsStaging()) StagingUses.push_back(&d.LastUse);
    }

    VkCore& core_;
    VkCommandBuffer cb_;
    std::byte* upload_;
    VkBuffer uploadBuffer_;
    // Bytes of the upload memory already given out, which is also the offset of the next slice.
    VkDeviceSize uploadUsed_ = 0;
    bool inPass_ = false, afterPass_ = false, pipelineBound_ = false;
    // What the copies have touched since the last barrier, as keys of buffer and image handles.
    std::unordered_set<std::uint64_t> written_, read_;
    VkFb* framebuffer_ = nullptr;
    VkPipe* pipeline_ = nullptr;
    VkRect2D scissor_{};
    SetIndexBufferCommand indexBuffer_{};
    std::array<SetVertexBufferCommand, CommandList::MaxVertexBuffers> vertexBuffers_{};
    std::array<VkSet*, CommandList::MaxResourceSets> sets_{};
};

class VkFactory final : public ResourceFactory {
public:
    // The core's address becomes the owner that the resources are created under, and CheckOwned
    // compares exactly this pointer.
    explicit VkFactory(std::shared_ptr<VkCore> core) : ResourceFactory(core.get()), core_(std::move(core)) {}

protected:
    std::unique_ptr<Texture> CreateTextureCore(const TextureDescription& d) override { return std::make_unique<VkTex>(core_, d); }
    std::unique_ptr<DeviceBuffer> CreateBufferCore(const BufferDescription& d) override { return std::make_unique<VkBuf>(core_, d); }
    std::unique_ptr<Sampler> CreateSamplerCore(const SamplerDescription& d) override { return std::make_unique<VkSamp>(core_, d); }
    std::unique_ptr<Shader> CreateShaderCore(const ShaderDescription& d) override {
        auto shader = std::make_unique<VkShaderResource>(core_.get(), d);
        // A module that lacks the entry point is refused now, as GLSL shaders entering elsewhere than "main" are;
        // sources that are no SPIR-V fail when a pipeline is made of them, as GLSL that does not compile does.
        if (!SpirvWords(d.Source).empty()) {
            try {
                CheckedModule(*shader);
            } catch (const InvalidOperationException& e) {
                // The kind of failure is read from the message text, so the words "entry point" in
                // CheckedModule's message matter here. Other errors, such as a malformed module,
                // are swallowed now and come back when a pipeline is made.
                if (std::string(e.what()).find("entry point") != std::string::npos)
                    throw ArgumentException("The SPIR-V module has no entry point \"" + d.EntryPoint + "\" of its stage.",
                                            "description");
            }
        }
        return shader;
    }
    std::unique_ptr<ResourceLayout> CreateResourceLayoutCore(const ResourceLayoutDescription& d) override {
        return std::make_unique<VkLayout>(core_, d);
    }
    std::unique_ptr<ResourceSet> CreateResourceSetCore(const ResourceSetDescription& d) override {
        return std::make_unique<VkSet>(core_, d);
    }
    std::unique_ptr<Pipeline> CreateGraphicsPipelineCore(const GraphicsPipelineDescription& d) override {
        return std::make_unique<VkPipe>(core_, d);
    }
    std::unique_ptr<Framebuffer> CreateFramebufferCore(const FramebufferDescription& d) override {
        return std::make_unique<VkFb>(core_, d);
    }
    std::unique_ptr<CommandList> CreateCommandListCore() override { return std::make_unique<VkCommands>(core_.get()); }
    std::unique_ptr<Fence> CreateFenceCore(bool signaled) override { return std::make_unique<VkUserFence>(core_, signaled); }

private:
    std::shared_ptr<VkCore> core_;
};

// Sizes of the window's drawable area in pixels, never below 1.
VkExtent2D DrawableSize(SDL_Window* window) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    return {static_cast<std::uint32_t>(std::max(w, 1)), static_cast<std::uint32_t>(std::max(h, 1))};
}

class VkDeviceImpl;

// The picture is drawn into a B8G8R8A8 texture of the swapchain's size; presenting scales it onto the window's
// surface image, or onto an image of the window's size when there is no surface.
class VkSwapchainImpl final : public Swapchain {
public:
    // Takes over the surface, which may be null, and destroys it later. The texture that is drawn
    // into gets the given size, whatever the window's is; the Vulkan swapchain is made at the
    // first present.
    VkSwapchainImpl(std::shared_ptr<VkCore> core, ResourceFactory& factory, SDL_Window* window, VkSurfaceKHR surface,
                    std::uint32_t width, std::uint32_t height, bool vsync)
        : core_(std::move(core)), window_(window), surface_(surface), vsync_(vsync) {
        texture_ = factory.CreateTexture(TextureDescription::Texture2D(
            width, height, 1, 1, PixelFormat::B8G8R8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled));
        texture_->SetName("Swapchain");
        framebuffer_ = factory.CreateFramebuffer({{{texture_.get(), 0, 0}}});
        framebuffer_->SetName("Swapchain");
        VkSemaphoreCreateInfo si{};
        si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        Check(vkCreateSemaphore(core_->Device, &si, nullptr, &acquired_), "Creating a semaphore");
    }
    ~VkSwapchainImpl() override {
        std::lock_guard lock(core_->Mutex);
        // The objects below are destroyed directly, so nothing on the GPU may use them any more.
        vkDeviceWaitIdle(core_->Device);
        DestroySwapchain();
        DestroyOffscreen();
        vkDestroySemaphore(core_->Device, acquired_, nullptr);
        // A surface must outlive the swapchains made for it, so it goes after DestroySwapchain.
        if (surface_) vkDestroySurfaceKHR(core_->Instance, surface_, nullptr);
        framebuffer_.reset();
        texture_.reset();
    }

    kv::platform::Framebuffer& Framebuffer() override { return *framebuffer_; }
    bool SyncToVerticalBlank() const override { return vsync_; }
    void SetSyncToVerticalBlank(bool sync) override {
        // The present mode is fixed when a swapchain is created, so a change takes effect by
        // rebuilding it at the next present.
        if (sync != vsync_) outOfDate_ = true;
        vsync_ = sync;
    }
    bool HasSurface() const { return surface_ != VK_NULL_HANDLE; }

    // Called by the device with the core's mutex held; `submit` records, submits and returns the serial.
    void Present(const std::function<std::uint64_t(const std::function<void(VkCommandBuffer)>&, VkSemaphore, VkSemaphore)>& submit) {
        VkExtent2D size = DrawableSize(window_);
        bool capture = TakeCaptureRequest();
        if (!surface_) {
            PresentOffscreen(size, capture, submit);
            return;
        }
        if (surfaceLost_) {
            // Try for a new surface of the window; until one is had, each present reports the loss.
            RecreateSurface();
            if (!surface_) throw InvalidOperationException(SurfaceLostMessage);
        }
        // Compared with the size of the existing swapchain, so a resized window gets a new one
        // even if Vulkan reported nothing.
        if (!swapchain_ || outOfDate_ || size.width != extent_.width || size.height != extent_.height)
            if (!CreateSwapchain(size)) return; // a window of no size: nothing to present
        // The acquire semaphore is free again once the previous present's work has run; the CPU may record the next
        // frame while the last one is still drawn.
        core_->WaitForSerial(lastPresent_);
        std::uint32_t index = 0;
        VkResult result = VK_ERROR_OUT_OF_DATE_KHR;
        // An outdated swapchain is rebuilt and asked once more in the same call; the second round
        // is the last, so a window that keeps changing cannot hold the caller here.
        for (int attempt = 0; attempt < 2 && result == VK_ERROR_OUT_OF_DATE_KHR; ++attempt) {
            result = vkAcquireNextImageKHR(core_->Device, swapchain_, UINT64_MAX, acquired_, VK_NULL_HANDLE, &index);
            if (result == VK_ERROR_OUT_OF_DATE_KHR && !CreateSwapchain(size)) return;
        }
        if (result == VK_ERROR_SURFACE_LOST_KHR) {
            LoseSurface();
            throw InvalidOperationException(SurfaceLostMessage);
        }
        if (result == VK_ERROR_OUT_OF_DATE_KHR) return; // skipped; the next present makes a new swapchain
        // The acquired image can still be shown, so the frame is finished first and the swapchain
        // is rebuilt at the next present.
        if (result == VK_SUBOPTIMAL_KHR) outOfDate_ = true;
        else Check(result, "Acquiring a swapchain image");

        if (capture && !capturable_) {
            // The surface's images cannot be read: the capture comes from a copy of the same picture instead.
            VkExtent2D extent = extent_;
            VkFormat format = format_;
            PresentOffscreen(extent, true, submit);
            extent_ = extent;
            format_ = format;
            capture = false;
        }
        VkImage image = images_[index];
        // The blit waits until the acquired image is free to be written and signals the semaphore
        // that the present waits for.
        std::uint64_t serial = submit([&](VkCommandBuffer cb) { RecordBlit(cb, image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                                          VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, capture); },
                                      acquired_, renderDone_[index]);
        VkPresentInfoKHR pi{};
        pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        pi.waitSemaphoreCount = 1;
        // There is one such semaphore per image. No fence tells when a present has finished
        // waiting, but once the same image is acquired again, its semaphore may be reused.
        pi.pWaitSemaphores = &renderDone_[index];
        pi.swapchainCount = 1;
        pi.pSwapchains = &swapchain_;
        pi.pImageIndices = &index;
        VkResult presented = vkQueuePresentKHR(core_->Queue, &pi);
        lastPresent_ = serial;
        if (capture) {
            // A capture blocks until the GPU has filled the readback buffer. It is finished before
            // the result of the present is looked at, so the picture is kept even when the present
            // reports a problem.
            core_->WaitForSerial(serial);
            FinishCapture();
        }
        if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) {
            outOfDate_ = true;
        } else if (presented == VK_ERROR_SURFACE_LOST_KHR) {
            LoseSurface();
            throw InvalidOperationException(SurfaceLostMessage);
        } else {
            Check(presented, "Presenting");
        }
    }

private:
    void PresentOffscreen(VkExtent2D size, bool capture,
                          const std::function<std::uint64_t(const std::function<void(VkCommandBuffer)>&, VkSemaphore, VkSemaphore)>& submit) {
        // Without a surface nothing is shown; the picture is only kept when a capture asks for it.
        if (!capture) return;
        // The image is kept for later captures and replaced when the size changes. The old one can
        // go at once, because every offscreen submission is waited for below.
        if (!offscreen_ || offscreenExtent_.width != size.width || offscreenExtent_.height != size.height) {
            DestroyOffscreen();
            VkImageCreateInfo ci{};
            ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
            ci.imageType = VK_IMAGE_TYPE_2D;
            ci.format = VK_FORMAT_B8G8R8A8_UNORM;
            ci.extent = {size.width, size.height, 1};
            ci.mipLevels = ci.arrayLayers = 1;
            ci.samples = VK_SAMPLE_COUNT_1_BIT;
            ci.tiling = VK_IMAGE_TILING_OPTIMAL;
            ci.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
            Check(vkCreateImage(core_->Device, &ci, nullptr, &offscreen_), "Creating an image");
            VkMemoryRequirements requirements;
            vkGetImageMemoryRequirements(core_->Device, offscreen_, &requirements);
            offscreenMemory_ = core_->Allocator->Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
            Check(vkBindImageMemory(core_->Device, offscreen_, offscreenMemory_.Memory, offscreenMemory_.Offset),
                  "Binding image memory");
            offscreenExtent_ = size;
        }
        // RecordBlit reads the target size from here, and FinishCapture reads size and channel
        // order.
        extent_ = size;
        format_ = VK_FORMAT_B8G8R8A8_UNORM;
        // Coming from the undefined layout drops the old contents, which the blit overwrites
        // completely. No semaphores are involved, as nothing is acquired or presented.
        std::uint64_t serial = submit([&](VkCommandBuffer cb) {
            RecordBlit(cb, offscreen_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, true);
        }, VK_NULL_HANDLE, VK_NULL_HANDLE);
        core_->WaitForSerial(serial);
        FinishCapture();
    }

    // Covers one mip and one layer, which is what swapchain images and the offscreen image have.
    void ImageBarrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                      VkAccessFlags dstAccess) {
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = srcAccess;
        b.dstAccessMask = dstAccess;
        b.oldLayout = from;
        b.newLayout = to;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &b);
    }

    void RecordBlit(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout finalLayout, bool capture) {
        GlobalBarrier(cb);
        ImageBarrier(cb, image, from, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
        auto& source = static_cast<VkTex&>(*texture_);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // Only the far corners are set; the near ones stay at zero, so the whole picture is
        // blitted.
        blit.srcOffsets[1] = {static_cast<std::int32_t>(source.Width()), static_cast<std::int32_t>(source.Height()), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.dstOffsets[1] = {static_cast<std::int32_t>(extent_.width), static_cast<std::int32_t>(extent_.height), 1};
        bool same = source.Width() == extent_.width && source.Height() == extent_.height;
        // A blit, not a copy, because it scales and also converts between channel orders. With
        // equal sizes the nearest filter carries the pixels over unchanged; linear is needed only
        // for scaling.
        vkCmdBlitImage(cb, source.Image, VK_IMAGE_LAYOUT_GENERAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                       same ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
        // A capture reads the image before it is presented, so it goes through the source layout
        // first and gets its final layout after the copy.
        VkImageLayout afterBlit = capture ? VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL : finalLayout;
        ImageBarrier(cb, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, afterBlit, VK_ACCESS_TRANSFER_WRITE_BIT,
                     VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_MEMORY_READ_BIT);
        if (capture) {
            // 4 bytes per pixel: 800×600 takes 1,920,000 bytes. A buffer that is larger than
            // needed is reused; a smaller one is retired and replaced.
            VkDeviceSize bytes = VkDeviceSize{extent_.width} * extent_.height * 4;
            if (!readback_ || readbackSize_ < bytes) {
                core_->DestroyBuffer(readback_, readbackMemory_);
                std::tie(readback_, readbackMemory_) = MakeBuffer(*core_, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
                readbackSize_ = bytes;
            }
            VkBufferImageCopy r{};
            r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            r.imageExtent = {extent_.width, extent_.height, 1};
            vkCmdCopyImageToBuffer(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback_, 1, &r);
            if (finalLayout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL)
                ImageBarrier(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, finalLayout, VK_ACCESS_TRANSFER_READ_BIT, 0);
            // Makes the copied bytes visible to the CPU, which reads them in FinishCapture after
            // waiting for the submission.
            GlobalBarrier(cb, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);
        }
    }

    void FinishCapture() {
        // To be called when the submission that filled the readback buffer has completed, with
        // extent_ and format_ still those of the image that was copied.
        Image image;
        image.Width = extent_.width;
        image.Height = extent_.height;
        image.Pixels.resize(static_cast<std::size_t>(extent_.width) * extent_.height * 4);
        std::memcpy(image.Pixels.data(), readbackMemory_.Mapped, image.Pixels.size());
        bool bgra = format_ == VK_FORMAT_B8G8R8A8_UNORM || format_ == VK_FORMAT_B8G8R8A8_SRGB;
        // The captured image is delivered with red first, so for the BGRA formats bytes 0 and 2 of
        // each pixel change places.
        if (bgra)
            for (std::size_t i = 0; i < image.Pixels.size(); i += 4) std::swap(image.Pixels[i], image.Pixels[i + 2]);
        StoreCapture(std::move(image));
    }

    bool CreateSwapchain(VkExtent2D size) {
        VkSurfaceCapabilitiesKHR caps{};
        VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core_->Physical, surface_, &caps);
        if (result == VK_ERROR_SURFACE_LOST_KHR) {
            LoseSurface();
            throw InvalidOperationException(SurfaceLostMessage);
        }
        Check(result, "Reading the surface's capabilities");
        VkExtent2D extent = size;
        // UINT32_MAX means that the surface takes its size from the swapchain, so the window's
        // size stands. Any other value is the size the surface already has.
        if (caps.currentExtent.width != UINT32_MAX) extent = caps.currentExtent;
        extent.width = std::clamp(extent.width, caps.minImageExtent.width, std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
        extent.height = std::clamp(extent.height, caps.minImageExtent.height, std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
        // A minimised window can report a size of 0, for which no swapchain can be made. The
        // caller then skips the present, and the old swapchain stays as it is.
        if (extent.width == 0 || extent.height == 0) return false;

        std::uint32_t count = 0;
        vkGetPhysicalDeviceSurfaceFormatsKHR(core_->Physical, surface_, &count, nullptr);
        std::vector<VkSurfaceFormatKHR> formats(count);
        vkGetPhysicalDeviceSurfaceFormatsKHR(core_->Physical, surface_, &count, formats.data());
        if (formats.empty()) throw InvalidOperationException("The surface offers no formats.");
        // The first format is the fallback. The 8-bit UNORM formats are preferred because the blit
        // leaves the values alone, while an sRGB format would encode them; BGRA ends the search,
        // as it is also the format of the source texture.
        VkSurfaceFormatKHR chosen = formats[0];
        for (VkSurfaceFormatKHR f : formats)
            if ((f.format == VK_FORMAT_B8G8R8A8_UNORM || f.format == VK_FORMAT_R8G8B8A8_UNORM) &&
                f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                chosen = f;
                if (f.format == VK_FORMAT_B8G8R8A8_UNORM) break;
            }
        vkGetPhysicalDeviceSurfacePresentModesKHR(core_->Physical, surface_, &count, nullptr);
        std::vector<VkPresentModeKHR> modes(count);
        vkGetPhysicalDeviceSurfacePresentModesKHR(core_->Physical, surface_, &count, modes.data());
        // Every Vulkan surface has to support FIFO, which waits for the vertical blank. Without
        // vsync, immediate is preferred over mailbox, and FIFO remains if neither is offered.
        VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
        if (!vsync_)
            for (VkPresentModeKHR m : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
                if (std::find(modes.begin(), modes.end(), m) != modes.end()) {
                    mode = m;
                    break;
                }

        VkSwapchainCreateInfoKHR ci{};

        ci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        ci.surface = surface_;
        // Asks for two images, within the surface's limits: a minimum of 3 gives 3, a maximum of 1
        // gives 1, and a maximum of 0 means there is none.
        ci.minImageCount = std::max(caps.minImageCount, 2u);
        if (caps.maxImageCount != 0) ci.minImageCount = std::min(ci.minImageCount, caps.maxImageCount);
        ci.imageFormat = chosen.format;
        ci.imageColorSpace = chosen.colorSpace;
        ci.imageExtent = extent;
        ci.imageArrayLayers = 1;
        // Reading the images back is optional, so the source bit drops out where it is not
        // supported and captures take the offscreen route. Writing to them is not, because the
        // blit needs it.
        ci.imageUsage = (VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT) & caps.supportedUsageFlags;
        if ((ci.imageUsage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) == 0)
            throw NotSupportedException("The surface's images cannot be copied into.");
        ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        ci.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
                              ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                              : caps.currentTransform;
        ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        for (VkCompositeAlphaFlagBitsKHR a : {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
                                              VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
            if ((caps.supportedCompositeAlpha & a) != 0) {
                ci.compositeAlpha = a;
                break;
            }
        ci.presentMode = mode;
        ci.clipped = VK_TRUE;
        // Handing over the old swapchain lets Vulkan reuse its resources. It is retired by this
        // call but still has to be destroyed, which happens below.
        ci.oldSwapchain = swapchain_;
        // The old swapchain's images and semaphores may still be in use by the last present's
        // blit.
        vkDeviceWaitIdle(core_->Device);
        VkSwapchainKHR created = VK_NULL_HANDLE;
        result = vkCreateSwapchainKHR(core_->Device, &ci, nullptr, &created);
        if (result == VK_ERROR_SURFACE_LOST_KHR) {
            LoseSurface();
            throw InvalidOperationException(SurfaceLostMessage);
        }
        Check(result, "Creating the swapchain");
        DestroySwapchain();
        swapchain_ = created;
        format_ = chosen.format;
        extent_ = extent;
        capturable_ = (ci.imageUsage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
        vkGetSwapchainImagesKHR(core_->Device, swapchain_, &count, nullptr);
        images_.resize(count);
        vkGetSwapchainImagesKHR(core_->Device, swapchain_, &count, images_.data());
        VkSemaphoreCreateInfo si{};
        si.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        // One per image, matching the index that vkAcquireNextImageKHR returns.
        renderDone_.resize(count);
        for (VkSemaphore& s : renderDone_) Check(vkCreateSemaphore(core_->Device, &si, nullptr, &s), "Creating a semaphore");
        outOfDate_ = false;
        return true;
    }

    // Needs an idle device, as the objects go at once. The images belong to the swapchain and
    // vanish with it, so they are merely forgotten.
    void DestroySwapchain() {
        for (VkSemaphore s : renderDone_) vkDestroySemaphore(core_->Device, s, nullptr);
        renderDone_.clear();
        images_.clear();
        if (swapchain_) vkDestroySwapchainKHR(core_->Device, swapchain_, nullptr);
        swapchain_ = VK_NULL_HANDLE;
    }

    void DestroyOffscreen() {
        if (offscreen_) {
            vkDestroyImage(core_->Device, offscreen_, nullptr);
            core_->Allocator->Free(offscreenMemory_);
        }
        offscreen_ = VK_NULL_HANDLE;
        offscreenMemory_ = {};
        // The readback buffer goes along, so a capture after a size change makes a new one.
        core_->DestroyBuffer(readback_, readbackMemory_);
        readback_ = VK_NULL_HANDLE;
        readbackMemory_ = {};
        readbackSize_ = 0;
    }

    void LoseSurface() {
        vkDeviceWaitIdle(core_->Device);
        DestroySwapchain();
        if (surface_) vkDestroySurfaceKHR(core_->Instance, surface_, nullptr);
        surface_ = VK_NULL_HANDLE;
        surfaceLost_ = true;
    }

    void RecreateSurface();

public:
    VkSurfaceKind SurfaceKind = VkSurfaceKind::Offscreen;

private:
    std::shared_ptr<VkCore> core_;
    SDL_Window* window_;
    VkSurfaceKHR surface_;
    bool vsync_;
    bool outOfDate_ = false, surfaceLost_ = false, capturable_ = false;
    std::unique_ptr<Texture> texture_;
    std::unique_ptr<kv::platform::Framebuffer> framebuffer_;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkFormat format_ = VK_FORMAT_B8G8R8A8_UNORM;
    VkExtent2D extent_{};
    std::vector<VkImage> images_;
    std::vector<VkSemaphore> renderDone_;
    VkSemaphore acquired_ = VK_NULL_HANDLE;
    // Serial of the last frame's blit. It is 0 before the first present, for which WaitForSerial
    // has nothing to wait.
    std::uint64_t lastPresent_ = 0;
    VkImage offscreen_ = VK_NULL_HANDLE;
    VkAllocation offscreenMemory_;
    VkExtent2D offscreenExtent_{};
    VkBuffer readback_ = VK_NULL_HANDLE;
    VkAllocation readbackMemory_;
    VkDeviceSize readbackSize_ = 0;
};

void VkSwapchainImpl::RecreateSurface() {
    VkSurfaceKHR surface = CreateSurface(core_->Instance, window_, SurfaceKind);
    if (!surface) return;
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(core_->Physical, core_->QueueFamily, surface, &supported);
    if (!supported) {
        vkDestroySurfaceKHR(core_->Instance, surface, nullptr);
        return;
    }
    surface_ = surface;
    surfaceLost_ = false;
    outOfDate_ = true;
}

class VkDeviceImpl final : public GraphicsDevice {
public:
    // factory_ is built from the member core_, not from the moved parameter, so core_ must stay
    // declared before it.
    explicit VkDeviceImpl(std::shared_ptr<VkCore> core) : core_(std::move(core)), factory_(core_) {
        point_ = factory_.CreateSampler(SamplerDescription::Point());
        linear_ = factory_.CreateSampler(SamplerDescription::Linear());
        point_->SetName("Point sampler");
        linear_->SetName("Linear sampler");
    }
    ~VkDeviceImpl() override {
        std::lock_guard lock(core_->Mutex);
        vkDeviceWaitIdle(core_->Device);
        // After the wait this marks every submission as completed, so the resources destroyed
        // below release their Vulkan objects at once instead of queueing them.
        core_->Poll();
        // Resources handed over for later disposal, samplers and swapchain go while the device is
        // known to be idle. Resources that users still hold live on, and keep the core alive.
        disposals_.clear();
        swapchain_.reset();
        point_.reset();
        linear_.reset();
        core_->Poll();
    }

    void CreateSwapchain(SDL_Window* window, VkSurfaceKHR surface, VkSurfaceKind kind, std::uint32_t width,
                         std::uint32_t height, bool vsync) {
        swapchain_ = std::make_unique<VkSwapchainImpl>(core_, factory_, window, surface, width, height, vsync);
        swapchain_->SurfaceKind = kind;
    }

    GraphicsBackend BackendType() const override { return GraphicsBackend::Vulkan; }
    kv::platform::ResourceFactory& ResourceFactory() override { return factory_; }
    Swapchain* MainSwapchain() override { return swapchain_.get(); }
    Sampler& PointSampler() override { return *point_; }
    Sampler& LinearSampler() override { return *linear_; }

    void SubmitCommands(CommandList& commands, Fence* fence) override {
        CheckOwned(commands, "commands");
        if (fence) CheckOwned(*fence, "fence");
        // A list that is still recording could change while it is being read here.
        if (commands.IsRecording()) throw InvalidOperationException("The command list must be ended before it is submitted.");
        NoteSubmission(commands);
        std::lock_guard lock(core_->Mutex);
        // UploadSize has to be known beforehand, because the upload buffer is created before the
        // first command is recorded.
        Submit([&](Recorder& recorder) { recorder.Run(commands.Commands()); }, UploadSize(commands.Commands()),
               static_cast<VkUserFence*>(fence), VK_NULL_HANDLE, VK_NULL_HANDLE);
        DisposeIdle();
    }

    bool WaitForFence(Fence& fence, std::uint64_t timeoutNanoseconds) override {
        CheckOwned(fence, "fence");
        if (fence.Signaled()) return true;
        VkFence handle = VK_NULL_HANDLE;
        {
            std::lock_guard lock(core_->Mutex);
            core_->Poll();
            // Checked again after the poll, which may just have signalled it.
            if (fence.Signaled()) return true;
            std::uint64_t serial = static_cast<VkUserFence&>(fence).Serial;
            for (const InFlight& f : core_->Running)
                if (f.Serial == serial) handle = f.Fence;
            // No running submission signals this fence, for example because it has not been
            // submitted. The answer is then its present state, without waiting for the timeout.
            if (!handle) return fence.Signaled();
        }
        VkResult result = vkWaitForFences(core_->Device, 1, &handle, VK_TRUE, timeoutNanoseconds);
        if (result != VK_SUCCESS && result != VK_TIMEOUT) Check(result, "Waiting for a fence");
        std::lock_guard lock(core_->Mutex);
        core_->Poll();
        return fence.Signaled();
    }

    void SwapBuffers(Swapchain& swapchain) override {
        if (&swapchain != swapchain_.get()) throw ArgumentException("The swapchain belongs to another device.", "swapchain");
        std::lock_guard lock(core_->Mutex);
        swapchain_->Present([&](const std::function<void(VkCommandBuffer)>& record, VkSemaphore wait, VkSemaphore signal) {
            // The blit needs the bare command buffer and not a Recorder, so it goes in as `extra`.
            // It runs behind the pending updates in the same submission, and `wait` and `signal`
            // tie that submission to the swapchain image.
            return Submit([&](Recorder&) {}, 0, nullptr, wait, signal, &record);
        });
        core_->Poll();
        DisposeIdle();
    }

    void WaitForIdle() override {
        std::lock_guard lock(core_->Mutex);
        // Queued updates and layout changes have not reached the GPU yet. An empty submission
        // carries them there, so that after this call they have really been carried out.
        if (!core_->PendingUpdates.empty() || !core_->UninitialisedImages.empty())
            Submit([](Recorder&) {}, 0, nullptr, VK_NULL_HANDLE, VK_NULL_HANDLE);
        Check(vkQueueWaitIdle(core_->Queue), "Waiting for the GPU");
        core_->Poll();
        DisposeIdle();
    }

    void UpdateBuffer(DeviceBuffer& buffer, std::uint32_t offset, std::span<const std::byte> data) override {
        CheckOwned(buffer, "buffer");
        // The offset is tested first, so the subtraction cannot wrap: in a buffer of 256 bytes,
        // 100 bytes at offset 200 exceed the remaining 56 and are refused.
        if (offset > buffer.SizeInBytes() || data.size() > buffer.SizeInBytes() - offset)
            throw ArgumentOutOfRangeException("offset");
        auto& b = static_cast<VkBuf&>(buffer);
        NoteWrite();
        if (b.IsStaging()) {
            if (b.Maps.IsMapped(0)) throw InvalidOperationException("The staging buffer is mapped.");
            // The bytes go straight into memory the GPU may still be copying, so the last
            // submission that used the buffer has to finish first.
            core_->WaitForSerial(b.LastUse.load());
            std::memcpy(b.Memory.Mapped + offset, data.data(), data.size());
            return;
        }
        if (data.empty()) return;
        std::lock_guard lock(core_->Mutex);
        // Applied at the start of the next submission, ahead of its commands. A list recorded
        // before this call but submitted after it therefore sees the new data from its first
        // command on.
        core_->PendingUpdates.push_back({&b, offset, std::vector<std::byte>(data.begin(), data.end())});
    }

    MappedResource Map(DeviceResource& resource, MapMode mode, std::uint32_t subresource) override {
        CheckOwned(resource, "resource");
        MappedResource mapped;
        mapped.Mode = mode;
        if (auto* texture = dynamic_cast<VkTex*>(&resource)) {
            if (!texture->IsStaging()) throw InvalidOperationException("Only staging textures can be mapped.");
            if (subresource >= texture->SubresourceCount()) throw ArgumentOutOfRangeException("subresource");
            // Comes before the subresource is marked as mapped, and before the caller can see the
            // pointer. Commands submitted from now on that copy this subresource are refused until
            // it is unmapped.
            core_->WaitForSerial(texture->LastUse.load());
            texture->Maps.Map(subresource);
            const SubresourceLayout& layout = texture->Layouts[subresource];
            mapped.Data = texture->Memory.Mapped + layout.Offset;
            mapped.SizeInBytes = layout.SizeInBytes;
            mapped.RowPitch = layout.RowPitch;
            mapped.DepthPitch = layout.DepthPitch;
        } else if (auto* buffer = dynamic_cast<VkBuf*>(&resource)) {
            if (!buffer->IsStaging()) throw InvalidOperationException("Only staging buffers can be mapped.");
            if (subresource != 0) throw ArgumentOutOfRangeException("subresource");
            core_->WaitForSerial(buffer->LastUse.load());
            buffer->Maps.Map(0);
            mapped.Data = buffer->Memory.Mapped;
            mapped.SizeInBytes = buffer->SizeInBytes();
            // A buffer has no rows or slices, so both pitches are its whole size.
            mapped.RowPitch = mapped.DepthPitch = buffer->SizeInBytes();
        } else {
            throw ArgumentException("Only textures and buffers can be mapped.", "resource");
        }
        return mapped;
    }

    void Unmap(DeviceResource& resource, std::uint32_t subresource) override {
        CheckOwned(resource, "resource");
        if (auto* texture = dynamic_cast<VkTex*>(&resource)) {
            if (subresource >= texture->SubresourceCount()) throw ArgumentOutOfRangeException("subresource");
            texture->Maps.Unmap(subresource);
        } else if (auto* buffer = dynamic_cast<VkBuf*>(&resource)) {
            if (subresource != 0) throw ArgumentOutOfRangeException("subresource");
            buffer->Maps.Unmap(0);
        } else {
            throw ArgumentException("Only textures and buffers can be mapped.", "resource");
        }
    }

    void DisposeWhenIdle(std::unique_ptr<DeviceResource> resource) override {
        if (!resource) throw ArgumentNullException("resource");
        CheckOwned(*resource, "resource");
        std::lock_guard lock(core_->Mutex);
        // Filed under the newest serial, so the resource outlives everything submitted up to now.
        // Lists submitted after this call must not use it.
        disposals_.emplace_back(core_->Submitted, std::move(resource));
    }

private:
    void CheckOwned(const DeviceResource& resource, const char* parameter) const {
        // Compares the address of the core that created the resource. This guards the casts to the
        // Vulkan types that follow in the callers.
        if (resource.Owner() != core_.get()) throw ArgumentException("The resource belongs to another device.", parameter);
    }

    void DisposeIdle() {
        std::vector<std::unique_ptr<DeviceResource>> ready;
        {
            std::lock_guard lock(core_->Mutex);
            core_->Poll();
            // The serials do not decrease along the queue, so the first entry that has to wait
            // ends the search.
            while (!disposals_.empty() && disposals_.front().first <= core_->Completed) {
                // Moved out first and destroyed together at the end, when disposals_ has already
                // been brought up to date.
                ready.push_back(std::move(disposals_.front().second));
                disposals_.pop_front();
            }
        }
        ready.clear();
    }

    // Must count what Recorder::UpdateBuffer will write, which takes its slices from the upload
    // memory in turn. A new kind of command that uploads data has to be added here too.
    static std::size_t UploadSize(const std::vector<GpuCommand>& commands) {
        std::size_t size = 0;
        for (const GpuCommand& command : commands)
            if (const auto* update = std::get_if<UpdateBufferCommand>(&command)) size += update->Data.size();
        return size;
    }

    // Records and submits one command buffer (core's mutex held): the initial layouts of new images, the pending
    // buffer updates, then `record` (and `extra`). Returns the submission's serial.
    std::uint64_t Submit(const std::function<void(Recorder&)>& record, std::size_t uploadSize, VkUserFence* fence,
                         VkSemaphore wait, VkSemaphore signal,
                         const std::function<void(VkCommandBuffer)>* extra = nullptr) {
        // Brings finished command buffers and fences back to the free lists, so that they can be
        // reused right below.
        core_->Poll();
        // The upload buffer serves the pending updates as well as those of the list, so their
        // sizes are added up.
        for (const PendingUpdate& u : core_->PendingUpdates) uploadSize += u.Data.size();

        VkCommandBuffer cb = VK_NULL_HANDLE;
        if (!core_->FreeCommandBuffers.empty()) {
            cb = core_->FreeCommandBuffers.back();
            core_->FreeCommandBuffers.pop_back();
        } else {
            VkCommandBufferAllocateInfo ai{};
            ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
            ai.commandPool = core_->Pool;
            ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            ai.commandBufferCount = 1;
            Check(vkAllocateCommandBuffers(core_->Device, &ai, &cb), "Allocating a command buffer");
        }
        VkFence done = VK_NULL_HANDLE;
        if (!core_->FreeFences.empty()) {
            done = core_->FreeFences.back();
            core_->FreeFences.pop_back();
        } else {
            VkFenceCreateInfo fi{};
            fi.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            if (VkResult r = vkCreateFence(core_->Device, &fi, nullptr, &done); r != VK_SUCCESS) {
                // The command buffer was already taken from the list or freshly allocated; without
                // this it would be lost to later submissions.
                core_->FreeCommandBuffers.push_back(cb);
                Check(r, "Creating a fence");
            }
        }
        InFlight flight;
        flight.Fence = done;
        flight.Commands = cb;
        // Undoes the preparations when recording or submitting fails. The GPU has not started on
        // any of it, so the upload buffer may go at once and the fence is still unsignalled.
        auto giveBack = [&] {
            vkResetCommandBuffer(cb, 0);
            core_->FreeCommandBuffers.push_back(cb);
            core_->FreeFences.push_back(done);
            if (flight.Upload) vkDestroyBuffer(core_->Device, flight.Upload, nullptr);
            core_->Allocator->Free(flight.UploadMemory);
        };
        std::vector<std::atomic<std::uint64_t>*> stagingUses;
        try {
            if (uploadSize > 0)
                std::tie(flight.Upload, flight.UploadMemory) =
                    MakeBuffer(*core_, uploadSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
            VkCommandBufferBeginInfo bi{};
            bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
            bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            Check(vkBeginCommandBuffer(cb, &bi), "Beginning a command buffer");

            std::vector<VkImageMemoryBarrier> initial;
            // Every mip and layer of a new image changes layout in a single barrier. Coming from
            // the undefined layout, the contents are undefined until something is written.
            for (VkTex* texture : core_->UninitialisedImages) {
                VkImageMemoryBarrier b{};
                b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
                b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
                b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
                b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                b.image = texture->Image;
                b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, texture->MipLevels(), 0, texture->LayerCount()};
                initial.push_back(b);
            }
            VkMemoryBarrier earlier{};
            earlier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            earlier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
            earlier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                                 &earlier, 0, nullptr, static_cast<std::uint32_t>(initial.size()), initial.data());

            Recorder recorder(*core_, cb, flight.UploadMemory.Mapped, flight.Upload);
            // Recorded before the list's own commands, in the order in which the updates were
            // made, so of two overlapping updates the later one stands.
            for (const PendingUpdate& u : core_->PendingUpdates)
                recorder.UpdateBuffer(*u.Buffer, u.Offset, u.Data.data(), u.Data.size());
            record(recorder);
            if (extra) (*extra)(cb);
            // Makes the copies into staging memory visible to the host once the fence is signalled.
            GlobalBarrier(cb, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);
            Check(vkEndCommandBuffer(cb), "Ending a command buffer");
            // Saved before the recorder goes out of scope; the serial they are marked with is not
            // known yet.
            stagingUses = std::move(recorder.StagingUses);
        } catch (...) {
            giveBack();
            throw;
        }

        VkSubmitInfo si{};

        si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cb;
        // Waiting at all stages holds back every command, the change of the swapchain image's
        // layout included, until the image has been acquired.
        if (wait) {
            si.waitSemaphoreCount = 1;
            si.pWaitSemaphores = &wait;
            si.pWaitDstStageMask = &waitStage;
        }
        if (signal) {
            si.signalSemaphoreCount = 1;
            si.pSignalSemaphores = &signal;
        }
        // A refused submission used no serial and touched no bookkeeping, so just the command
        // buffer, the fence and the upload memory have to be returned.
        if (VkResult r = vkQueueSubmit(core_->Queue, 1, &si, done); r != VK_SUCCESS) {
            giveBack();
            Check(r, "Submitting commands");
        }
        // Emptied after the queue has accepted the work. Had anything thrown before, both lists
        // would still be complete and go with the next submission.
        core_->UninitialisedImages.clear();
        core_->PendingUpdates.clear();

        // From here on nothing may fail: the GPU is working on the command buffer, and the entry
        // in Running is what keeps its fence and upload memory until it has finished.
        flight.Serial = ++core_->Submitted;
        // Marks the staging resources, so that Map and UpdateBuffer wait for exactly this
        // submission.
        for (auto* use : stagingUses) use->store(flight.Serial);
        if (fence) {
            fence->Serial = flight.Serial;
            flight.UserFences.push_back(fence);
        }
        core_->Running.push_back(std::move(flight));
        return core_->Submitted;
    }

    std::shared_ptr<VkCore> core_;
    VkFactory factory_;
    std::unique_ptr<Sampler> point_, linear_;
    std::unique_ptr<VkSwapchainImpl> swapchain_;
    // Owned resources with the serial that has to complete before they may be destroyed, oldest
    // first.
    std::deque<std::pair<std::uint64_t, std::unique_ptr<DeviceResource>>> disposals_;
};

std::vector<std::string> InstanceExtensions() {
    std::uint32_t count = 0;
    // An empty list stands for failure as well, so the caller goes on as if no extensions were
    // offered.
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) != VK_SUCCESS) return {};
    std::vector<VkExtensionProperties> properties(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, properties.data());
    std::vector<std::string> names;
    for (const auto& p : properties) names.emplace_back(p.extensionName);
    return names;
}

bool HasLayer(const char* name) {
    std::uint32_t count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return false;
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(), [&](const auto& l) { return std::strcmp(l.layerName, name) == 0; });
}

bool ValidationRequested(const GraphicsDeviceOptions& options) {
    const char* env = std::getenv("KV_VULKAN_VALIDATION");
    // Validation can be switched on by the options or by setting the environment variable to
    // exactly "1"; other values count as off.
    return options.Debug || (env && std::strcmp(env, "1") == 0);
}

struct ChosenDevice {
    VkPhysicalDevice Physical = VK_NULL_HANDLE;
    std::uint32_t Family = 0;
};

// A device with a graphics queue (that can present to the surface, when there is one); discrete GPUs first, CPU
// devices last.
ChosenDevice ChooseDevice(VkInstance instance, VkSurfaceKHR surface) {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    // Lower is better. Types not listed rank behind CPU devices, with 4.
    auto rank = [](VkPhysicalDeviceType type) {
        switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 3;
        default: return 4;
        }
    };
    ChosenDevice best;
    // Higher than any rank, so the first usable device is taken whatever its type.
    int bestRank = 100;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        // The flipped viewport with its negative height relies on Vulkan 1.1.
        if (properties.apiVersion < VK_API_VERSION_1_1) continue;
        std::uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
        std::vector<VkQueueFamilyProperties> queues(families);
        vkGetPhysicalDeviceQueueFamilyProperties(device, &families, queues.data());
        for (std::uint32_t f = 0; f < families; ++f) {
            if ((queues[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) continue;
            // Drawing and presenting share one queue, so the same family must be able to do both.
            if (surface) {
                VkBool32 present = VK_FALSE;
                vkGetPhysicalDeviceSurfaceSupportKHR(device, f, surface, &present);
                if (!present) continue;
            }
            // Strictly better, so among devices of equal rank the first one listed stays.
            if (rank(properties.deviceType) < bestRank) {
                best = {device, f};
                bestRank = rank(properties.deviceType);
            }
            // One suitable family per device is enough; the first one found is used.
            break;
        }
    }
    return best;
}

VkInstance MakeInstance(const std::vector<std::string>& extensions, bool validation) {
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "kvengine";
    app.pEngineName = "kvengine";
    app.apiVersion = VK_API_VERSION_1_1;
    std::vector<const char*> names;
    // These pointers refer to the strings in `extensions`, which stay alive and unchanged during
    // the call.
    for (const std::string& e : extensions) names.push_back(e.c_str());
    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ci.pApplicationInfo = &app;
    ci.enabledExtensionCount = static_cast<std::uint32_t>(names.size());
    ci.ppEnabledExtensionNames = names.data();
    if (validation) {
        ci.enabledLayerCount = 1;
        ci.ppEnabledLayerNames = &ValidationLayer;
    }
    VkInstance instance = VK_NULL_HANDLE;
    Check(vkCreateInstance(&ci, nullptr, &instance), "Creating a Vulkan instance");
    return instance;
}

} // namespace

void SetVulkanValidationHandler(VulkanValidationHandler handler) {
    std::lock_guard lock(handlerMutex);
    validationHandler = std::move(handler);
}

bool VulkanValidationActive() { return validationActive.load(); }

bool IsVulkanAvailable(std::string* reason) {
    // Probed once, at the first call, and remembered: later calls return the same answer even if
    // drivers have changed since. Initialising a local static also holds back other threads until
    // the probe is done.
    static const std::pair<bool, std::string> probe = [] {
        try {
            // Needs no window: neither surface extensions nor a surface are asked for, so a
            // positive answer speaks of drawing, not of presenting.
            VkInstance instance = MakeInstance({}, false);
            ChosenDevice chosen = ChooseDevice(instance, VK_NULL_HANDLE);
            vkDestroyInstance(instance, nullptr);
            if (!chosen.Physical) return std::pair<bool, std::string>{false, "no Vulkan 1.1 device with a graphics queue"};
            return std::pair<bool, std::string>{true, ""};
        } catch (const std::exception& e) {
            return std::pair<bool, std::string>{false, e.what()};
        }
    }();
    // Empty when Vulkan is available.
    if (reason) *reason = probe.second;
    return probe.first;
}

std::unique_ptr<GraphicsDevice> CreateVkGraphicsDevice(const GraphicsDeviceOptions& options,
                                                       const SwapchainDescription& description) {
    // Without a main swapchain there is no window, and the device serves for drawing into textures
    // alone.
    SDL_Window* window = options.HasMainSwapchain ? description.Source.Window : nullptr;
    std::vector<std::string> available = InstanceExtensions();
    VkSurfaceKind kind = ChooseSurfaceKind(window, available);
    std::vector<std::string> extensions = SurfaceExtensions(window, kind);
    bool validation = ValidationRequested(options) && HasLayer(ValidationLayer);
    if (ValidationRequested(options) && !validation)
        std::fprintf(stderr, "Vulkan validation was asked for, but the layer %s is not installed.\n", ValidationLayer);
    bool debugUtils = validation && std::find(available.begin(), available.end(), VK_EXT_DEBUG_UTILS_EXTENSION_NAME) != available.end();
    if (debugUtils) extensions.emplace_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // True only when the layer is loaded and its messages can be received; with the layer alone
    // they would not reach OnDebugMessage.
    validationActive = validation && debugUtils;

    // Held by the shared pointer from the start, so an exception further down lets ~VkCore destroy
    // whatever has been created by then.
    auto core = std::make_shared<VkCore>();
    core->Instance = MakeInstance(extensions, validation);
    if (debugUtils) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(core->Instance, "vkCreateDebugUtilsMessengerEXT"));
        VkDebugUtilsMessengerCreateInfoEXT ci{};
        ci.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        ci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        ci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
        ci.pfnUserCallback = OnDebugMessage;
        if (create) create(core->Instance, &ci, nullptr, &core->Messenger);
    }

    VkSurfaceKHR surface = CreateSurface(core->Instance, window, kind);
    // The surface is made before the device is chosen, because the choice depends on which queue
    // families can present to it.
    ChosenDevice chosen = ChooseDevice(core->Instance, surface);
    if (!chosen.Physical && surface) {
        // No device presents to this surface: draw without one.
        vkDestroySurfaceKHR(core->Instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
        chosen = ChooseDevice(core->Instance, VK_NULL_HANDLE);
    }
    // The surface is already null here, destroyed by the branch above, so there is nothing to
    // release before throwing.
    if (!chosen.Physical) throw NotSupportedException("No Vulkan 1.1 device with a graphics queue was found.");
    try {
        core->Physical = chosen.Physical;
        core->QueueFamily = chosen.Family;
        vkGetPhysicalDeviceProperties(core->Physical, &core->Properties);
        vkGetPhysicalDeviceMemoryProperties(core->Physical, &core->MemoryProperties);

        float priority = 1.0f;
        VkDeviceQueueCreateInfo qi{};
        qi.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        qi.queueFamilyIndex = chosen.Family;
        qi.queueCount = 1;
        qi.pQueuePriorities = &priority;
        const char* swapchainExtension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
        VkDeviceCreateInfo di{};
        di.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        di.queueCreateInfoCount = 1;
        di.pQueueCreateInfos = &qi;
        // The swapchain extension is asked for only with a surface, so a device that cannot
        // present is still usable for drawing into textures.
        if (surface) {
            di.enabledExtensionCount = 1;
            di.ppEnabledExtensionNames = &swapchainExtension;
        }
        Check(vkCreateDevice(core->Physical, &di, nullptr, &core->Device), "Creating the Vulkan device");
        vkGetDeviceQueue(core->Device, chosen.Family, 0, &core->Queue);
        core->Allocator = std::make_unique<VkMemoryAllocator>(core->Device, core->MemoryProperties,
                                                              core->Properties.limits.maxMemoryAllocationCount);
        VkCommandPoolCreateInfo pi{};
        pi.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Lets command buffers be reset one at a time, as CompleteFront and Submit do.
        pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pi.queueFamilyIndex = chosen.Family;
        Check(vkCreateCommandPool(core->Device, &pi, nullptr, &core->Pool), "Creating a command pool");

    } catch (...) {
        // The surface has no owner yet. It must go before the exception releases the core, whose
        // destructor destroys the instance.
        if (surface) vkDestroySurfaceKHR(core->Instance, surface, nullptr);
        throw;
    }

    auto device = std::make_unique<VkDeviceImpl>(core);
    if (window) {
        // A size left at 0 takes the window's.
        VkExtent2D size = DrawableSize(window);
        std::uint32_t width = description.Width ? description.Width : size.width;
        std::uint32_t height = description.Height ? description.Height : size.height;
        // The swapchain takes over the surface here. It is created even when the surface is null;
        // presenting then just serves captures.
        device->CreateSwapchain(window, surface, kind, width, height, description.SyncToVerticalBlank);
    } else if (surface) {
        // Without a window no swapchain takes the surface over, so it is released here.
        vkDestroySurfaceKHR(core->Instance, surface, nullptr);
    }
    return device;
}

} // namespace kv::platform

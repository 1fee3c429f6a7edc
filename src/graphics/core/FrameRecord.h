// What a frame asks of the device, as bytes, so that a frame that would draw what the screen already shows can be
// told apart from one that changes it, without drawing either.
#pragma once

#include "platform/gpu/GraphicsDevice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::graphics {

// The frame's commands in the order they run: resources by serial (an address may be reused by a new resource),
// inline buffer updates with their bytes, and buffer and texture copies with the bytes they take from CPU-written
// staging memory. Two frames with equal records draw the same picture when nothing else wrote a device resource between
// them and the frame is repeatable.
class FrameRecord {
public:
    void Clear();
    // Appends an ended list's commands; lists go in in the order they are submitted. Maps the staging sources of
    // copies to read the bytes they hold.
    void Append(const platform::CommandList& commands, platform::GraphicsDevice& device);

    // False when the picture depends on more than the record: a draw over what an earlier frame left in a target
    // (no clear of it first in this frame).
    bool Repeatable() const { return repeatable_; }
    std::size_t SizeInBytes() const { return bytes_.size(); }
    bool operator==(const FrameRecord& other) const { return bytes_ == other.bytes_; }

private:
    template <class T>
    void Put(const T& value);
    void PutBytes(const void* data, std::size_t size);
    void PutStagedTexels(const platform::CopyTextureCommand& copy, platform::GraphicsDevice& device);

    std::vector<std::byte> bytes_;
    std::vector<std::uint64_t> cleared_; // framebuffers cleared so far in this frame
    std::uint64_t framebuffer_ = 0;
    bool repeatable_ = true;
};

} // namespace kv::graphics

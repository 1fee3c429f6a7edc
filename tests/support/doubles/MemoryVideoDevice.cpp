/*
 * Keeps each texture as one block of bytes, layer after layer, with every row padded to the
 * alignment, and maps and copies by pointer arithmetic on that block. Textures passed in are first
 * cast to the local type, so one of another type is refused before its bytes are touched. A mapped
 * pointer leads straight into the texture's storage, so a write through it can be seen at once.
 */
#include "support/doubles/MemoryVideoDevice.h"

#include "common/Errors.h"

#include <algorithm>
#include <cstring>

namespace kv::media {

namespace {

class MemoryTexture final : public VideoTexture {
public:
    // The pitch is the width rounded up to the alignment: 17 gives (17 + 15) / 16 * 16 = 32, while
    // 16 stays 16. One pixel is one byte.
    MemoryTexture(std::uint32_t width, std::uint32_t height, std::uint32_t layers, VideoTextureUsage usage)
        : width_(width), height_(height), layers_(layers), usage_(usage),
          pitch_((width + MemoryVideoDevice::RowAlignment - 1) / MemoryVideoDevice::RowAlignment *
                 MemoryVideoDevice::RowAlignment),
          bytes_(pitch_ * height * layers) {}

    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }
    std::uint32_t ArrayLayers() const override { return layers_; }
    VideoTextureUsage Usage() const override { return usage_; }

    std::size_t Pitch() const { return pitch_; }
    // With a pitch of 32 and a height of 4, layer 2 starts at byte 2 * 32 * 4 = 256.
    std::uint8_t* Layer(std::uint32_t layer) {
        if (layer >= layers_) throw ArgumentOutOfRangeException("layer");
        return bytes_.data() + static_cast<std::size_t>(layer) * pitch_ * height_;
    }
    // Casts const away only to share the range check and offset of the other overload; nothing is
    // written.
    const std::uint8_t* Layer(std::uint32_t layer) const { return const_cast<MemoryTexture*>(this)->Layer(layer); }

private:
    std::uint32_t width_, height_, layers_;
    VideoTextureUsage usage_;
    std::size_t pitch_;
    // Must stay declared after pitch_, because members are initialised in this order and the size
    // is computed from it.
    std::vector<std::uint8_t> bytes_;
};

MemoryTexture& Own(VideoTexture& texture) {
    auto* t = dynamic_cast<MemoryTexture*>(&texture);
    // The pointer form of dynamic_cast gives null on a mismatch, which becomes an
    // ArgumentException here.
    if (!t) throw ArgumentException("The texture does not belong to this device.", "texture");
    return *t;
}

} // namespace

std::unique_ptr<VideoTexture> MemoryVideoDevice::CreateTexture(std::uint32_t width, std::uint32_t height,
                                                               std::uint32_t arrayLayers, VideoTextureUsage usage) {
    if (width == 0) throw ArgumentOutOfRangeException("width");
    if (height == 0) throw ArgumentOutOfRangeException("height");
    if (arrayLayers == 0) throw ArgumentOutOfRangeException("arrayLayers");
    return std::make_unique<MemoryTexture>(width, height, arrayLayers, usage);
}

MappedLayer MemoryVideoDevice::MapForWriting(VideoTexture& staging, std::uint32_t layer) {
    auto& t = Own(staging);
    if (t.Usage() != VideoTextureUsage::Staging) throw InvalidOperationException("Only staging textures can be mapped.");
    return MappedLayer{t.Layer(layer), t.Pitch()};
}

// Layer() is called only for its range check; there is nothing to write back.
void MemoryVideoDevice::Unmap(VideoTexture& staging, std::uint32_t layer) { (void)Own(staging).Layer(layer); }

void MemoryVideoDevice::CopyLayer(platform::CommandList&, VideoTexture& source, std::uint32_t sourceLayer,
                                  VideoTexture& destination, std::uint32_t destinationLayer) {
    auto& s = Own(source);
    auto& d = Own(destination);
    const std::uint8_t* from = s.Layer(sourceLayer);
    std::uint8_t* to = d.Layer(destinationLayer);
    // Only the area both textures share is copied, so a larger destination keeps its remaining
    // bytes.
    std::size_t width = std::min(s.Width(), d.Width());
    std::uint32_t height = std::min(s.Height(), d.Height());
    // Goes row by row because the two pitches can differ; padding is not copied.
    for (std::uint32_t y = 0; y < height; ++y) std::memcpy(to + y * d.Pitch(), from + y * s.Pitch(), width);
}

std::uint8_t MemoryVideoDevice::At(const VideoTexture& texture, std::uint32_t layer, std::uint32_t x, std::uint32_t y) {
    const auto* t = dynamic_cast<const MemoryTexture*>(&texture);
    if (!t) throw ArgumentException("The texture does not belong to this device.", "texture");
    // Tested against the width, not the pitch, so padding bytes cannot be read: at width 17, x =
    // 17 throws although the row holds 32 bytes.
    if (x >= t->Width()) throw ArgumentOutOfRangeException("x");
    if (y >= t->Height()) throw ArgumentOutOfRangeException("y");
    return t->Layer(layer)[y * t->Pitch() + x];
}

} // namespace kv::media

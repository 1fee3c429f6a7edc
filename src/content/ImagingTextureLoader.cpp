/*
 * Decodes an image file into a staging texture by reading its header, creating a texture of that
 * size, mapping it and letting the decoder write into the mapped memory. The size query reads the
 * header alone and touches no device.
 */
#include "content/ImagingTextureLoader.h"

#include "platform/imaging/ImageDecoder.h"

namespace kv::content {

std::unique_ptr<platform::Texture> ImagingTextureLoader::LoadStaging(platform::Stream& stream) {
    platform::GraphicsDevice& device = CheckedDevice();
    platform::StreamBytes bytes(stream);
    platform::ImageInfo info = platform::ReadImageInfo(bytes.Bytes());

    auto texture = device.ResourceFactory().CreateTexture(platform::TextureDescription::Texture2D(
        info.Width, info.Height, 1, 1, platform::PixelFormat::R8G8B8A8UNorm, platform::TextureUsage::Staging));
    platform::MappedResource mapped = device.Map(*texture, platform::MapMode::Write);
    // Unmapped on every path; a failure to unmap while a decode error is already on its way is not reported.
    struct UnmapOnError {
        // Declared after the texture, the guard is destroyed before it, so the unmap still has a
        // live texture. The destructor swallows exceptions because one escaping it would end the
        // program.
        platform::GraphicsDevice& device;
        platform::Texture& texture;
        bool armed = true;
        ~UnmapOnError() {
            if (!armed) return;
            try {
                device.Unmap(texture);
            } catch (...) {
            }
        }
    } guard{device, *texture};
    platform::DecodeImage(bytes.Bytes(), info,
                          std::span(reinterpret_cast<std::uint8_t*>(mapped.Data), mapped.SizeInBytes),
                          mapped.RowPitch);
    // Disarmed first: if the Unmap below throws, the guard must not unmap a second time, and the
    // error reaches the caller.
    guard.armed = false;
    device.Unmap(*texture);
    return texture;
}

TextureSize ImagingTextureLoader::GetTextureSize(platform::Stream& stream) {
    platform::ImageInfo info = platform::ReadImageInfo(stream);
    return {info.Width, info.Height};
}

} // namespace kv::content

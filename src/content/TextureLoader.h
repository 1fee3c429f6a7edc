// Turns an image file's bytes into a GPU texture. The content manager reads sizes on the game thread and decodes on
// pool tasks, several at a time, so Load must be safe to call concurrently.
#pragma once

#include "content/Texture.h"
#include "platform/fs/Stream.h"
#include "platform/gpu/GraphicsDevice.h"

#include <memory>

namespace kv::content {

class TextureLoader {
public:
    virtual ~TextureLoader();
    TextureLoader(const TextureLoader&) = delete;
    TextureLoader& operator=(const TextureLoader&) = delete;

    // A staging texture of the image's size (one mip level, one layer, R8G8B8A8UNorm) holding its RGBA rows.
    virtual std::unique_ptr<platform::Texture> LoadStaging(platform::Stream& stream);
    // The image size from its header, without decoding pixels; the stream is left at its start.
    virtual TextureSize GetTextureSize(platform::Stream& stream) = 0;
    // Releases the device objects; the loader loads nothing afterwards.
    virtual void Dispose();

    // Decodes the image: the staging texture itself when `staging` is set, else a sampled texture the staging one
    // is copied into on a command list of this call's own. The stream is closed when Load ends, in every outcome.
    // Virtual so that loaders without a device (tests) can stand in.
    virtual std::unique_ptr<Texture> Load(std::unique_ptr<platform::Stream> stream, bool staging);

    // None for a loader made without a device.
    platform::GraphicsDevice* Device() const { return device_; }
    // Named "Content loading"; the loads record their own lists, never this one.
    platform::CommandList* CommandList() const { return commandList_.get(); }

protected:
    // A loader that reaches no GPU: it overrides Load.
    TextureLoader() = default;
    explicit TextureLoader(platform::GraphicsDevice& device);

    platform::GraphicsDevice& CheckedDevice() const;

private:
    platform::GraphicsDevice* device_ = nullptr;
    platform::ResourceFactory* factory_ = nullptr;
    std::unique_ptr<platform::CommandList> commandList_;
    bool disposed_ = false;
};

} // namespace kv::content

/*
 * Turns an image stream into a cached GPU texture: a derived class decodes into a staging texture,
 * which Load returns as it is or copies into a sampled one. The device check guards the loads
 * against use after Dispose.
 */
#include "content/TextureLoader.h"

#include "common/Errors.h"
#include "content/GpuTexture.h"

namespace kv::content {

// The command list is created through factory_, so factory_ must stay declared before commandList_
// in the class.
TextureLoader::TextureLoader(platform::GraphicsDevice& device)
    : device_(&device), factory_(&device.ResourceFactory()), commandList_(factory_->CreateCommandList()) {
    commandList_->SetName("Content loading");
}

TextureLoader::~TextureLoader() = default;

platform::GraphicsDevice& TextureLoader::CheckedDevice() const {
    if (disposed_) throw InvalidOperationException("The texture loader has been disposed.");
    if (!device_) throw InvalidOperationException("The texture loader has no graphics device.");
    return *device_;
}

// A derived loader has to override this or Load, because the inherited Load calls it.
std::unique_ptr<platform::Texture> TextureLoader::LoadStaging(platform::Stream&) {
    throw NotSupportedException("This texture loader cannot decode into staging textures.");
}

// The flag is a plain bool without a lock, so no Load may be running on another thread when this
// is called.
void TextureLoader::Dispose() {
    disposed_ = true;
    commandList_.reset();
}

std::unique_ptr<Texture> TextureLoader::Load(std::unique_ptr<platform::Stream> stream, bool staging) {
    platform::GraphicsDevice& device = CheckedDevice();
    if (!stream) throw ArgumentNullException("stream");
    std::unique_ptr<platform::Texture> source = LoadStaging(*stream);
    // The pixels are decoded by now, so the stream closes before the GPU work; if decoding throws,
    // the parameter's destructor closes it.
    stream.reset();
    if (staging) return std::make_unique<GpuTexture>(std::move(source));

    platform::ResourceFactory& factory = device.ResourceFactory();
    auto sampled = factory.CreateTexture(platform::TextureDescription::Texture2D(
        source->Width(), source->Height(), 1, 1, platform::PixelFormat::R8G8B8A8UNorm, platform::TextureUsage::Sampled));
    // Each call records its own list, because concurrent loads would mix their commands in a
    // shared one.
    auto commands = factory.CreateCommandList();
    commands->Begin();
    commands->CopyTexture(*source, *sampled);
    commands->End();
    device.SubmitCommands(*commands);
    // GL runs a copy submitted from another thread later, on its own thread: the staging texture must outlive it.
    // That holds for OpenGL ES as much as for OpenGL, since both run on the same device code.
    platform::GraphicsBackend backend = device.BackendType();
    if (backend == platform::GraphicsBackend::OpenGL || backend == platform::GraphicsBackend::OpenGLES)
        device.DisposeWhenIdle(std::move(source));
    else
        source.reset();
    return std::make_unique<GpuTexture>(std::move(sampled));
}

} // namespace kv::content

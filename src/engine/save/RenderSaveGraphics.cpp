/*
 * Brings GPU textures into memory as tightly packed RGBA pixels for the save files.
 * CaptureFrameCopy draws the main process into a pooled texture and hands it to CopyForSave, whose
 * result can later go to ReadPixels. CopyForSave blocks until the GPU has finished, so its copy is
 * complete when the caller gets it.
 */
#include "engine/save/RenderSaveGraphics.h"

#include "common/Errors.h"
#include "content/GpuTexture.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "graphics/RenderContext.h"
#include "graphics/RenderTexture.h"
#include "graphics/core/PooledTexture.h"

#include <cstring>

namespace kv::engine {

std::shared_ptr<content::Texture> RenderSaveGraphics::CopyForSave(graphics::RenderContext& render,
                                                                  platform::Texture& texture) {
    platform::GraphicsDevice& device = render.Device();
    auto& pool = render.CommandListPool();
    platform::CommandList& commands = pool.Rent();
    std::unique_ptr<platform::Texture> copy;
    try {
        commands.Begin();
        copy = render.CopyTexture(commands, texture);
        commands.End();
        std::unique_ptr<platform::Fence> fence = render.Factory().CreateFence(false);
        device.SubmitCommands(commands, fence.get());
        // Until the fence signals, the GPU may still use the command list and the source texture.
        // The wait has to come before the list returns to the pool and the caller releases the
        // source.
        device.WaitForFence(*fence);
    } catch (...) {
        // The rented list goes back on failure too, or the pool would lose it.
        pool.Return(commands);
        throw;
    }
    pool.Return(commands);
    return std::make_shared<content::GpuTexture>(std::move(copy));
}

platform::RgbaImage RenderSaveGraphics::ReadPixels(const content::Texture& texture) {
    const auto* gpu = dynamic_cast<const content::GpuTexture*>(&texture);
    if (!gpu) throw ArgumentException("The texture is not a GPU texture.", "texture");
    platform::Texture& source = gpu->Value();
    const platform::PixelFormat format = source.Format();
    if (format != platform::PixelFormat::R8G8B8A8UNorm && format != platform::PixelFormat::B8G8R8A8UNorm)
        throw NotSupportedException("Only 8-bit RGBA and BGRA textures can be saved.");
    platform::RgbaImage image;
    image.Width = source.Width();
    image.Height = source.Height();
    const std::size_t row = image.RowPitch();
    image.Pixels.resize(row * image.Height);
    platform::GraphicsDevice& device = render_.Device();
    const platform::MappedResource mapped = device.Map(source, platform::MapMode::Read);
    try {
        // A row pitch of zero is taken to mean rows without padding.
        const std::size_t pitch = mapped.RowPitch ? mapped.RowPitch : row;
        // The last row needs only its pixels, not its padding: three rows of 400 bytes at a pitch
        // of 512 need 512 * 2 + 400 = 1424 bytes.
        if (!mapped.Data || pitch < row || (image.Height > 0 && pitch * (image.Height - 1) + row > mapped.SizeInBytes))
            throw InvalidOperationException("The texture's mapped pixels do not cover its size.");
        // Copied row by row to drop the padding between mapped rows.
        for (std::uint32_t y = 0; y < image.Height; ++y)
            std::memcpy(image.Pixels.data() + y * row, mapped.Data + y * pitch, row);
    } catch (...) {
        device.Unmap(source);
        throw;
    }
    device.Unmap(source);
    // Swapping the first and third byte turns BGRA into RGBA: 10, 20, 30, 255 becomes 30, 20, 10,
    // 255.
    if (format == platform::PixelFormat::B8G8R8A8UNorm)
        for (std::size_t i = 0; i + 3 < image.Pixels.size(); i += 4) std::swap(image.Pixels[i], image.Pixels[i + 2]);
    return image;
}

std::shared_ptr<content::Texture> RenderSaveGraphics::CaptureFrameCopy(GameContext* game) {
    // Without a game or main process there is no picture, and Save writes no thumbnail.
    if (!game || !game->MainProcess()) return nullptr;
    // The thumbnail shows the game being saved, not a menu drawn over it.
    auto rented = std::make_shared<graphics::RenderTexture>(graphics::PooledTexture::Rent(render_.OffscreenTexturePool()));
    game->CaptureFrame(*game->MainProcess(), *rented);
    // The rented texture is held until this returns, so it stays alive through the copy and its
    // wait.
    return CopyForSave(render_, rented->Texture());
}

} // namespace kv::engine

// A render context on the recording device with a content folder of small PNGs, for the picture items.
#pragma once

#include "../RenderTestSupport.h"
#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "platform/imaging/PngEncoder.h"
#include "platform/imaging/RgbaImage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kv::graphics::fakes {

// Lets a test write PNGs into a temporary folder, request them through a real content manager and
// inspect what a draw recorded on the device. A test writes the file first, then requests it, then
// calls Resolve so that the texture is decoded before Frame draws with it. VerticesOf takes a draw
// returned by Frame and reads the device's buffers as they stand at that call. The content manager
// loads through the fixture's device and from its folder, so both have to outlive it.
struct ItemFixture {
    ItemFixture() {
        content = std::make_unique<content::ContentManager>(
            folder.Path().string(), std::make_unique<content::ImagingTextureLoader>(render.device));
    }
    // The body runs before any member is destroyed, so Dispose still finds the device and the
    // folder in place.
    ~ItemFixture() { content->Dispose(); }

    // A PNG of one colour (0xRRGGBBAA) under the content folder.
    void WritePng(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t rgba) {
        platform::RgbaImage image;
        image.Width = width;
        image.Height = height;
        // The cast comes first so that the product is computed in size_t rather than in 32 bits.
        image.Pixels.resize(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < image.Pixels.size(); i += 4) {
            // Highest byte first: 0xFF800040 becomes the bytes FF 80 00 40, so red is 255 and
            // alpha 64.
            image.Pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
            image.Pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
            image.Pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
            image.Pixels[i + 3] = static_cast<std::uint8_t>(rgba);
        }
        const std::vector<std::byte> png = platform::EncodePng(image);
        folder.Write(name, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    // The header of a PNG of that size, then garbage: the size reads, the decode fails.
    void WriteCorruptPng(const std::string& name, std::uint32_t width, std::uint32_t height) {
        WritePng(name, width, height, 0xFFFFFFFF);
        std::string bytes;
        {
            // The inner block closes the stream before the same file is written again.
            std::ifstream in(folder.Path() / name, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The PNG signature (8 bytes) and the IHDR chunk (25) end at byte 32, so the width and
        // height survive. From byte 40 on, the last letter of the next chunk's type and all that
        // follows are overwritten; the file keeps its length.
        for (std::size_t i = 40; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5A);
        folder.Write(name, bytes);
    }
    // Every requested texture decoded and collected.
    void Resolve() {
        // Polls at most 2000 times, a millisecond or more apart, so a decode that never ends fails
        // the test instead of hanging it.
        for (int i = 0; i < 2000 && !content->ResolveAssets(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(content->ResolveAssets());
    }
    content::AssetRef<content::Texture> Request(const std::string& name, content::TextureSize* size = nullptr) {
        content::TextureSize s;
        auto asset = content->RequestTexture(name, s);
        if (size) *size = s;
        EXPECT_TRUE(asset) << name;
        // A refused request is a non-fatal failure: the test goes on with an empty reference.
        return asset ? std::move(*asset) : content::AssetRef<content::Texture>{};
    }

    // The draws of one frame's primary list.
    std::vector<platform::RecordedDraw> Frame(const std::function<void(RenderContext&)>& draw) {
        // Draws of earlier frames are dropped first; the result is then a copy taken from the last
        // submission, which EndFrame has to have made.
        render.device.ClearLog();
        render.context->BeginFrame({0, 0}, render.context->SwapchainTarget(), true);
        draw(*render.context);
        render.context->EndFrame();
        return render.device.Submissions().back().Draws;
    }
    // The vertices of a recorded quad draw.
    std::array<QuadVertex, 4> VerticesOf(const platform::RecordedDraw& draw) {
        std::array<QuadVertex, 4> v{};
        auto bytes = render.device.Contents(*draw.VertexBuffers[0].Buffer);
        const auto* indices =
            reinterpret_cast<const std::uint16_t*>(render.device.Contents(*draw.IndexBuffer->Buffer).data());
        // The draw's first index locates its quad in the shared vertex buffer: if that index is 4,
        // vertices 4 to 7 are copied. This relies on 16-bit indices and on a quad's four vertices
        // lying in a row from that one.
        const std::uint16_t first = indices[draw.IndexedDraw.IndexStart];
        std::memcpy(v.data(), bytes.data() + first * sizeof(QuadVertex), sizeof v);
        return v;
    }

    RenderFixture render{false};
    kv::testing::TempFolder folder;
    std::unique_ptr<content::ContentManager> content;
};

} // namespace kv::graphics::fakes

// The main loop over compiled scripts that draws: a 96 x 64 design screen (the loop's window size) on a GL backend, a content folder of small
// PNGs, the render context, and a save manager over a temporary folder with the picture kinds' save hooks.
#pragma once

#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "engine/save/GameSaveManager.h"
#include "engine/support/VmLoop.h"
#include "graphics/RenderContext.h"
#include "graphics/items/PictureSaveHooks.h"
#include "platform/imaging/PngEncoder.h"
#include "platform/imaging/RgbaImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kv::testing {

// A PNG of one colour (0xRRGGBBAA), or of a colour per column band when `bands` is given.
inline std::string PngBytes(std::uint32_t width, std::uint32_t height, std::uint32_t rgba,
                            std::vector<std::uint32_t> bands = {}) {
    platform::RgbaImage image;
    image.Width = width;
    image.Height = height;
    image.Pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = bands.empty() ? rgba : bands[x * bands.size() / width];
            std::uint8_t* p = image.Pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(c >> 24);
            p[1] = static_cast<std::uint8_t>(c >> 16);
            p[2] = static_cast<std::uint8_t>(c >> 8);
            p[3] = static_cast<std::uint8_t>(c);
        }
    const std::vector<std::byte> png = platform::EncodePng(image);
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

struct PictureLoop {
    static constexpr std::int32_t Width = 96;
    static constexpr std::int32_t Height = 64;

    PictureLoop(const std::string& mainBody, std::vector<std::pair<std::string, std::string>> files,
                platform::GraphicsBackend backend, const std::string& more = "", const std::string& menuBody = "")
        : loop(
              mainBody, menuBody, more,
              [this, files = std::move(files)](VmLoop& self, StartupServices& services) {
                  self.game.Write("content/icon/w01.png", PngBytes(4, 4, 0xFFFFFFFF));
                  for (const auto& [name, bytes] : files) self.game.Write(name, bytes);
                  services.CreateContentManager = [&self](platform::GraphicsDevice& device, const GameProfile&) {
                      return std::make_shared<content::ContentManager>(
                          (self.game.Path() / "content").string(), std::make_unique<content::ImagingTextureLoader>(device));
                  };
                  services.CreateRenderContext = [](const RenderContextParts& parts) {
                      return std::make_shared<graphics::RenderContext>(&parts.Window, parts.Profile, parts.Device,
                                                                       parts.Swapchain, parts.Content, parts.Rasterizer,
                                                                       parts.SystemVariables);
                  };
                  services.CreateSaveManager = [this](const GameProfile& profile) {
                      auto manager = std::make_shared<GameSaveManager>(profile, GameSaveServices{}, saves.Path());
                      graphics::RegisterPictureSaveHooks(manager->Hooks());
                      return manager;
                  };
              },
              [backend](GameProfile& profile, Config& config) {
                  profile.DesignWidth = Width;
                  profile.DesignHeight = Height;
                  profile.ProductName = "pictures";
                  profile.Name = "Default";
                  profile.IconPathPatterns.WaitLine = {"icon/w%02d.png", 1};
                  config.PreferredGraphicsBackend = backend;
              }) {
        // As the play tool runs: the loads a frame requested are done before it is drawn.
        loop.context->SetFinishLoadsBeforeFrames(true);
    }

    // One frame; with `capture`, the picture it presents (also written as a PNG under $KV_PICTURE_DIR when set,
    // for a look at it).
    std::optional<platform::Image> Frame(bool capture = false, double ms = 16) {
        if (capture) loop.context->Swapchain().CaptureNextPresent();
        loop.Tick(ms);
        if (!capture) return std::nullopt;
        const std::optional<platform::Image>& image = loop.context->Swapchain().CapturedFrame();
        if (const char* dir = std::getenv("KV_PICTURE_DIR"); dir && image) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name() + "-" +
                               std::to_string(loop.frames - 1) + ".png";
            std::replace(name.begin(), name.end(), '/', '_');
            const std::vector<std::byte> png = platform::EncodePng(image->Width, image->Height, image->Pixels, image->Width * 4u);
            std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
        return image;
    }
    // Frames until every texture load has been collected (the decodes run on pool threads).
    void Settle(int frames = 3) {
        for (int i = 0; i < frames; ++i) Frame();
        for (int i = 0; i < 500 && loop.context->Content()->PendingLoads() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Frame();
        }
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const auto& e : loop.context->LogRecorder().Events()) lines.push_back(e.Message);
        return lines;
    }

    TempFolder saves;
    VmLoop loop;
};

} // namespace kv::testing

// A render context on the recording device, with a text frame that logs what the frame asks of it.
#pragma once

#include "engine/settings/GameProfile.h"
#include "graphics/RenderContext.h"
#include "platform/gpu/RecordingGraphicsDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace kv::graphics::fakes {

using Log = std::vector<std::string>;

class LoggingText : public TextFrame {
public:
    // The log is held by reference, so it must outlive this object, and entries from any other
    // writer to the same log keep their order relative to these.
    explicit LoggingText(Log& log) : log_(log) {}
    void BeginFrame() override { log_.push_back("text begin"); }
    void ResolveGlyphs() override { log_.push_back("text resolve"); }
    void EndFrame(platform::CommandList& commands) override { log_.push_back("text end " + commands.Name()); }

private:
    Log& log_;
};

inline engine::GameProfile Profile(std::int32_t width, std::int32_t height) {
    engine::GameProfile profile;
    profile.DesignWidth = width;
    profile.DesignHeight = height;
    return profile;
}

// A 64×48 swapchain with a 64×48 design screen.
struct RenderFixture {
    // With `withText` false, `parts.Text` stays null and nothing reaches the log from a text
    // frame. The context is built in the body because the text frame needs `log` to exist first.
    explicit RenderFixture(bool withText = true)
        : device(platform::RecordingDeviceOptions{platform::GraphicsBackend::OpenGL, 1, 64, 48}) {
        RenderParts parts;
        if (withText) parts.Text = std::make_unique<LoggingText>(log);
        context = std::make_unique<RenderContext>(nullptr, Profile(64, 48), device, *device.MainSwapchain(), nullptr,
                                                  nullptr, nullptr, std::move(parts));
    }

    platform::RecordingGraphicsDevice device;
    Log log;
    // Declared last so that it is destroyed first: it refers to the device and takes over the text
    // frame that writes to the log.
    std::unique_ptr<RenderContext> context;
};

} // namespace kv::graphics::fakes

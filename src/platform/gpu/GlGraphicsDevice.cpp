#include "platform/gpu/GlGraphicsDevice.h"

#include "common/Errors.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <variant>

namespace kv::platform {

namespace {

[[noreturn]] void ThrowSdl(const std::string& what) { throw InvalidOperationException(what + ": " + SDL_GetError()); }

class GlSwapchainFramebuffer final : public Framebuffer {
public:
    GlSwapchainFramebuffer(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}
    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }

private:
    std::uint32_t width_, height_;
};

class GlSwapchain final : public Swapchain {
public:
    GlSwapchain(SDL_Window* window, std::uint32_t width, std::uint32_t height, bool vsync)
        : window_(window), framebuffer_(width, height) {
        SetSyncToVerticalBlank(vsync);
    }

    kv::platform::Framebuffer& Framebuffer() override { return framebuffer_; }
    bool SyncToVerticalBlank() const override { return vsync_; }
    void SetSyncToVerticalBlank(bool sync) override {
        vsync_ = sync;
        // Some drivers (offscreen, software) cannot change the interval; presenting still works.
        SDL_GL_SetSwapInterval(sync ? 1 : 0);
    }

    void Present() {
        if (TakeCaptureRequest()) StoreCapture(ReadBackBuffer());
        SDL_GL_SwapWindow(window_);
    }

private:
    Image ReadBackBuffer() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        Image image;
        image.Width = static_cast<std::uint32_t>(w);
        image.Height = static_cast<std::uint32_t>(h);
        image.Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        if (image.Pixels.empty()) return image;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.Pixels.data());
        // GL rows run bottom to top.
        std::size_t stride = static_cast<std::size_t>(w) * 4;
        std::vector<std::uint8_t> row(stride);
        for (int y = 0; y < h / 2; ++y) {
            std::uint8_t* a = &image.Pixels[static_cast<std::size_t>(y) * stride];
            std::uint8_t* b = &image.Pixels[static_cast<std::size_t>(h - 1 - y) * stride];
            std::memcpy(row.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, row.data(), stride);
        }
        return image;
    }

    SDL_Window* window_;
    GlSwapchainFramebuffer framebuffer_;
    bool vsync_ = false;
};

struct SetFramebufferCommand { Framebuffer* Target; };
struct ClearColorCommand { std::uint32_t Index; RgbaFloat Color; };
using GlCommand = std::variant<SetFramebufferCommand, ClearColorCommand>;

class GlCommandList final : public CommandList {
public:
    void Begin() override {
        commands_.clear();
        recording_ = true;
    }
    void SetFramebuffer(Framebuffer& framebuffer) override {
        CheckRecording();
        commands_.push_back(SetFramebufferCommand{&framebuffer});
        framebuffer_ = &framebuffer;
    }
    void ClearColorTarget(std::uint32_t index, RgbaFloat color) override {
        CheckRecording();
        if (!framebuffer_) throw InvalidOperationException("A framebuffer must be set before clearing a color target.");
        if (index != 0) throw ArgumentOutOfRangeException("index");
        commands_.push_back(ClearColorCommand{index, color});
    }
    void End() override {
        CheckRecording();
        recording_ = false;
    }

    bool IsRecording() const { return recording_; }
    const std::vector<GlCommand>& Commands() const { return commands_; }

private:
    void CheckRecording() const {
        if (!recording_) throw InvalidOperationException("The command list is not recording; call Begin first.");
    }

    std::vector<GlCommand> commands_;
    Framebuffer* framebuffer_ = nullptr;
    bool recording_ = false;
};

class GlGraphicsDevice final : public GraphicsDevice {
public:
    GlGraphicsDevice(GraphicsBackend backend, SDL_Window* window, SDL_GLContext context,
                     std::unique_ptr<GlSwapchain> swapchain)
        : backend_(backend), window_(window), context_(context), swapchain_(std::move(swapchain)) {}

    ~GlGraphicsDevice() override {
        swapchain_.reset();
        SDL_GL_DeleteContext(context_);
    }

    GraphicsBackend BackendType() const override { return backend_; }
    Swapchain* MainSwapchain() override { return swapchain_.get(); }
    std::unique_ptr<CommandList> CreateCommandList() override { return std::make_unique<GlCommandList>(); }

    void SubmitCommands(CommandList& commands) override {
        auto* gl = dynamic_cast<GlCommandList*>(&commands);
        if (!gl) throw ArgumentException("The command list belongs to another device.", "commands");
        if (gl->IsRecording()) throw InvalidOperationException("The command list must be ended before it is submitted.");
        for (const GlCommand& command : gl->Commands()) {
            if (const auto* set = std::get_if<SetFramebufferCommand>(&command)) {
                if (!swapchain_ || set->Target != &swapchain_->Framebuffer())
                    throw ArgumentException("The framebuffer belongs to another device.", "framebuffer");
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glViewport(0, 0, static_cast<GLsizei>(set->Target->Width()), static_cast<GLsizei>(set->Target->Height()));
            } else if (const auto* clear = std::get_if<ClearColorCommand>(&command)) {
                glClearColor(clear->Color.R, clear->Color.G, clear->Color.B, clear->Color.A);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        }
    }

    void SwapBuffers(Swapchain& swapchain) override {
        if (&swapchain != swapchain_.get()) throw ArgumentException("The swapchain belongs to another device.", "swapchain");
        swapchain_->Present();
    }

    void WaitForIdle() override { glFinish(); }

    void AttachToCurrentThread() override {
        if (SDL_GL_MakeCurrent(window_, context_) != 0) ThrowSdl("Could not make the OpenGL context current");
    }
    void DetachFromCurrentThread() override { SDL_GL_MakeCurrent(window_, nullptr); }

private:
    GraphicsBackend backend_;
    SDL_Window* window_;
    SDL_GLContext context_;
    std::unique_ptr<GlSwapchain> swapchain_;
};

} // namespace

std::unique_ptr<GraphicsDevice> CreateGlGraphicsDevice(const GraphicsDeviceOptions& options,
                                                       const SwapchainDescription& description,
                                                       GraphicsBackend backend) {
    if (backend != GraphicsBackend::OpenGL && backend != GraphicsBackend::OpenGLES)
        throw ArgumentException("The backend is not an OpenGL flavour.", "backend");
    SDL_Window* window = description.Source.Window;
    if (!window) throw ArgumentNullException("description.Source.Window");

    bool es = backend == GraphicsBackend::OpenGLES;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, options.Debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.SwapchainDepthFormat ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, options.SwapchainSrgbFormat ? 1 : 0);

    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) ThrowSdl(es ? "Could not create an OpenGL ES 3.0 context" : "Could not create an OpenGL 3.3 context");
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        SDL_GL_DeleteContext(context);
        ThrowSdl("Could not make the OpenGL context current");
    }

    std::unique_ptr<GlSwapchain> swapchain;
    if (options.HasMainSwapchain)
        swapchain = std::make_unique<GlSwapchain>(window, description.Width, description.Height,
                                                  description.SyncToVerticalBlank);
    return std::make_unique<GlGraphicsDevice>(backend, window, context, std::move(swapchain));
}

} // namespace kv::platform

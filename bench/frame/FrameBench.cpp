// One 1920 x 1080 frame of a visual-novel scene on OpenGL (Mesa llvmpipe, offscreen window), drawn two ways in the
// same run: by the engine (a background and three characters as sprite items over PNGs from the content folder, a
// translucent text box as a solid-colour sprite, about 160 glyphs of dialogue through the text renderer, all through
// the render context and its draw batch), and by a replay of the same draws through raw OpenGL (the same pixels as
// textures, the same quads, the glyphs as textured quads from one atlas, the same blending). Before timing, each side
// draws the frame once and reads it back; the two pictures must match within a small tolerance, and are written to
// frame-engine.png and frame-raw-gl.png in the build folder to be looked at.
#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "engine/settings/GameProfile.h"
#include "graphics/RenderContext.h"
#include "graphics/TextRenderContext.h"
#include "graphics/items/Sprite.h"
#include "graphics/items/SpriteTexture.h"
#include "platform/async/ThreadPool.h"
#include "platform/gpu/GraphicsDevice.h"
#include "platform/imaging/PngEncoder.h"
#include "platform/imaging/RgbaImage.h"
#include "text/GlyphBitmapCache.h"
#include "text/GlyphRasterizer.h"
#include "text/TextLayout.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Library objects that use asset references take the template's members from whoever includes the manager.
template class kv::content::AssetRef<kv::content::Texture>;

namespace {

using namespace kv;
using namespace kv::platform;
namespace fs = std::filesystem;

// Window, swapchain, design screen, background and readback all take this size. QuadVertexShader
// does not: it has the halves 960 and 540 written in, so a change here must be made there too.
constexpr int Width = 1920, Height = 1080;
// Both sides load this file, while LayOut asks for the font by its family name, so the two have to
// go together.
constexpr const char* FontPath = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";

// DialogueText joins these with nothing between them. SamePicture wants at least 140 drawn glyphs,
// so shortening the lines can fail the frame check.
const char16_t* Dialogue[] = {
    u"「ねえ、聞いてる？」彼女は窓の外を見たまま、小さな声で言った。",
    u"\"I was only thinking about the letter,\" he said at last. \"The one you never sent.\"",
    u"雨はまだ止まない。二人の間に置かれた紅茶は、もうすっかり冷めていた。時計の音だけが響く。",
};

// Where each picture goes on the design screen; the text box is a solid colour, the text starts inside it.
struct Placement {
    float X, Y;
};
// The characters are 600 wide, so neighbours overlap by 100 pixels (160 to 760, then 660 to 1260,
// then 1160 to 1760). With soft edges the result depends on draw order, which both sides must
// keep.
constexpr Placement SpriteAt[3] = {{160, 80}, {660, 40}, {1160, 80}};
constexpr Placement BoxAt{160, 760};
constexpr float BoxWidth = 1600, BoxHeight = 280;
// Straight colour, not multiplied by alpha. The raw side multiplies it in the fragment shader.
constexpr std::array<float, 4> BoxColor{0.08f, 0.10f, 0.22f, 0.75f};
// 40 pixels in from the box's left and top edges; the wrap width in LayOut leaves the same margin
// on the right.
constexpr Placement TextAt{200, 800};

// The pictures, as a game's artist would hand them over: an opaque background, characters with soft alpha edges.
struct Pictures {
    RgbaImage Background;
    std::array<RgbaImage, 3> Characters;

    Pictures() {
        // Outside the window rectangle the colour runs down the picture in a straight line: at y =
        // 540, t is 0.5 and red is 70 + 80 * 0.5 = 110. Alpha is 255 throughout, so the background
        // hides the clear colour.
        Background = Make(Width, Height, [](int x, int y) {
            const float t = static_cast<float>(y) / Height;
            const bool window = x > 1200 && x < 1700 && y > 120 && y < 520;
            auto c = [&](float top, float bottom) { return static_cast<std::uint8_t>(top + (bottom - top) * t); };
            return window ? std::array<std::uint8_t, 4>{200, 220, 235, 255}
                          : std::array<std::uint8_t, 4>{c(70, 150), c(90, 120), c(140, 90), 255};
        });
        const std::array<std::array<std::uint8_t, 3>, 3> tones{{{230, 170, 170}, {170, 200, 230}, {200, 230, 170}}};
        for (int i = 0; i < 3; ++i)
            Characters[i] = Make(600, 1000, [&](int x, int y) {
                // A head and a body, each an ellipse whose edge fades over a few pixels.
                auto inside = [&](float cx, float cy, float rx, float ry) {
                    // Offsets are measured from the pixel's centre and divided by the radii, so
                    // the distance is 1 exactly on the ellipse's edge.
                    const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
                    // Turns that distance into roughly pixels inside the edge, over 4. For the
                    // head (smaller radius 130) a distance of 0.98 gives 0.02 * 130 / 4 = 0.65
                    // alpha; below about 0.97 it is opaque, and outside the edge the negative
                    // value clamps to 0.
                    const float d = (1.0f - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 4.0f;
                    return std::clamp(d, 0.0f, 1.0f);
                };
                // The larger coverage wins, which joins the two shapes without adding their
                // alphas. The head ends at y = 350 and the body starts at 380, so there is a gap
                // between them.
                const float a = std::max(inside(300, 200, 130, 150), inside(300, 720, 260, 340));
                const bool hair = y < 170 && a > 0;
                const auto& tone = tones[static_cast<std::size_t>(i)];
                // The colour is left unmultiplied, and fully transparent pixels still carry the
                // tone. Blending has to weight colour by alpha on both sides, or the character's
                // whole rectangle would show.
                return std::array<std::uint8_t, 4>{hair ? std::uint8_t(60) : tone[0], hair ? std::uint8_t(40) : tone[1],
                                                   hair ? std::uint8_t(50) : tone[2],
                                                   static_cast<std::uint8_t>(std::lround(a * 255))};
            });
    }

    // Calls pixel(x, y) once per pixel, row by row from the top, and stores its four bytes at (y *
    // w + x) * 4 with no padding between rows. EngineScene::Capture builds its picture through
    // this as well.
    template <typename F>
    static RgbaImage Make(int w, int h, F pixel) {
        RgbaImage image;
        image.Width = static_cast<std::uint32_t>(w);
        image.Height = static_cast<std::uint32_t>(h);
        image.Pixels.resize(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto p = pixel(x, y);
                std::copy(p.begin(), p.end(), image.Pixels.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * 4);
            }
        return image;
    }
};

const Pictures& ScenePictures() {
    // Painted on the first call and kept for the whole run, so both scenes read the very same
    // pixels, and later scenes do not paint them again.
    static const Pictures pictures;
    return pictures;
}

std::u16string DialogueText() {
    std::u16string all;
    for (const char16_t* line : Dialogue) all += line;
    return all;
}

// The dialogue laid out the way both sides use it.
std::unique_ptr<text::TextLayout> LayOut(text::GlyphRasterizer& rasterizer, const std::u16string& textStorage) {
    text::TextRun run;
    // The run is made from the caller's string. Both scenes keep that string as a member declared
    // ahead of the layout, so it is destroyed after the layout.
    run.Text = text::TextSlice(textStorage);
    run.Font = {"VL Gothic", text::FontStyle::Regular};
    run.Size = text::PtFontSize(2800);
    run.TextColor = {1, 1, 1, 1};
    // Wrap width: the box's 1600 less 40 on each side. Text starting at x = 200 ends by 1720,
    // inside the box's right edge at 1760.
    auto layout = std::make_unique<text::TextLayout>(1520);
    // The rasterizer must already have the font, which is why both scenes wait for AddFontAsync
    // before coming here.
    layout->Append(rasterizer, std::span<const text::TextRun>(&run, 1));
    return layout;
}

SDL_Window* HiddenWindow() {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // The caller owns the window and destroys it after the device or GL context that draws into it
    // is gone.
    SDL_Window* window = SDL_CreateWindow("bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width, Height,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!window) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
    return window;
}

double ProcessSeconds() {
    // This clock adds up the CPU time of every thread in the process. Four threads busy for 10 ms
    // count as 40 ms, so with a renderer that works on several threads the figure can exceed the
    // wall time.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// ---- The engine's side ----

struct EngineScene {
    EngineScene() {
        // The order below matters: the window comes before the device made on it, the font before
        // the layout, and the picture files and icons before the sprites and context that ask for
        // them.
        window = HiddenWindow();
        device = CreateGraphicsDevice({}, {{window}, Width, Height, std::nullopt, false, false}, GraphicsBackend::OpenGL);
        // Get waits for the load to finish; the layout at the end of this constructor needs the
        // font.
        rasterizer.AddFontAsync(FontPath).Get();
        // The process id keeps two runs at the same time out of each other's folder. The
        // destructor removes it.
        folder = fs::temp_directory_path() / ("kv-bench-frame-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const Pictures& pictures = ScenePictures();
        WritePng("bg.png", pictures.Background);
        for (int i = 0; i < 3; ++i) WritePng("st" + std::to_string(i) + ".png", pictures.Characters[i]);
        content = std::make_unique<content::ContentManager>(folder.string(),
                                                            std::make_unique<content::ImagingTextureLoader>(*device));
        // A game's context loads its wait icons; the demo's serve.
        fs::copy(fs::path(KV_SOURCE_DIR) / "demo" / "content" / "icon", folder / "icon", fs::copy_options::recursive);
        engine::GameProfile profile;
        // With the design size equal to the swapchain size, one design pixel is one screen pixel.
        // The raw replay counts on this when it uses the same coordinates unscaled.
        profile.DesignWidth = Width;
        profile.DesignHeight = Height;
        using engine::IconPathPattern;
        profile.IconPathPatterns = {IconPathPattern::Parse("icon/wait_line%02d.png#8", "icons.waitLine"),
                                    IconPathPattern::Parse("icon/wait_page%02d.png#8", "icons.waitPage"),
                                    IconPathPattern::Parse("icon/wait_auto%02d.png#8", "icons.waitAuto"),
                                    IconPathPattern::Parse("icon/backlog_voice%02d.png#1", "icons.backlogVoice")};
        // The context is given the device, the content manager and the rasterizer by reference or
        // plain pointer, so the destructor lets go of it before the first two, and the rasterizer
        // goes later as a member.
        context = std::make_unique<graphics::RenderContext>(nullptr, profile, *device, *device->MainSwapchain(),
                                                            content.get(), &rasterizer, nullptr);
        // Position in this vector is drawing order: background, characters left to right, then the
        // box over them. RawScene lists its textures and quads in the same order.
        sprites.push_back(FromPng("bg", "bg.png", {0, 0}));
        for (int i = 0; i < 3; ++i)
            sprites.push_back(FromPng("st" + std::to_string(i), "st" + std::to_string(i) + ".png", SpriteAt[i]));
        auto box = std::make_unique<graphics::Sprite>(
            engine::EntityId("box", 1), nullptr, 0,
            graphics::SpriteTexture::SolidColor({BoxColor[0], BoxColor[1], BoxColor[2], BoxColor[3]},
                                                static_cast<std::int32_t>(BoxWidth), static_cast<std::int32_t>(BoxHeight)));
        box->Color = {BoxColor[0], BoxColor[1], BoxColor[2], BoxColor[3]};
        box->ItemTransform.Position = {BoxAt.X, BoxAt.Y, 0};
        sprites.push_back(std::move(box));
        // Pictures load in the background. This polls up to 5000 times with a pause of at least 1
        // ms, so it waits about five seconds or a little more before giving up.
        for (int i = 0; i < 5000 && !content->ResolveAssets(); ++i) SDL_Delay(1);
        // The loop ends both on success and on running out of tries; asking once more tells the
        // two apart. Going on without the pictures would time an incomplete frame.
        if (!content->ResolveAssets()) throw std::runtime_error("the scene's pictures did not load");
        textStorage = DialogueText();
        layout = LayOut(rasterizer, textStorage);
    }
    ~EngineScene() {
        // Nothing is released until the device has finished with it. Then sprites go before the
        // content they refer to, the context before the content manager and device it was given,
        // and the window last, since the device was made on it.
        device->WaitForIdle();
        for (auto& s : sprites) s->Dispose();
        sprites.clear();
        content->Dispose();
        context->Dispose();
        context.reset();
        content.reset();
        device.reset();
        SDL_DestroyWindow(window);
        // The error_code form reports a failed removal instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void WritePng(const std::string& name, const RgbaImage& image) {
        const std::vector<std::byte> png = EncodePng(image);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the loader can be asked for it.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                             static_cast<std::streamsize>(png.size()));
    }

    std::unique_ptr<graphics::Sprite> FromPng(const std::string& id, const std::string& file, Placement at) {
        // RequestTexture fills in the size at once, so the sprite can be built here while its
        // pixels are still on their way; the constructor waits for those afterwards.
        content::TextureSize size;
        auto asset = content->RequestTexture(file, size);
        if (!asset) throw std::runtime_error("no picture " + file);
        // The asset reference moves into the sprite's texture, so the sprite holds it from here
        // on.
        auto sprite = std::make_unique<graphics::Sprite>(engine::EntityId(id, 1), nullptr, 0,
                                                         graphics::SpriteTexture::FromAsset(std::move(*asset), size));
        sprite->ItemTransform.Position = {at.X, at.Y, 0};
        return sprite;
    }

    void Frame(std::int64_t n, bool capture = false) {
        graphics::RenderContext& c = *context;
        // The engine's whole frame, in the order a game would run it. SamePicture and Engine both
        // draw frame 0 first, and Measure counts on from 1.
        content->ResolveAssets();
        c.BeginFrame({n, n}, c.SwapchainTarget(), true);
        // Glyphs are requested and resolved ahead of any drawing so that even the first frame has
        // its text. That first frame bears the rasterising, which is why it is drawn before
        // timing.
        c.TextRenderer()->RequestGlyphs(*layout);
        c.ResolveGlyphs();
        // Each pass covers all sprites before the next begins, so by the time the first one
        // renders, every sprite is updated and laid out.
        for (auto& s : sprites) s->Update(&c, 16, true);
        for (auto& s : sprites) s->Layout(c);
        for (auto& s : sprites) s->Render(c, c.MainBatch());
        graphics::Matrix4x4 transform;
        // At counts rows and columns from 1, and the fourth row holds the translation. This moves
        // the layout's origin to (200, 800).
        transform.At(4, 1) = TextAt.X;
        transform.At(4, 2) = TextAt.Y;
        // The range takes in every glyph run. The text goes into the same batch after the sprites,
        // which puts it on top of the box.
        c.TextRenderer()->Render(c, c.MainBatch(), *layout,
                                 {0, static_cast<std::uint32_t>(layout->GlyphRuns().size())}, transform, 1);
        c.EndFrame();
        // The request applies to the next present, so it has to come before SwapBuffers.
        if (capture) device->MainSwapchain()->CaptureNextPresent();
        device->SwapBuffers(*device->MainSwapchain());
        // Waiting here keeps the frame's rendering inside the timed iteration, as glFinish does in
        // RawScene::Frame. Without it the loop would time little more than handing over the work.
        device->WaitForIdle();
    }

    // The frame as presented, rows from the top, RGBA.
    RgbaImage Capture() {
        Frame(1000, true);
        const auto& frame = device->MainSwapchain()->CapturedFrame();
        if (!frame) throw std::runtime_error("the engine's frame was not captured");
        return Pictures::Make(Width, Height, [&](int x, int y) {
            // Red is in the top byte: 0x465A8CFF unpacks to 70, 90, 140. Alpha is set to 255, as
            // RawScene::Capture does too, so the saved pictures are opaque.
            const std::uint32_t p = frame->PixelAt(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            return std::array<std::uint8_t, 4>{std::uint8_t(p >> 24), std::uint8_t(p >> 16), std::uint8_t(p >> 8), 255};
        });
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GraphicsDevice> device;
    // The pool is declared before the rasterizer that is built on it. Members are destroyed in
    // reverse, so the rasterizer goes first.
    ThreadPool pool{2};
    text::GlyphRasterizer rasterizer{pool, 2};
    fs::path folder;
    std::unique_ptr<content::ContentManager> content;
    std::unique_ptr<graphics::RenderContext> context;
    std::vector<std::unique_ptr<graphics::Sprite>> sprites;
    std::u16string textStorage;
    std::unique_ptr<text::TextLayout> layout;
};

// ---- The raw OpenGL replay ----

// The glyph bitmaps packed into one 512 x 512 single-channel atlas, a pixel of space around each.
class GlyphAtlas final : public text::GlyphBitmapCache {
public:
    // Side of the square atlas in pixels. The texture upload and the scale for texture coordinates
    // both use it.
    static constexpr int Size = 512;
    struct Rect {
        int X = 0, Y = 0, W = 0, H = 0;
    };

    // Looks at the index alone. Indices are given out from 1 and rects are never dropped, so a
    // glyph once stored is found for the atlas's whole life.
    bool TryMarkUsed(text::TextureCacheHandle handle) override { return rects_.contains(handle.Value.Index); }
    void Upsert(text::TextureCacheHandle& handle, std::uint32_t width, std::uint32_t height,
                std::span<const std::uint8_t> pixels, const std::array<float, 3>&) override {
        const int w = static_cast<int>(width), h = static_cast<int>(height);
        // Glyphs fill the atlas in shelves, left to right. With x_ at 490, a glyph 30 wide needs
        // 490 + 30 + 1 = 521 > 512, so it starts a new shelf, below the tallest glyph of the last
        // one plus a pixel.
        if (x_ + w + 1 > Size) {
            x_ = 1;
            y_ += row_ + 1;
            row_ = 0;
        }
        // Checked after the shelf change, since that moves y_. Throwing here keeps the copy below
        // from running past the end of Pixels.
        if (y_ + h + 1 > Size) throw std::runtime_error("the glyph atlas is full");
        // The source rows are w bytes apart and the atlas rows 512, so the bitmap is copied a row
        // at a time.
        for (int r = 0; r < h; ++r)
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(r) * w, w,
                        Pixels.begin() + static_cast<std::ptrdiff_t>(y_ + r) * Size + x_);
        // The new index goes back through the handle, and Find later uses it to reach the rect.
        // Each call takes a fresh place, whatever the handle held before.
        handle = {{next_, 1}};
        rects_[next_++] = {x_, y_, w, h};
        // The spare pixel stays zero, so linear filtering at a glyph's edge does not pick up ink
        // from its neighbour.
        x_ += w + 1;
        row_ = std::max(row_, h);
    }
    void Upsert(text::TextureCacheHandle&, std::uint32_t, std::uint32_t, std::span<const text::RgbaPixel>,
                const std::array<float, 3>&) override {
        // Coloured bitmaps cannot go into a single-channel atlas. Throwing makes a scene that
        // needs them fail at once rather than lose glyphs silently.
        throw std::runtime_error("no outlines in this scene");
    }
    // Null means the handle is not valid or was never stored here. The pointer leads into a
    // std::map, whose entries stay put when more are added.
    const Rect* Find(text::TextureCacheHandle handle) const {
        auto it = rects_.find(handle.Value.Index);
        return handle.IsValid() && it != rects_.end() ? &it->second : nullptr;
    }

    std::vector<std::uint8_t> Pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(Size) * Size, 0);

private:
    std::map<std::uint32_t, Rect> rects_;
    std::uint32_t next_ = 1;
    int x_ = 1, y_ = 1, row_ = 0;
};

struct RawVertex {
    // Eight floats, 32 bytes, with no padding. The attribute offsets 0, 8 and 16 set up in
    // RawScene rest on this order.
    float X, Y, U, V, R, G, B, A;
};

// Design pixels (y down) to clip space, as the engine's orthographic projection does.
constexpr const char* QuadVertexShader = R"(#version 330 core
layout(location = 0) in vec2 Position;
layout(location = 1) in vec2 TexCoord;
layout(location = 2) in vec4 Color;
out vec2 fTexCoord;
out vec4 fColor;
void main() {
    gl_Position = vec4(Position.x / 960.0 - 1.0, 1.0 - Position.y / 540.0, 0.0, 1.0);
    fTexCoord = TexCoord;
    fColor = Color;
}
)";
// The output colour is already multiplied by alpha, so it needs the blend factors GL_ONE and
// GL_ONE_MINUS_SRC_ALPHA. For the box, blue 0.22 at alpha 0.75 leaves as 0.165.
constexpr const char* QuadFragmentShader = R"(#version 330 core
uniform sampler2D Picture;
in vec2 fTexCoord;
in vec4 fColor;
out vec4 Out;
void main() {
    vec4 t = texture(Picture, fTexCoord);
    float a = t.a * fColor.a;
    Out = vec4(t.rgb * fColor.rgb * a, a);
}
)";
// Here the colour stays straight and the atlas's red channel is the coverage, so the blend must
// multiply by source alpha. Swapping the blend modes of the two programs would change the glyph
// edges and the box.
constexpr const char* GlyphFragmentShader = R"(#version 330 core
uniform sampler2D Atlas;
in vec2 fTexCoord;
in vec4 fColor;
out vec4 Out;
void main() {
    Out = vec4(fColor.rgb, texture(Atlas, fTexCoord).r * fColor.a);
}
)";

GLuint Compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // The log is cut at the buffer's size. Compile needs a current GL context, and the caller
    // deletes the shader it returns.
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        throw std::runtime_error(std::string("shader: ") + log);
    }
    return shader;
}

GLuint Link(const char* vertex, const char* fragment) {
    GLuint program = glCreateProgram();
    // In this function fs is the fragment shader and hides the filesystem alias of the same name.
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex), fs = Compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Shaders still attached are only marked for deletion and go when the program does, so the
    // caller has just the program to delete.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) throw std::runtime_error("the raw GL program did not link");
    // The samplers are never set. A sampler uniform starts at 0, which is the texture unit Draw
    // selects.
    return program;
}

struct RawScene {
    RawScene() {
        window = HiddenWindow();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        gl = SDL_GL_CreateContext(window);
        if (!gl) throw std::runtime_error(std::string("no GL context: ") + SDL_GetError());
        // Every GL call below, from compiling shaders to uploading textures, acts on the current
        // context.
        SDL_GL_MakeCurrent(window, gl);
        // With no wait for the display's refresh, the frame time is drawing time and not a
        // multiple of the refresh interval.
        SDL_GL_SetSwapInterval(0);

        quadProgram = Link(QuadVertexShader, QuadFragmentShader);
        glyphProgram = Link(QuadVertexShader, GlyphFragmentShader);
        const Pictures& pictures = ScenePictures();
        // Draw pairs textures[i] with the six vertices from i * 6, so textures and quads must be
        // added in the same order: background, characters, box. Nearest filtering is enough
        // because each picture is drawn at its own size.
        textures.push_back(Upload(pictures.Background, GL_RGBA8, GL_RGBA, GL_NEAREST));
        for (const RgbaImage& c : pictures.Characters) textures.push_back(Upload(c, GL_RGBA8, GL_RGBA, GL_NEAREST));
        // One white pixel lets the box go through the same program as the pictures: white times
        // the vertex colour is the vertex colour.
        RgbaImage white{1, 1, {255, 255, 255, 255}};
        textures.push_back(Upload(white, GL_RGBA8, GL_RGBA, GL_NEAREST));

        // The same quads the sprites make: each picture at its own size, straight colour in the vertices.
        auto quad = [&](float x, float y, float w, float h, std::array<float, 4> c) {
            const RawVertex v[4] = {{x, y, 0, 0, c[0], c[1], c[2], c[3]},
                                    {x + w, y, 1, 0, c[0], c[1], c[2], c[3]},
                                    {x, y + h, 0, 1, c[0], c[1], c[2], c[3]},
                                    {x + w, y + h, 1, 1, c[0], c[1], c[2], c[3]}};
            // The corners are top left, top right, bottom left, bottom right. Six indices make two
            // triangles sharing the diagonal from top right to bottom left.
            for (int i : {0, 1, 2, 2, 1, 3}) quads.push_back(v[i]);
        };
        quad(0, 0, Width, Height, {1, 1, 1, 1});
        for (int i = 0; i < 3; ++i)
            quad(SpriteAt[i].X, SpriteAt[i].Y, static_cast<float>(pictures.Characters[i].Width),
                 static_cast<float>(pictures.Characters[i].Height), {1, 1, 1, 1});
        quad(BoxAt.X, BoxAt.Y, BoxWidth, BoxHeight, BoxColor);

        // The glyphs: rasterised into an atlas of our own, one quad each at the layout's position.
        rasterizer.AddFontAsync(FontPath).Get();
        textStorage = DialogueText();
        layout = LayOut(rasterizer, textStorage);
        std::vector<std::uint32_t> indices;
        // Collects the glyph indices of each run and asks for them at that run's font and size.
        // The list is cleared each time, as a request carries a single font and size.
        for (const text::GlyphRun& run : layout->GlyphRuns()) {
            indices.clear();
            for (std::uint32_t g = run.Glyphs.Start; g < run.Glyphs.End; ++g) indices.push_back(layout->Glyphs()[g].Index);
            rasterizer.RequestGlyphs(run.Font, run.Size, indices, atlas, false);
        }
        // The atlas has to be filled before the next loop, which takes both the texture
        // coordinates and the quad sizes from its rects.
        rasterizer.ResolveGlyphs(atlas);
        for (const text::GlyphRun& run : layout->GlyphRuns()) {
            const auto& cache = rasterizer.GetFont(run.Font).GlyphCache();
            for (std::uint32_t g = run.Glyphs.Start; g < run.Glyphs.End; ++g) {
                const text::PositionedGlyph& glyph = layout->Glyphs()[g];
                auto it = cache.find({glyph.Index, run.Size});
                // A glyph with no finished bitmap gets no quad and is left out of glyphCount, so
                // missing text shows up in SamePicture's count.
                if (it == cache.end() || it->second.State != text::GlyphCacheState::Ready) continue;
                const GlyphAtlas::Rect* r = atlas.Find(it->second.Glyph);
                if (!r) continue;
                // Positions in the layout are relative to its origin, so the text's place on the
                // screen is added here. The bitmap is then drawn at its own pixel size.
                const float x = TextAt.X + glyph.Position.X, y = TextAt.Y + glyph.Position.Y;
                const float s = 1.0f / GlyphAtlas::Size;
                // Pixel edges divided by 512: a rect at X = 1 with W = 30 spans 1/512 to 31/512.
                const float u0 = r->X * s, v0 = r->Y * s, u1 = (r->X + r->W) * s, v1 = (r->Y + r->H) * s;
                const Vector4 c = run.TextColor;
                const RawVertex v[4] = {{x, y, u0, v0, c.X, c.Y, c.Z, c.W},
                                        {x + r->W, y, u1, v0, c.X, c.Y, c.Z, c.W},
                                        {x, y + r->H, u0, v1, c.X, c.Y, c.Z, c.W},
                                        {x + r->W, y + r->H, u1, v1, c.X, c.Y, c.Z, c.W}};
                for (int i : {0, 1, 2, 2, 1, 3}) glyphs.push_back(v[i]);
                ++glyphCount;
            }
        }
        RgbaImage atlasImage;
        glGenTextures(1, &atlasTexture);
        glBindTexture(GL_TEXTURE_2D, atlasTexture);
        // By default GL expects rows to start on 4-byte boundaries. A one-byte-per-pixel row of
        // 512 happens to fit that, but another atlas size might not.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GlyphAtlas::Size, GlyphAtlas::Size, 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas.Pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // One buffer holds the picture quads first and the glyph quads behind them. Only the space
        // is reserved here; Draw fills it anew for each frame.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>((quads.size() + glyphs.size()) * sizeof(RawVertex)),
                     nullptr, GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        // Each call records the buffer bound at that moment in the vertex array, so the buffer
        // must be bound first. Afterwards binding the vertex array brings the whole layout back.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(RawVertex), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(RawVertex), reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(RawVertex), reinterpret_cast<void*>(16));
        glViewport(0, 0, Width, Height);
        // GL keeps an error until it is read, so this one check speaks for all the set-up calls
        // above.
        if (glGetError() != GL_NO_ERROR) throw std::runtime_error("raw GL set-up failed");
    }
    ~RawScene() {
        // GL objects can only be deleted while their context is current, so they go first, then
        // the context, then the window.
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vao);
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        glDeleteTextures(1, &atlasTexture);
        glDeleteProgram(quadProgram);
        glDeleteProgram(glyphProgram);
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(gl);
        SDL_DestroyWindow(window);
        rasterizer.Dispose();
    }

    // Leaves the new texture bound and hands its ownership to the caller. The picture's top row is
    // uploaded first and so lies at v = 0, which suits quads whose y runs downwards.
    static GLuint Upload(const RgbaImage& image, GLint internal, GLenum format, GLint filter) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, static_cast<GLsizei>(image.Width), static_cast<GLsizei>(image.Height), 0,
                     format, GL_UNSIGNED_BYTE, image.Pixels.data());
        // There are no mipmap levels, so the filter must be one that does not use them; otherwise
        // the texture is incomplete and does not sample properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texture;
    }

    // The frame's draws: the vertices streamed in as a game's renderer would, one draw per picture, one for the text.
    void Draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // Quads go to the start of the buffer and glyphs right behind them, matching the first
        // vertices used in the draws below.
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(quads.size() * sizeof(RawVertex)), quads.data());
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(quads.size() * sizeof(RawVertex)),
                        static_cast<GLsizeiptr>(glyphs.size() * sizeof(RawVertex)), glyphs.data());
        glEnable(GL_BLEND);
        // For colours already multiplied by alpha: the box adds its 0.75-weighted colour to a
        // quarter of what lies beneath.
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(quadProgram);
        glActiveTexture(GL_TEXTURE0);
        for (std::size_t i = 0; i < textures.size(); ++i) {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(i * 6), 6);
        }
        // For the glyphs' straight colours. The same factors act on the alpha channel, so a
        // half-covered pixel over an opaque one ends at 0.5 * 0.5 + 0.5 = 0.75; Capture overwrites
        // alpha for that reason.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(glyphProgram);
        glBindTexture(GL_TEXTURE_2D, atlasTexture);
        // Five pictures of six vertices each put the first glyph vertex at 30. All the text shares
        // one atlas, so one call draws it.
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(quads.size()), static_cast<GLsizei>(glyphs.size()));
    }

    void Frame() {
        Draw();
        SDL_GL_SwapWindow(window);
        // Returns only when all rendering is complete, so the iteration pays for its own frame.
        glFinish();
    }

    RgbaImage Capture() {
        // The pixels are read before the swap, because the back buffer's contents are undefined
        // after it.
        Draw();
        glFinish();
        RgbaImage image{Width, Height, std::vector<std::uint8_t>(static_cast<std::size_t>(Width) * Height * 4)};
        std::vector<std::uint8_t> rows(image.Pixels.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        for (int y = 0; y < Height; ++y) // GL's rows start at the bottom
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(Height - 1 - y) * Width * 4, Width * 4,
                        image.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * Width * 4);
        for (std::size_t i = 3; i < image.Pixels.size(); i += 4) image.Pixels[i] = 255;
        SDL_GL_SwapWindow(window);
        return image;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ThreadPool pool{2};
    text::GlyphRasterizer rasterizer{pool, 2};
    GlyphAtlas atlas;
    std::u16string textStorage;
    std::unique_ptr<text::TextLayout> layout;
    GLuint quadProgram = 0, glyphProgram = 0, vao = 0, buffer = 0, atlasTexture = 0;
    std::vector<GLuint> textures;
    std::vector<RawVertex> quads, glyphs;
    int glyphCount = 0;
};

// ---- The same picture on both sides ----

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// A file that cannot be opened is passed over without an exception, so the comparison still runs
// and prints its result.
void SavePng(const RgbaImage& image, const fs::path& path) {
    const std::vector<std::byte> png = EncodePng(image);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Both frames read back once and compared; false (with the reason printed) when they differ beyond rounding and the
// filtering of glyph edges.
bool SamePicture() {
    RgbaImage engine, raw;
    int glyphs = 0;
    {
        // Each scene lives in its own block, so the engine's window and device are gone before the
        // raw scene makes its own.
        EngineScene scene;
        scene.Frame(0);
        engine = scene.Capture();
    }
    {
        RawScene scene;
        raw = scene.Capture();
        glyphs = scene.glyphCount;
    }
    SavePng(engine, BuildFolder() / "frame-engine.png");
    SavePng(raw, BuildFolder() / "frame-raw-gl.png");
    int worst = 0;
    std::size_t off = 0, ink = 0;
    for (std::size_t i = 0; i < engine.Pixels.size(); i += 4) {
        int d = 0;
        // The pixel's difference is that of its worst colour channel. Alpha is not compared, as
        // both captures set it to 255.
        for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(engine.Pixels[i + c]) - int(raw.Pixels[i + c])));
        worst = std::max(worst, d);
        if (d > 6) ++off;
        // Text pixels: near white inside the box.
        const std::size_t p = i / 4;
        // Turns the byte offset back into a position: i = 6144800 is pixel 1536200, which is x =
        // 200, y = 800.
        const std::size_t x = p % Width, y = p / Width;
        // The box over even a white background would give blue of about 0.25 * 255 + 0.165 * 255 =
        // 106, so only text can pass 200. The count is taken from the engine's picture.
        if (x >= BoxAt.X && x < BoxAt.X + BoxWidth && y >= BoxAt.Y && y < BoxAt.Y + BoxHeight && engine.Pixels[i] > 200 &&
            engine.Pixels[i + 2] > 200)
            ++ink;
    }
    const double share = static_cast<double>(off) / (static_cast<double>(Width) * Height);
    std::printf("frame check: %d glyphs; %zu pixels differ by more than 6 (%.4f%%), the largest difference %d; %zu ink "
                "pixels in the box; pictures in %s\n",
                glyphs, off, share * 100, worst, ink, BuildFolder().string().c_str());
    // Two frames that both lack their text would match each other, so the text is checked for
    // separately.
    if (glyphs < 140 || ink < 2000) {
        std::printf("frame check: the text did not draw\n");
        return false;
    }
    // A tenth of a percent of 2,073,600 pixels: 2073 may be off, 2074 fail. The largest difference
    // is printed but does not decide.
    if (share > 0.001) {
        std::printf("frame check: the two frames differ\n");
        return false;
    }
    return true;
}

// Left by RawGlReference for Engine to compare with. It stays 0 when a filter leaves the raw
// benchmark out, and Engine then reports no ratio.
double rawMillisecondsPerFrame = 0;

template <typename Scene>
void Measure(benchmark::State& state, Scene& scene, double& wallMilliseconds) {
    // Both clocks start after the scene is built and warmed up, so set-up is not in the averages.
    // The library may call a benchmark more than once to settle the iteration count; the last
    // call's result is the one that stays.
    const double cpuStart = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::int64_t frame = 1;
    for (auto _ : state) {
        // The engine's Frame takes a frame number and the raw one takes none, so the choice must
        // be made at compile time.
        if constexpr (std::is_same_v<Scene, EngineScene>) scene.Frame(frame++);
        else scene.Frame();
    }
    // At least 1, so that the divisions below hold even if no iteration ran.
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    wallMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    state.counters["process_cpu_ms_per_frame"] = (ProcessSeconds() - cpuStart) * 1000.0 / frames;
    state.counters["ms_per_frame"] = wallMilliseconds;
}

void RawGlReference(benchmark::State& state) {
    RawScene scene;
    // An untimed first frame, so that work the driver puts off until something is first drawn
    // stays out of the measurement.
    scene.Frame();
    Measure(state, scene, rawMillisecondsPerFrame);
    state.counters["glyphs"] = scene.glyphCount;
}

void Engine(benchmark::State& state) {
    EngineScene scene;
    scene.Frame(0); // glyphs rasterised and uploaded before timing
    double engineMilliseconds = 0;
    Measure(state, scene, engineMilliseconds);
    // A value of 1.5 means the engine took one and a half times as long as raw GL for the same
    // picture.
    if (rawMillisecondsPerFrame > 0) state.counters["engine_vs_raw_gl"] = engineMilliseconds / rawMillisecondsPerFrame;
}

// Registered first because the engine's ratio needs its result. Real time decides the number of
// iterations, since CPU time on the calling thread misses rendering done on others.
BENCHMARK(RawGlReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    // The final 0 leaves a driver already set in the environment alone. This must come before the
    // first window, when SDL picks its video driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    try {
        // Timings are only worth comparing if both sides draw the same picture, so a mismatch ends
        // the run with exit code 1 before any benchmark.
        if (!SamePicture()) return 1;
    } catch (const std::exception& e) {
        std::printf("frame check failed: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

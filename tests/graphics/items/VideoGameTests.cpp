// Movies on screen through the whole program on both GL flavours: a script's CreateMovie, frames captured as
// presented whose colours tell which source frame shows, against the frame due at that time (25 per second);
// with and without sound, on the silent and the SDL audio backends, looping and not.
#include "graphics/items/DialogueGame.h"

#include "graphics/items/Video.h"
#include "media/AudioContext.h"
#include "media/EncodedMovies.h"
#include "media/MediaFiles.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace kv::graphics {
namespace {

using media::test::EncodeMovie;
using media::test::FrameColourOf;
using media::test::MovieSpec;
using media::test::ShaderRgb;
using testing::DialogueGame;
using testing::WriteCapture;

enum class Sound { None, Null, Sdl };

struct MovieCase {
    const char* Name;
    MovieSpec Spec;
    const char* File;
    Sound Audio;
    bool Loop;
    platform::GraphicsBackend Backend;
};

void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.Name; }

class VideoGame : public ::testing::TestWithParam<MovieCase> {};

// The movie (32 × 16) at (16, 8) in an 80 × 40 window.
constexpr std::uint32_t MovieX = 16, MovieY = 8;

// The source frame whose colour the pixel shows, or -1 for none (the black background or another colour).
int FrameShown(const platform::Image& image, std::uint32_t x, std::uint32_t y, int frames) {
    const std::uint32_t p = image.PixelAt(x, y);
    const int r = static_cast<int>(p >> 24), g = static_cast<int>((p >> 16) & 0xFF), b = static_cast<int>((p >> 8) & 0xFF);
    int best = -1, bestDistance = 1 << 30;
    for (int k = 0; k < frames; ++k) {
        const auto e = ShaderRgb(FrameColourOf(k));
        const int d = std::abs(e[0] - r) + std::abs(e[1] - g) + std::abs(e[2] - b);
        if (d < bestDistance) best = k, bestDistance = d;
    }
    // Lossy codecs and the GPU's rounding stay within a few steps; neighbouring frames are about 16 apart.
    return bestDistance <= 6 ? best : -1;
}

TEST_P(VideoGame, CapturedFramesFollowTheFrameRate) {
    const MovieCase& c = GetParam();
    std::vector<std::uint8_t> movie = EncodeMovie(c.Spec);
    ASSERT_FALSE(movie.empty()) << "encoder or container missing";
    const Sound audio = c.Audio;
    DialogueGame g(std::string("    CreateMovie(\"movie\", 10, 16, 8, ") + (c.Loop ? "true" : "false") +
                       ", false, \"" + c.File + "\");\n    WaitPlay(\"movie\");\n    log(\"ended\");\n",
                   "", 80, 40, c.Backend, [&](DialogueGame& game, engine::StartupServices& services) {
                       game.game.Write(std::string("content/") + c.File,
                                       std::string_view(reinterpret_cast<const char*>(movie.data()), movie.size()));
                       if (audio == Sound::None) return;
                       services.CreateAudioContext = [audio](media::AudioBackend, kv::Logger&) {
                           return std::make_shared<media::AudioContext>(
                               media::AudioContext::CreateDevice(audio == Sound::Sdl ? media::AudioBackend::XAudio2
                                                                                     : media::AudioBackend::Null,
                                                                 media::AudioParameters{}),
                               1);
                       };
                   });
    // With the SDL device the sound plays in real time, so the frame clock follows real time there; elsewhere the
    // clock alone decides and every frame is decoded before it is due.
    const bool realTime = audio == Sound::Sdl;
    auto last = std::chrono::steady_clock::now();
    auto tick = [&](double ms) -> platform::Image {
        std::this_thread::sleep_for(std::chrono::milliseconds(realTime ? static_cast<int>(ms) : 5));
        double step = ms;
        if (realTime) {
            const auto now = std::chrono::steady_clock::now();
            step = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
        }
        platform::Image shot = g.Capture(step);
        return shot;
    };

    const int frames = c.Spec.Frames;
    const std::uint32_t cx = MovieX + 16, cy = MovieY + 8;
    // The first frame shows at the first tick after decoding began; its time is the movie's time 0.
    platform::Image image = tick(20);
    int ticks = 0; // 20 ms each since the first frame showed
    for (int i = 0; i < 50 && FrameShown(image, cx, cy, frames) != 0; ++i) image = tick(20);
    WriteCapture(image, std::string("video-") + c.Name + "-first");
    ASSERT_EQ(FrameShown(image, cx, cy, frames), 0) << "the first frame never showed " << std::hex << image.PixelAt(cx, cy);
    EXPECT_EQ(image.PixelAt(2, 2) >> 8, 0u) << "outside the movie stays black";
    EXPECT_EQ(image.PixelAt(MovieX - 1, MovieY) >> 8, 0u);
    EXPECT_NE(image.PixelAt(MovieX, MovieY) >> 8, 0u);
    EXPECT_NE(image.PixelAt(MovieX + 31, MovieY + 15) >> 8, 0u);
    EXPECT_EQ(image.PixelAt(MovieX + 32, MovieY + 16) >> 8, 0u);

    // On the SDL device the sound is the master clock: the frame due is the one at the sound's position.
    engine::World& world = g.context->MainProcess()->World();
    auto* video = dynamic_cast<Video*>(world.GetByPath(1, "movie"));
    ASSERT_NE(video, nullptr);
    auto since = [&] { return realTime ? video->Stream().Source()->GetPlaybackPosition() : ticks * 0.02; };
    // Two captures mid-frame: 0.30 s shows frame 7 (due at 0.28), 0.70 s frame 17 (due at 0.68). The SDL device
    // plays its first buffers before the first picture is decoded, so the pictures start behind the sound and catch
    // up a frame every other tick: there the captures are taken later.
    int previous = 0;
    std::vector<std::pair<double, int>> seen;
    const std::array<double, 2> times = realTime ? std::array<double, 2>{0.50, 0.90} : std::array<double, 2>{0.30, 0.70};
    for (double at : times) {
        while (realTime ? since() < at : ticks < std::lround(at / 0.02)) {
            image = tick(20);
            ++ticks;
            const int k = FrameShown(image, cx, cy, frames);
            ASSERT_GE(k, previous) << "frames went back at " << since();
            previous = k;
        }
        const int expected = static_cast<int>(std::floor(since() / 0.04 + 1e-6));
        const int k = FrameShown(image, cx, cy, frames);
        seen.emplace_back(since(), k);
        WriteCapture(image, std::string("video-") + c.Name + "-" + std::to_string(static_cast<int>(at * 100)));
        // Against the sound, the frames keep within the sync threshold of one to two frames.
        if (realTime)
            EXPECT_NEAR(k, expected, 2) << "at " << since();
        else
            EXPECT_EQ(k, expected) << "at " << since();
    }

    // The end of the 1 s movie: it leaves nothing on screen and the script goes on; a looping one starts over.
    bool ended = false, again = false;
    for (int i = 0; i < 60 && !ended && !again; ++i) {
        image = tick(20);
        ++ticks;
        for (const std::string& line : g.console) ended = ended || line.ends_with("ended");
        const int k = FrameShown(image, cx, cy, frames);
        if (k >= 0 && k < previous) again = true;
        if (k >= 0) previous = k;
    }
    if (c.Loop) {
        EXPECT_TRUE(again) << "the looping movie did not start over";
        EXPECT_FALSE(ended);
    } else {
        EXPECT_TRUE(ended) << "WaitPlay never ended";
        image = tick(20);
        EXPECT_EQ(image.PixelAt(cx, cy) >> 8, 0u) << "an ended movie leaves its last frame on screen";
    }
}

constexpr auto GL = platform::GraphicsBackend::OpenGL;
constexpr auto GLES = platform::GraphicsBackend::OpenGLES;
constexpr auto VK = platform::GraphicsBackend::Vulkan;
const MovieSpec Mjpeg{"matroska", "mjpeg", AV_PIX_FMT_YUVJ444P};
const MovieSpec H264Aac{"mp4", "libx264", AV_PIX_FMT_YUV420P, 32, 16, 25, 25, "aac"};
const MovieSpec Vp8Vorbis{"webm", "libvpx", AV_PIX_FMT_YUV420P, 32, 16, 25, 25, "libvorbis"};

// Named Backends/: the GL-backed suites run without the leak check (see the Makefile).
INSTANTIATE_TEST_SUITE_P(
    Backends, VideoGame,
    ::testing::Values(MovieCase{"gl_mjpeg_silent", Mjpeg, "m.mkv", Sound::None, false, GL},
                      MovieCase{"gles_mjpeg_silent_loop", Mjpeg, "m.mkv", Sound::None, true, GLES},
                      MovieCase{"gl_h264_null", H264Aac, "m.mp4", Sound::Null, false, GL},
                      MovieCase{"gles_h264_null_loop", H264Aac, "m.mp4", Sound::Null, true, GLES},
                      MovieCase{"gl_vp8_sdl_loop", Vp8Vorbis, "m.webm", Sound::Sdl, true, GL},
                      MovieCase{"gles_vp8_sdl", Vp8Vorbis, "m.webm", Sound::Sdl, false, GLES},
                      MovieCase{"vulkan_h264_null", H264Aac, "m.mp4", Sound::Null, false, VK},
                      MovieCase{"vulkan_mjpeg_silent_loop", Mjpeg, "m.mkv", Sound::None, true, VK}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kv::graphics

namespace kv::graphics {
namespace {

class VideoBuiltins : public ::testing::TestWithParam<platform::GraphicsBackend> {};

// The movie rows of the built-ins: what CreateMovie refuses, the time queries, Pause and Resume, SetLoop.
TEST_P(VideoBuiltins, CreationTimesPauseAndResume) {
    const std::vector<std::uint8_t> movie = EncodeMovie(Mjpeg);
    const std::vector<std::uint8_t> wide = EncodeMovie({"matroska", "mjpeg", AV_PIX_FMT_YUVJ444P, 4104, 8, 2});
    const std::vector<std::uint8_t> tone = media::test::MakeWav(std::vector<std::int16_t>(8000, 100), 1, 8000);
    ASSERT_FALSE(movie.empty());
    DialogueGame g(R"(
    CreateMovie("tone", 10, 0, 0, false, false, "tone.wav");
    CreateMovie("outside", 10, 0, 0, false, false, "../outside.mkv");
    CreateMovie("wide", 10, 0, 0, false, false, "wide.mkv");
    CreateMovie("missing", 10, 0, 0, false, false, "missing.mkv");
    CreateMovie("movie", 10, Center, Middle, false, false, "m.mkv");
    SetLoop("movie", true);
    log(DurationTime("movie"));
    log(PassageTime("movie"));
    log(RemainTime("movie"));
    WaitKey();
    log(PassageTime("movie"));
    Request("movie", Pause);
    WaitKey();
    log(PassageTime("movie"));
    Request("movie", Resume);
    Request("movie", Play);
    WaitPlay("movie");
    log("ended");
)",
                   "", 80, 40, GetParam(), [&](DialogueGame& game, engine::StartupServices&) {
                       auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
                           game.game.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                       };
                       write("content/m.mkv", movie);
                       write("outside.mkv", movie);
                       write("content/wide.mkv", wide);
                       write("content/tone.wav", tone);
                   });
    std::vector<std::string> lines = g.Tick(20);
    engine::World& world = g.context->MainProcess()->World();
    for (const char* name : {"tone", "outside", "wide", "missing"}) EXPECT_EQ(world.GetByPath(1, name), nullptr) << name;
    auto* video = dynamic_cast<Video*>(world.GetByPath(1, "movie"));
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(video->Stream().IsLooping()) << "SetLoop changes nothing on a movie";
    // Placed by its size: centred in the 80 × 40 design.
    EXPECT_FLOAT_EQ(video->ItemTransform.Position.X, 24);
    EXPECT_FLOAT_EQ(video->ItemTransform.Position.Y, 12);
    // Before the clock has a time the movie has played nothing and all of it remains.
    ASSERT_GE(lines.size(), 3u);
    const int duration = std::stoi(lines[0].substr(6)); // the container's length: the last frame's start or end
    EXPECT_GE(duration, 960);
    EXPECT_LE(duration, 1000);
    EXPECT_EQ(lines[1], "[VM]: 0");
    EXPECT_EQ(lines[2], lines[0]);
    // The next line the script logs, a tick or two after the key.
    auto nextLine = [&] {
        for (int i = 0; i < 5; ++i)
            for (const std::string& line : g.Tick(20)) return line;
        return std::string("none");
    };

    // 200 ms of frames (the first shows once decoded), then the Pause holds the clock through 500 ms more.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g.Tick(20);
    }
    g.Advance();
    const std::string played = nextLine();
    ASSERT_TRUE(played.starts_with("[VM]: ")) << played;
    const int before = std::stoi(played.substr(6));
    EXPECT_GT(before, 100);
    EXPECT_LT(before, 260);
    for (int i = 0; i < 25; ++i) g.Tick(20);
    g.Advance();
    const std::string paused = nextLine();
    ASSERT_TRUE(paused.starts_with("[VM]: ")) << paused;
    EXPECT_NEAR(std::stoi(paused.substr(6)), before, 1) << "the paused movie's clock ran on";

    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (const std::string& line : g.Tick(20)) ended = ended || line.ends_with("ended");
    }
    EXPECT_TRUE(ended);
}

INSTANTIATE_TEST_SUITE_P(Backends, VideoBuiltins, ::testing::Values(platform::GraphicsBackend::OpenGL),
                         [](const auto&) { return std::string("OpenGL"); });

} // namespace
} // namespace kv::graphics

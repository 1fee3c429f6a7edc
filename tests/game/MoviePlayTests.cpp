// Movies through kvplay on each GL flavour: a script's CreateMovie in a 160 x 90 design, frames of 40 ms (one movie
// frame each at 25 per second), captures whose colours tell which source frame shows. Silent, with sound on the
// silent backend and on SDL's, looping and not.
#include "media/EncodedMovies.h"
#include "support/GameScripts.h"
#include "support/PlayRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kv::testing {
namespace {

using media::test::EncodeMovie;
using media::test::FrameColourOf;
using media::test::MovieSpec;
using media::test::ShaderRgb;

struct MoviePlay {
    const char* Name;
    const char* Backend;
    const char* Audio; // the config's "audio.backend"
    MovieSpec Spec;
    const char* File;
    bool Loop;
};

void PrintTo(const MoviePlay& c, std::ostream* os) { *os << c.Name; }

class MoviePlayTool : public ::testing::TestWithParam<MoviePlay> {};
class MoviePlayToolAlpha : public ::testing::TestWithParam<const char*> {};

// The movie (32 x 16) centred: (64, 37) to (96, 53).
constexpr std::uint32_t CentreX = 80, CentreY = 45;

// The source frame a pixel shows; -1 for none.
int FrameAt(const PlayImage& image, int frames) {
    const Rgba p = image.PixelAt(CentreX, CentreY);
    int best = -1, bestDistance = 1 << 30;
    for (int k = 0; k < frames; ++k) {
        const auto e = ShaderRgb(FrameColourOf(k));
        const int d = std::abs(e[0] - p.R) + std::abs(e[1] - p.G) + std::abs(e[2] - p.B);
        if (d < bestDistance) best = k, bestDistance = d;
    }
    return bestDistance <= 6 ? best : -1;
}

TEST_P(MoviePlayTool, CapturedFramesAdvanceAtTheMoviesRate) {
    const MoviePlay& c = GetParam();
    const std::vector<std::uint8_t> movie = EncodeMovie(c.Spec);
    ASSERT_FALSE(movie.empty()) << "encoder or container missing";
    PlayGame game("playtool");
    game.Write("config.json", std::string("{\"graphics.backend\": \"") + c.Backend + "\", \"audio.backend\": \"" +
                                  c.Audio + "\", \"graphics.vsync\": false}\n");
    game.Write(std::string("content/") + c.File, std::string_view(reinterpret_cast<const char*>(movie.data()), movie.size()));
    game.Write("content/kvs/boot.kvs", std::string("chapter main {\n") + RequiredVariables +
                                           "    CreateMovie(\"movie\", 10, Center, Middle, " + (c.Loop ? "true" : "false") +
                                           ", false, \"" + c.File + "\");\n    WaitPlay(\"movie\");\n    log(\"ended\");\n}\n");
    // 40 frames of 40 ms: 1.6 s, past the 1 s movie's end.
    const PlayResult r =
        game.Run(PlayOptions().WithFrames(40).WithFrameMilliseconds(40).WithCaptures({10, 20, 39}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const int frames = c.Spec.Frames;
    const int first = FrameAt(r.Capture(10), frames), second = FrameAt(r.Capture(20), frames);
    ASSERT_GE(first, 0) << "no movie frame at frame 10: " << r.Capture(10).PixelAt(CentreX, CentreY);
    ASSERT_GE(second, 0) << "no movie frame at frame 20";
    // Outside the movie the frame stays clear.
    EXPECT_EQ(r.Capture(10).PixelAt(CentreX - 17, CentreY), (Rgba{0, 0, 0, 255}));
    EXPECT_NE(r.Capture(10).PixelAt(CentreX - 16, CentreY), (Rgba{0, 0, 0, 255}));
    if (std::string(c.Audio) == "Null") {
        // Timed on the frame clock: ten frames of 40 ms are ten movie frames.
        EXPECT_EQ(second - first, 10);
    } else {
        // The sound device plays in real time while kvplay's clock runs ahead of it: the pictures wait for the
        // sound by showing each frame twice at most, so they keep between half and the full rate.
        EXPECT_GE(second - first, 5);
        EXPECT_LE(second - first, 10);
    }
    const int last = FrameAt(r.Capture(39), frames);
    const bool ended = r.Stdout.find("[VM]: ended") != std::string::npos;
    if (c.Loop) {
        EXPECT_FALSE(ended);
        EXPECT_GE(last, 0) << "the looping movie left the screen";
    } else if (std::string(c.Audio) == "Null") {
        EXPECT_TRUE(ended) << r.Stdout;
        EXPECT_EQ(last, -1) << "an ended movie leaves no last frame";
        EXPECT_EQ(r.Capture(39).PixelAt(CentreX, CentreY), (Rgba{0, 0, 0, 255}));
    }
}

// An alpha-layout movie of 32 x 32 is laid out as 32 x 16 and shows its upper half over a blue background by the
// alpha of its lower half. The shader's colour is not multiplied by that alpha; the Alpha blend adds it and keeps
// (1 - a) of what lies below: c + blue (1 - a).
TEST_P(MoviePlayToolAlpha, AnAlphaMovieShowsItsUpperHalfByTheAlphaOfItsLowerHalf) {
    MovieSpec spec{"matroska", "mjpeg", AV_PIX_FMT_YUVJ444P, 32, 32};
    spec.AlphaLayout = true;
    const std::vector<std::uint8_t> movie = EncodeMovie(spec);
    ASSERT_FALSE(movie.empty());
    PlayGame game("playtool");
    game.SetBackend(GetParam());
    game.Write("content/a.mkv", std::string_view(reinterpret_cast<const char*>(movie.data()), movie.size()));
    game.Write("content/kvs/boot.kvs", std::string("chapter main {\n") + RequiredVariables +
                                           "    CreateColor(\"bg\", 1, 0, 0, 160, 90, Blue);\n"
                                           "    CreateMovie(\"movie\", 10, Center, Middle, true, true, \"a.mkv\");\n"
                                           "    WaitKey();\n}\n");
    const PlayResult r = game.Run(PlayOptions().WithFrames(12).WithFrameMilliseconds(40).WithCaptures({10}));
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const PlayImage& image = r.Capture(10);
    const double a = media::test::AlphaOfLowerHalf();
    // Which frame shows is the clock's business; the blend must match one of them exactly.
    const Rgba got = image.PixelAt(CentreX, CentreY);
    int best = 1 << 30;
    for (int k = 0; k < spec.Frames; ++k) {
        const auto c = ShaderRgb(FrameColourOf(k));
        const int b = std::min(255, static_cast<int>(std::lround(c[2] + 255 * (1 - a))));
        best = std::min(best, std::abs(c[0] - got.R) + std::abs(c[1] - got.G) + std::abs(b - got.B));
    }
    EXPECT_LE(best, 6) << got;
    // The quad is half as tall as the frames: (64, 37) to (96, 53), blue above and below.
    EXPECT_EQ(image.PixelAt(CentreX, 36), (Rgba{0, 0, 255, 255}));
    EXPECT_NE(image.PixelAt(CentreX, 37), (Rgba{0, 0, 255, 255}));
    EXPECT_NE(image.PixelAt(CentreX, 52), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(image.PixelAt(CentreX, 53), (Rgba{0, 0, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(Backends, MoviePlayToolAlpha, ::testing::Values("OpenGL", "OpenGLES"),
                         [](const auto& info) { return std::string(info.param); });

const MovieSpec Mjpeg{"matroska", "mjpeg", AV_PIX_FMT_YUVJ444P};
const MovieSpec H264Aac{"mp4", "libx264", AV_PIX_FMT_YUV420P, 32, 16, 25, 25, "aac"};
const MovieSpec Vp8Vorbis{"webm", "libvpx", AV_PIX_FMT_YUV420P, 32, 16, 25, 25, "libvorbis"};

INSTANTIATE_TEST_SUITE_P(
    Backends, MoviePlayTool,
    ::testing::Values(MoviePlay{"gl_mjpeg_silent", "OpenGL", "Null", Mjpeg, "m.mkv", false},
                      MoviePlay{"gles_mjpeg_silent_loop", "OpenGLES", "Null", Mjpeg, "m.mkv", true},
                      MoviePlay{"gl_h264_null_loop", "OpenGL", "Null", H264Aac, "m.mp4", true},
                      MoviePlay{"gles_h264_null", "OpenGLES", "Null", H264Aac, "m.mp4", false},
                      MoviePlay{"gl_vp8_sdl", "OpenGL", "XAudio2", Vp8Vorbis, "m.webm", false},
                      MoviePlay{"gles_vp8_sdl_loop", "OpenGLES", "XAudio2", Vp8Vorbis, "m.webm", true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kv::testing

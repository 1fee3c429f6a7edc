// Movies as games ship them (MJPEG 4:4:4, H.264, VP8, with and without sound) through the media stream, and files
// that must fail cleanly: not a movie, cut short, huge claims, playlists that would open other files.
#include "EncodedMovies.h"
#include "MediaFiles.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "media/MediaStream.h"
#include "media/NullAudioSource.h"
#include "media/YCbCrBuffer.h"
#include "platform/gpu/RecordingGraphicsDevice.h"
#include "platform/gpu/ResourceFactory.h"
#include "support/TempFolder.h"
#include "support/doubles/MemoryVideoDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace kv::media;
using namespace kv::media::test;
using namespace std::chrono_literals;

// Hides the function of the same name in MediaFiles.h: the using directive makes that one visible
// as if at global scope, so lookup finds this one first.
std::unique_ptr<kv::platform::Stream> StreamOf(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemoryStream>(std::move(bytes));
}

// Limited by real time and not by the tests' manual clock. The condition is tried once more after
// the deadline, so a late wake-up does not fail a condition that has become true.
bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(500us);
    }
    return cond();
}

struct RecordedList {
    // Must stay ahead of the list, which it creates and which has to be destroyed first.
    kv::platform::RecordingGraphicsDevice gpu;
    std::unique_ptr<kv::platform::CommandList> list = gpu.ResourceFactory().CreateCommandList();
    RecordedList() { list->Begin(); }
    operator kv::platform::CommandList&() { return *list; }
};

// `Name` becomes part of the test's name, so it must be unique in the suite and made of letters
// and digits.
struct Encoded {
    const char* Name;
    MovieSpec Spec;
};

// Found by GoogleTest through the argument's type, so a failure prints the case's name and not the
// raw bytes of the struct.
void PrintTo(const Encoded& e, std::ostream* os) { *os << e.Name; }

class MovieFiles : public ::testing::TestWithParam<Encoded> {};

// Each codec's frames arrive in order with their own colours and timestamps, timed 40 ms apart; with a sound track
// on the silent backend too (its source has no clock, so the frames keep the external clock's rate).
TEST_P(MovieFiles, FramesDecodeInOrderAtTheirRate) {
    std::vector<std::uint8_t> bytes = EncodeMovie(GetParam().Spec);
    // A build of FFmpeg that lacks the encoder fails the test here and does not skip it.
    ASSERT_FALSE(bytes.empty()) << "encoder or container missing";
    kv::ManualClock clock;
    MemoryVideoDevice device;
    NullAudioSource source;
    MediaStream stream(StreamOf(bytes), &device, &source, AudioParameters{}, clock);
    ASSERT_TRUE(stream.HasVideo());
    EXPECT_EQ(stream.HasAudio(), GetParam().Spec.AudioCodec != nullptr);
    // Fixed numbers, so each codec case has to keep the 32x16 size, and likewise one second of
    // pictures for the duration check.
    EXPECT_EQ(stream.VideoResolution(), (std::pair<std::uint32_t, std::uint32_t>{32, 16}));
    EXPECT_NEAR(static_cast<double>(stream.DurationTicks()) / 1e7, 1.0, 0.05);
    stream.Start();
    YCbCrBuffer* buffer = stream.Buffer();
    RecordedList commands;
    // Later timestamps are measured from this one, so a constant delay at the start does not fail
    // the comparison.
    double first = 0; // a sound track's codec delay may start the pictures a little later
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(Eventually([&] { return buffer->Count() > 0; })) << i;
        ASSERT_TRUE(stream.TryGetNextFrame()) << "frame " << i << " is due";
        if (i == 0) first = buffer->TryPeekFrame()->Info.Timestamp;
        EXPECT_NEAR(buffer->TryPeekFrame()->Info.Timestamp - first, 0.04 * i, 1e-3);
        buffer->CopyCurrentFrame(commands);
        const FrameColour c = FrameColourOf(i);
        // A tolerance of 3 absorbs coding loss and still tells neighbours apart because luma
        // climbs by 7: frame 0 may read 17 to 23, frame 1 from 24 to 30. Chroma (3, 2) covers luma
        // (7, 5) in a 4:2:0 picture.
        EXPECT_NEAR(MemoryVideoDevice::At(*buffer->GetTextures().Luma, 0, 7, 5), c.Y, 3) << i;
        EXPECT_NEAR(MemoryVideoDevice::At(*buffer->GetTextures().Chroma, 0, 3, 2), c.Cb, 3) << i;
        EXPECT_NEAR(MemoryVideoDevice::At(*buffer->GetTextures().Chroma, 1, 3, 2), c.Cr, 3) << i;
        buffer->AdvanceFrame();
        // The next frame must already be buffered, otherwise the refusal at 39 ms could come from
        // slow decoding and prove nothing about timing.
        ASSERT_TRUE(Eventually([&] { return buffer->Count() > 0; })) << i;
        clock.AdvanceMilliseconds(39);
        EXPECT_FALSE(stream.TryGetNextFrame()) << "frame " << i + 1 << " came early";
        clock.AdvanceMilliseconds(1);
    }
    stream.Dispose();
}

// The specs are filled by position. The MJPEG case stops after the pixel format and so takes the
// default size, 25 frames at 25 per second, and no sound.
INSTANTIATE_TEST_SUITE_P(
    Codecs, MovieFiles,
    ::testing::Values(Encoded{"Mjpeg444FullRange", {"matroska", "mjpeg", AV_PIX_FMT_YUVJ444P}},
                      Encoded{"H264WithAac", {"mp4", "libx264", AV_PIX_FMT_YUV420P, 32, 16, 25, 25, "aac"}},
                      Encoded{"Vp8WithVorbis", {"webm", "libvpx", AV_PIX_FMT_YUV420P, 32, 16, 25, 25, "libvorbis"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The shown slot is the ring's until the copy that reads it has run: the writer waits for it.
TEST(YCbCrBufferHold, AHeldSlotIsNotWrittenUntilReleased) {
    MemoryVideoDevice device;
    YCbCrBuffer buffer(device, 2, 2);
    std::uint8_t y = 1, c = 2;
    auto planes = [&](int serial) {
        VideoFramePlanes p;
        p.Y = {&y, 1, 1, 1};
        p.Cb = p.Cr = {&c, 1, 1, 1};
        p.Info.Serial = serial;
        return p;
    };
    // Fills each slot of the ring, so the write after it has to be refused.
    for (std::uint32_t i = 0; i < YCbCrBuffer::RingSize; ++i) ASSERT_TRUE(buffer.TryWriteFrame(planes(0)));
    EXPECT_FALSE(buffer.TryWriteFrame(planes(0)));
    // Advancing takes the frame out of Count but keeps its slot reserved. Count and HeldCount
    // still add up to RingSize, which is why the next write is refused as well.
    buffer.AdvanceAndHoldFrame();
    EXPECT_EQ(buffer.Count(), YCbCrBuffer::RingSize - 1);
    EXPECT_EQ(buffer.HeldCount(), 1u);
    EXPECT_FALSE(buffer.TryWriteFrame(planes(1))) << "the held slot was handed to the writer";
    buffer.ReleaseHeldFrame();
    // Releasing gives the slot back, and just this one write fits again.
    EXPECT_TRUE(buffer.TryWriteFrame(planes(1)));
    buffer.ReleaseHeldFrame(); // none held: nothing
    EXPECT_EQ(buffer.HeldCount(), 0u);
    // Clear leaves no frame to advance past, and holding one must then throw.
    buffer.Clear();
    EXPECT_THROW(buffer.AdvanceAndHoldFrame(), kv::InvalidOperationException);
}

// ---- Bad input ----

std::vector<std::uint8_t> Playlist(const std::string& text) { return {text.begin(), text.end()}; }

// `Make` receives the test's temporary folder so that a playlist can name a file that really
// exists there; the other cases ignore it.
struct BadFile {
    const char* Name;
    std::function<std::vector<std::uint8_t>(const std::filesystem::path& folder)> Make;
};

void PrintTo(const BadFile& f, std::ostream* os) { *os << f.Name; }

class BadMovieFiles : public ::testing::TestWithParam<BadFile> {};

// A clear error when opened, or a stream that plays out and ends; never a crash or a hang.
TEST_P(BadMovieFiles, FailCleanly) {
    kv::testing::TempFolder folder;
    // A valid WAV of 0.1 s. If a playlist were followed, it would open and the outcome would be
    // "played", which is what the last check looks for.
    const std::vector<std::uint8_t> secret = MakeWav(std::vector<std::int16_t>(800, 1000), 1, 8000);
    folder.Write("secret.wav", std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
    std::vector<std::uint8_t> bytes = GetParam().Make(folder.Path());
    // Runs on a thread of its own so that the wait below can notice a hang. The lambda borrows
    // `bytes` by reference; `run` is declared later, and its destructor waits for the task, so the
    // bytes outlive their use.
    auto run = std::async(std::launch::async, [&]() -> std::string {
        MemoryVideoDevice device;
        NullAudioSource source;
        kv::ManualClock clock;
        try {
            MediaStream stream(StreamOf(bytes), &device, &source, AudioParameters{}, clock);
            stream.Start();
            // At most 200 steps of 40 ms, 8 s of movie time. An input that claims to be longer is
            // then ended by Dispose.
            for (int i = 0; i < 200 && stream.IsPlaying(); ++i) {
                if (stream.TryGetNextFrame()) stream.Buffer()->AdvanceFrame();
                clock.AdvanceMilliseconds(40);
                std::this_thread::sleep_for(1ms);
            }
            stream.Dispose();
            return stream.HasAudio() || stream.HasVideo() ? "played" : "empty";
        } catch (const kv::Exception& e) {
            return std::string("error: ") + e.what();
        }
    });
    ASSERT_EQ(run.wait_for(20s), std::future_status::ready) << "hangs";
    const std::string outcome = run.get();
    // A playlist must never reach the file beside it.
    if (std::string(GetParam().Name).find("Playlist") != std::string::npos) {
        EXPECT_NE(outcome, "played") << outcome;
    }
    SUCCEED() << outcome;
}

// Ten silent MJPEG frames, 0.4 s, as the sound starting point for the cut files.
std::vector<std::uint8_t> ValidMovie() { return EncodeMovie({"matroska", "mjpeg", AV_PIX_FMT_YUVJ444P, 32, 16, 10}); }

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadMovieFiles,
    ::testing::Values(
        BadFile{"NotAMovie", [](auto&) { return Playlist(std::string(4000, 'x')); }},
        BadFile{"Empty", [](auto&) { return std::vector<std::uint8_t>{}; }},
        BadFile{"TruncatedHalf",
                [](auto&) {
                    auto b = ValidMovie();
                    // Keeps the header and loses the end, so the damage is met while reading and
                    // not necessarily when opening.
                    b.resize(b.size() / 2);
                    return b;
                }},
        BadFile{"TruncatedHeader",
                [](auto&) {
                    auto b = ValidMovie();
                    // `min` keeps resize from padding a shorter file with zeros.
                    b.resize(std::min<std::size_t>(b.size(), 60));
                    return b;
                }},
        BadFile{"HugeSampleRate",
                [](auto&) {
                    auto b = MakeWav(std::vector<std::int16_t>(100, 5), 1, 8000);
                    for (int i = 0; i < 4; ++i) b[24 + i] = 0xFF; // the rate field
                    // The field is stored lowest byte first, so FF FF FF 7F reads as 0x7FFFFFFF,
                    // 2147483647, the largest positive 32-bit integer.
                    b[27] = 0x7F;
                    return b;
                }},
        BadFile{"ConcatPlaylist",
                [](const std::filesystem::path& folder) {
                    // The playlist gives the full path of the WAV, so a refusal cannot be mistaken
                    // for a file that was not found.
                    return Playlist("ffconcat version 1.0\nfile '" + (folder / "secret.wav").string() + "'\n");
                }},
        BadFile{"HlsPlaylist",
                [](const std::filesystem::path& folder) {
                    return Playlist("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile://" +
                                    (folder / "secret.wav").string() + "\n#EXT-X-ENDLIST\n");
                }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Width 4104 must be refused by the constructor, before Start, while 4096 must still open. The
// small height and the two frames keep these wide movies cheap to encode.
TEST(MovieFiles, FramesAboveTheSizeLimitAreRefusedWhenOpened) {
    MemoryVideoDevice device;
    auto wide = EncodeMovie({"matroska", "mjpeg", AV_PIX_FMT_YUVJ444P, 4104, 8, 2});
    ASSERT_FALSE(wide.empty());
    EXPECT_THROW(MediaStream(StreamOf(wide), &device, nullptr, AudioParameters{}), kv::NotSupportedException);
    auto edge = EncodeMovie({"matroska", "mjpeg", AV_PIX_FMT_YUVJ444P, 4096, 8, 2});
    MediaStream ok(StreamOf(edge), &device, nullptr, AudioParameters{});
    EXPECT_EQ(ok.VideoResolution().first, 4096u);
}

} // namespace

namespace {

// A movie that names no frame rate (0/1) still gives its frames a length: 25 per second.
TEST(MovieFiles, AnUnknownFrameRateFallsBackTo25PerSecond) {
    MemoryVideoDevice device;
    kv::ManualClock clock;
    MediaStream stream(StreamOf(MakeY4m(4, 4, 3, 0)), &device, nullptr, AudioParameters{}, clock);
    stream.Start();
    // The frames are taken straight from the ring without TryGetNextFrame, so the manual clock
    // never has to move.
    ASSERT_TRUE(Eventually([&] { return stream.Buffer()->Count() == 3; }));
    for (int i = 0; i < 3; ++i) {
        auto frame = stream.Buffer()->TryPeekFrame();
        ASSERT_TRUE(frame);
        // 1/25 s for each frame, which puts the timestamps at 0, 0.04 and 0.08.
        EXPECT_DOUBLE_EQ(frame->Info.Duration, 0.04);
        EXPECT_NEAR(frame->Info.Timestamp, 0.04 * i, 1e-9);
        stream.Buffer()->AdvanceFrame();
    }
}

} // namespace

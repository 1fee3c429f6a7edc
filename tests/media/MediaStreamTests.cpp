/*
 * Plays small files from memory through MediaStream and compares the samples and lumas that come
 * out with the ones put in. Sound leaves through a hand-pumped voice device and pictures through a
 * memory video device, while a manual clock decides when a silent movie's frame is due. Decoding
 * goes on in the background in real time, so tests wait for a frame to be buffered, or for the
 * stream to stop, before they judge it. The rig, device and clock are declared before the stream
 * in each test, so they outlive it.
 */
#include "MediaFiles.h"

#include "common/Clock.h"
#include "common/Errors.h"
#include "media/MediaStream.h"
#include "support/doubles/MemoryVideoDevice.h"
#include "media/XAudio2AudioDevice.h"
#include "media/XAudio2AudioSource.h"
#include "support/doubles/ManualVoiceDevice.h"
#include "platform/gpu/RecordingGraphicsDevice.h"
#include "platform/gpu/ResourceFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

using namespace kv::media;
using namespace kv::media::test;

namespace {

using namespace std::chrono_literals;

// Polls up to 4000 times with at least 500 µs between tries, so it gives up after two seconds or
// more. The condition is tested once more after the last sleep.
template <typename F>
bool Eventually(F cond) {
    for (int i = 0; i < 4000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(500us);
    }
    return cond();
}

// Copies recorded on a real command list of the recording device; the memory device carries them out at once.
struct RecordedList {
    // Declared before the list it creates, so the list is destroyed first.
    kv::platform::RecordingGraphicsDevice gpu;
    std::unique_ptr<kv::platform::CommandList> list = gpu.ResourceFactory().CreateCommandList();
    // The list is already recording when it is handed to a copy.
    RecordedList() { list->Begin(); }
    operator kv::platform::CommandList&() { return *list; }
};

// Counts up from 1, so each sample is distinct and none looks like silence: comparing whole
// vectors catches a lost, repeated or swapped sample. The values fit 16 bits up to a count of
// 32767.
std::vector<std::int16_t> Ramp(std::size_t count) {
    std::vector<std::int16_t> s(count);
    std::iota(s.begin(), s.end(), std::int16_t{1});
    return s;
}

// Mono 8000 Hz output, so a mono 8000 Hz WAV reaches the voice sample for sample.
struct AudioRig {
    AudioParameters parameters{ChannelLayout::Mono, 8000};
    // A plain pointer into the engine that `device` owns. It must be fetched before the engine is
    // moved away and is valid only as long as the device lives.
    kv::platform::ManualVoiceDevice* voices;
    std::unique_ptr<XAudio2AudioDevice> device;
    // Built on `device` and declared after it, so it is destroyed first.
    std::unique_ptr<XAudio2AudioSource> source;

    AudioRig() {
        auto engine = std::make_unique<kv::platform::ManualVoiceDevice>(kv::platform::VoiceFormat{1, 8000});
        voices = engine.get();
        device = std::make_unique<XAudio2AudioDevice>(parameters, std::move(engine));
        source = std::make_unique<XAudio2AudioSource>(*device, 16384, 16);
    }

    // Pumps until `count` samples have played; stops early when nothing comes for a while.
    std::vector<std::int16_t> Play(std::size_t count) {
        std::vector<std::int16_t> out;
        // Idle rounds add up over the whole call and are not reset by sound. After 4000 of them,
        // at least a second of waiting, the samples gathered so far are returned, so a stalled
        // stream shows as a short result and not as a hang.
        for (int idle = 0; out.size() < count && idle < 4000;) {
            if (!source->IsPlaying()) {
                ++idle;
                std::this_thread::sleep_for(250us);
                continue;
            }
            // One frame at a time: a larger pass would play silence past a buffer the loop has not queued yet.
            auto s = voices->Pump(1);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
};

std::vector<std::int16_t> Concat(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The range is half open, from `from` up to but not including `to`, and must lie within the
// vector.
std::vector<std::int16_t> Slice(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    return std::vector<std::int16_t>(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to));
}

} // namespace

// 800 samples at 8000 Hz last 0.1 s, which is 1,000,000 ticks of 100 ns.
TEST(MediaStream, PlaysAWavThroughItsSource) {
    AudioRig rig;
    auto samples = Ramp(800); // 0.1 s
    MediaStream stream(StreamOf(MakeWav(samples, 1, 8000)), nullptr, rig.source.get(), rig.parameters);
    EXPECT_TRUE(stream.HasAudio());
    EXPECT_FALSE(stream.HasVideo());
    EXPECT_EQ(stream.DurationTicks(), 1'000'000);
    EXPECT_FALSE(stream.IsPlaying());
    // Caught by hand because the message text is checked too, which EXPECT_THROW cannot do.
    try {
        stream.VideoResolution();
        FAIL();
    } catch (const kv::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Media file does not contain a video stream.");
    }
    stream.Start();
    stream.Start(); // a second start returns at once
    EXPECT_TRUE(stream.IsPlaying());
    EXPECT_EQ(rig.Play(samples.size()), samples);
    // The stream may end slightly after its last sample has been heard, so this is polled.
    EXPECT_TRUE(Eventually([&] { return !stream.IsPlaying(); }));
    EXPECT_DOUBLE_EQ(rig.source->GetPlaybackPosition(), 0.1);
}

TEST(MediaStream, StereoFilesAreMixedToTheOutputLayout) {
    AudioRig rig;
    // Left and right differ; the mono output carries their mix, and a stream of the other rate still plays whole.
    std::vector<std::int16_t> stereo;
    // 400 stereo frames at 16000 Hz last 0.025 s, which makes 200 samples at the output's 8000 Hz.
    for (int i = 0; i < 400; ++i) {
        stereo.push_back(1000);
        stereo.push_back(3000);
    }
    MediaStream stream(StreamOf(MakeWav(stereo, 2, 16000)), nullptr, rig.source.get(), rig.parameters);
    stream.Start();
    auto played = rig.Play(200);
    ASSERT_EQ(played.size(), 200u); // the filter's held-back tail comes out at the end
    // Taken from the middle, away from the resampling filter's edges. The tolerance of 2 leaves
    // room for rounding.
    EXPECT_NEAR(played[100], 2000, 2); // the mean of left and right
}

TEST(MediaStream, LoopRegionRepeatsSeamlesslyAfterAFullFirstPass) {
    AudioRig rig;
    auto samples = Ramp(3000);
    MediaStream stream(StreamOf(MakeWav(samples, 1, 8000)), nullptr, rig.source.get(), rig.parameters);
    // 0.05 s to 0.2 s: samples 400 to 1600.
    stream.SetLoopPoint(LoopRegion{500'000, 2'000'000});
    // The first pass begins at sample 0 and not at the loop start, then only the region repeats.
    // Samples from 1600 on must not be heard although the file has 3000.
    stream.SetLoop(true);
    stream.Start();
    // 1600 samples of first pass and two regions of 1200, 4000 in all. An extra or missing sample
    // at a seam would shift everything after it.
    auto played = rig.Play(1600 + 1200 * 2);
    auto region = Slice(samples, 400, 1600);
    EXPECT_EQ(played, Concat({Slice(samples, 0, 1600), region, region}));
    // The loop would go on without end, so the stream is stopped by hand.
    stream.Dispose();
    EXPECT_FALSE(stream.IsPlaying());
}

TEST(MediaStream, LoopWithoutRegionStartsOverAtTheEnd) {
    AudioRig rig;
    auto samples = Ramp(500);
    MediaStream stream(StreamOf(MakeWav(samples, 1, 8000)), nullptr, rig.source.get(), rig.parameters);
    stream.SetLoop(true);
    stream.SetLoopPoint(LoopRegion{300, 100}); // reversed: ignored, the whole file loops
    stream.Start();
    // Two whole passes and half of a third: 500 + 500 + 250.
    EXPECT_EQ(rig.Play(1250), Concat({samples, samples, Slice(samples, 0, 250)}));
    EXPECT_TRUE(stream.IsPlaying());
}

TEST(MediaStream, MovieWithoutSoundTimesFramesOnTheExternalClock) {
    kv::ManualClock clock;
    MemoryVideoDevice device;
    AudioRig rig;
    // The audio source is passed although the file has no sound; the frames must then follow the
    // manual clock. Five frames at 25 per second make the 2,000,000 ticks expected below.
    MediaStream stream(StreamOf(MakeY4m(6, 4, 5, 25)), &device, rig.source.get(), rig.parameters, clock);
    EXPECT_FALSE(stream.HasAudio());
    ASSERT_TRUE(stream.HasVideo());
    EXPECT_EQ(stream.VideoResolution(), (std::pair<std::uint32_t, std::uint32_t>{6, 4}));
    EXPECT_EQ(stream.DurationTicks(), 2'000'000);
    stream.Start();
    auto* buffer = stream.Buffer();
    // With all five frames buffered, a refusal further down can only mean that the frame is not
    // due, not that it is still being decoded.
    ASSERT_TRUE(Eventually([&] { return buffer->Count() == 5; }));

    RecordedList commands;
    // The copy must come before the advance, which moves on to the next frame. The luma read is
    // that of the last pixel, (5, 3) in a 6x4 picture, so a copy that stops short is noticed.
    auto show = [&] {
        buffer->CopyCurrentFrame(commands);
        auto luma = MemoryVideoDevice::At(*buffer->GetTextures().Luma, 0, 5, 3);
        buffer->AdvanceFrame();
        return luma;
    };
    ASSERT_TRUE(stream.TryGetNextFrame()); // the first frame at once
    EXPECT_EQ(show(), 10);
    // The second component holds Cr, which is 200 for frame 0; (2, 1) is the last pixel of the 3x2
    // chroma plane.
    EXPECT_EQ(MemoryVideoDevice::At(*buffer->GetTextures().Chroma, 1, 2, 1), 200);
    EXPECT_FALSE(stream.TryGetNextFrame());
    EXPECT_DOUBLE_EQ(stream.ExternalClockTime(), 0.0);

    // Stepping to 39 ms and then to 40 pins the moment the second frame falls due to within a
    // millisecond.
    clock.AdvanceMilliseconds(39);
    EXPECT_FALSE(stream.TryGetNextFrame());
    clock.AdvanceMilliseconds(1);
    ASSERT_TRUE(stream.TryGetNextFrame());
    EXPECT_EQ(show(), 20);
    EXPECT_NEAR(stream.ExternalClockTime(), 0.04, 1e-9);

    // Paused, the clocks stand still: nothing falls due however long the pause lasts, and nothing is skipped after.
    stream.Pause();
    clock.AdvanceMilliseconds(1000);
    EXPECT_FALSE(stream.TryGetNextFrame());
    EXPECT_NEAR(stream.ExternalClockTime(), 0.04, 1e-9);
    stream.Resume();
    // Frame 2 is due 40 ms of unpaused time after frame 1; the 1000 ms pause must not count.
    clock.AdvanceMilliseconds(40);
    ASSERT_TRUE(stream.TryGetNextFrame());
    EXPECT_EQ(show(), 30);

    for (int expected : {40, 50}) {
        clock.AdvanceMilliseconds(40);
        ASSERT_TRUE(stream.TryGetNextFrame());
        EXPECT_EQ(show(), expected);
    }
    // True once the last frame has been taken. The stream stops by itself afterwards, hence the
    // polling.
    EXPECT_TRUE(stream.EndOfVideo());
    EXPECT_TRUE(Eventually([&] { return !stream.IsPlaying(); }));
}

TEST(MediaStream, ALoopingMovieKeepsItsFrameRateAcrossTheLoop) {
    kv::ManualClock clock;
    MemoryVideoDevice device;
    MediaStream stream(StreamOf(MakeY4m(2, 2, 3, 25)), &device, nullptr, {}, clock);
    stream.SetLoop(true);
    stream.Start();
    auto* buffer = stream.Buffer();
    std::vector<int> shown;
    // Eight frames at 40 ms each: 10 20 30, then 10 20 30 again, each one due only when its time has come.
    for (int frame = 0; frame < 8; ++frame) {
        ASSERT_TRUE(Eventually([&] { return buffer->Count() > 0; })) << frame;
        ASSERT_TRUE(stream.TryGetNextFrame()) << frame;
        buffer->CopyCurrentFrame(RecordedList());
        shown.push_back(MemoryVideoDevice::At(*buffer->GetTextures().Luma, 0, 0, 0));
        buffer->AdvanceFrame();
        // Waits for the next frame to be buffered first, so that the refusal below proves it is
        // early and not merely undecoded. This matters most at the seam, where frame 3 starts the
        // second pass and is due at 120 ms.
        ASSERT_TRUE(Eventually([&] { return buffer->Count() > 0; })) << frame;
        EXPECT_FALSE(stream.TryGetNextFrame()) << "frame " << frame << " came early";
        clock.AdvanceMilliseconds(40);
    }
    EXPECT_EQ(shown, (std::vector<int>{10, 20, 30, 10, 20, 30, 10, 20}));
    EXPECT_FALSE(stream.EndOfVideo());
    EXPECT_TRUE(stream.IsPlaying());
}

TEST(MediaStream, ALoopingMovieWithSoundFollowsTheSoundAcrossTheLoop) {
    kv::ManualClock clock;
    MemoryVideoDevice device;
    AudioRig rig;
    // Three pictures of 40 ms and 960 samples at 8000 Hz last equally long, so both tracks reach
    // the loop seam together.
    auto movie = MakeAvMovie(4, 4, 3, 25, Ramp(960), 8000); // 0.12 s of pictures and of sound
    ASSERT_FALSE(movie.empty());
    MediaStream stream(StreamOf(movie), &device, rig.source.get(), rig.parameters, clock);
    ASSERT_TRUE(stream.HasAudio());
    ASSERT_TRUE(stream.HasVideo());
    stream.SetLoop(true);
    stream.Start();
    auto* buffer = stream.Buffer();
    RecordedList commands;
    std::vector<int> shown;
    for (int frame = 0; frame < 7; ++frame) {
        ASSERT_TRUE(Eventually([&] { return buffer->Count() > 0; })) << frame;
        ASSERT_TRUE(stream.TryGetNextFrame()) << frame;
        buffer->CopyCurrentFrame(commands);
        shown.push_back(MemoryVideoDevice::At(*buffer->GetTextures().Luma, 0, 0, 0));
        buffer->AdvanceFrame();
        ASSERT_TRUE(Eventually([&] { return buffer->Count() > 0; })) << frame;
        EXPECT_FALSE(stream.TryGetNextFrame()) << "frame " << frame << " came early";
        // 40 ms of sound and of time.
        ASSERT_EQ(rig.Play(320).size(), 320u) << frame;
        clock.AdvanceMilliseconds(40);
    }
    EXPECT_EQ(shown, (std::vector<int>{10, 20, 30, 10, 20, 30, 10}));
}

TEST(MediaStream, DisposeStopsALoopingStreamAndItsSource) {
    AudioRig rig;
    MediaStream stream(StreamOf(MakeWav(Ramp(100), 1, 8000)), nullptr, rig.source.get(), rig.parameters);
    stream.SetLoop(true);
    stream.Start();
    // Three passes of 100 samples, so Dispose meets a stream that is really looping.
    rig.Play(300);
    stream.Dispose();
    EXPECT_FALSE(stream.IsPlaying());
    EXPECT_FALSE(rig.source->IsPlaying());
    // A second Dispose must be harmless.
    stream.Dispose();
}

TEST(MediaStream, DisposeBeforeStartAndBadInput) {
    AudioRig rig;
    {
        // Built and destroyed without Start, so the destructor must cope with playback that did
        // not begin.
        MediaStream never(StreamOf(MakeWav(Ramp(10), 1, 8000)), nullptr, rig.source.get(), rig.parameters);
    }
    std::vector<std::uint8_t> junk(2000, 0x5A);
    EXPECT_THROW(MediaStream(StreamOf(junk), nullptr, rig.source.get(), rig.parameters), kv::FFmpegException);
    // Zero bytes have to fail with the same exception type as unrecognisable ones.
    EXPECT_THROW(MediaStream(StreamOf({}), nullptr, rig.source.get(), rig.parameters), kv::FFmpegException);
}

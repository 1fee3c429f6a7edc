/*
 * Plays PCM through the audio sources without a sound card and checks what comes out. A test
 * writes samples into a BytePipe and PlayAsync hands the pipe to a source, whose consume loop
 * moves the bytes into a ring of buffers; the test then pumps a ManualVoiceDevice by hand in place
 * of a mixer. What the pump returns is what would be heard, so order, loss, volume and position
 * can be checked to the sample. The loop runs beside the test, so tests wait on IsPlaying or on
 * the play task before relying on its progress. A play task ends when the pipe's writer completes
 * or when StopAsync is called. The null device, the context's pool and a run on SDL follow.
 */
#include "common/Errors.h"
#include "media/AudioContext.h"
#include "media/NullAudioDevice.h"
#include "media/XAudio2AudioDevice.h"
#include "media/XAudio2AudioSource.h"
#include "support/doubles/ManualVoiceDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <thread>
#include <unordered_set>

using namespace kv::media;
using kv::platform::BytePipe;
using kv::platform::ManualVoiceDevice;

namespace {

using namespace std::chrono_literals;

// Polls `cond` for up to two seconds; the consume loop runs on a thread of its own.
template <typename F>
bool Eventually(F cond) {
    for (int i = 0; i < 4000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(500us);
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return cond();
}

// Consecutive values make a lost, repeated or swapped sample show up in a plain comparison.
// Starting at 1 keeps the data apart from the 0 that a paused voice gives.
std::vector<std::int16_t> Ramp(std::size_t count, std::int16_t first = 1) {
    std::vector<std::int16_t> s(count);
    std::iota(s.begin(), s.end(), first);
    return s;
}

// Two bytes per sample in the machine's own byte order; for stereo the caller interleaves the
// channels itself.
void Write(BytePipe& pipe, const std::vector<std::int16_t>& samples) {
    pipe.Write(std::as_bytes(std::span(samples)));
}

// A device over a manual voice engine, mono at 1000 Hz so positions are whole milliseconds.
struct ManualRig {
    // Not owned: the engine belongs to `device`, so this pointer is good only as long as the
    // device lives.
    ManualVoiceDevice* voices;
    std::unique_ptr<XAudio2AudioDevice> device;

    explicit ManualRig(AudioParameters parameters = {ChannelLayout::Mono, 1000}) {
        auto engine = std::make_unique<ManualVoiceDevice>(
            kv::platform::VoiceFormat{parameters.ChannelCount(), parameters.SampleRate});
        // Taken before the move below, which leaves `engine` empty.
        voices = engine.get();
        device = std::make_unique<XAudio2AudioDevice>(parameters, std::move(engine));
    }

    // Pumps single frames until `count` samples have played or nothing more comes.
    std::vector<std::int16_t> Drain(AudioSource& source, std::size_t count) {
        std::vector<std::int16_t> out;
        // `count` is in samples, not frames, so 12 stereo samples take six pumps. `idle` is not
        // reset when data comes: it is a budget for the whole call, at least 0.4 s of waiting
        // (2000 × 200 µs), after which a short result is returned and the caller's comparison
        // fails.
        for (int idle = 0; out.size() < count && idle < 2000;) {
            // Pumping only while something is queued keeps gaps between buffers out of the result,
            // so a slow writer does not change it.
            if (!source.IsPlaying()) {
                ++idle;
                std::this_thread::sleep_for(200us);
                continue;
            }
            auto s = voices->Pump(1);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
};

} // namespace

TEST(AudioParameters, TextEqualityAndHash) {
    AudioParameters stereo;
    EXPECT_EQ(stereo.ToString(), "AudioParameters { ChannelLayout = Stereo, SampleRate = 44100, ChannelCount = 2 }");
    AudioParameters mono{ChannelLayout::Mono, 22050};
    EXPECT_EQ(mono.ToString(), "AudioParameters { ChannelLayout = Mono, SampleRate = 22050, ChannelCount = 1 }");
    EXPECT_EQ(mono.ChannelCount(), 1);
    EXPECT_EQ((AudioParameters{ChannelLayout::Mono, 22050}), mono);
    EXPECT_FALSE(mono == (AudioParameters{ChannelLayout::Stereo, 22050}));
    EXPECT_FALSE(mono == (AudioParameters{ChannelLayout::Mono, 22051}));
    // The default value goes in twice, so equal parameters must also hash alike for the set to end
    // with two entries.
    std::unordered_set<AudioParameters> set{stereo, mono, AudioParameters{}};
    EXPECT_EQ(set.size(), 2u);
    // A layout outside the enumeration has no channels and does not throw here; RejectsBadShapes
    // counts on the refusal coming later, when a rig is built from it.
    EXPECT_EQ((AudioParameters{static_cast<ChannelLayout>(7), 8000}).ChannelCount(), 0);
}

TEST(AudioSource, PlaysThePipeThroughTheRingInOrder) {
    ManualRig rig;
    // 8 buffers of 6 bytes: 3 samples each, so 1000 samples reuse every buffer many times.
    XAudio2AudioSource source(*rig.device, 6, 8);
    auto pipe = std::make_shared<BytePipe>();
    EXPECT_FALSE(source.IsPlaying());
    auto task = source.PlayAsync(pipe);
    auto samples = Ramp(1000);
    // Written from a second thread while this one drains. Slices of 100 samples do not divide into
    // buffers of 3, so buffer edges and write edges fall in different places.
    std::thread writer([&] {
        for (std::size_t i = 0; i < samples.size(); i += 100)
            Write(*pipe, std::vector<std::int16_t>(samples.begin() + i, samples.begin() + i + 100));
        pipe->CompleteWriter();
    });
    auto played = rig.Drain(source, samples.size());
    writer.join();
    EXPECT_EQ(played, samples);
    ASSERT_TRUE(task.WaitFor(2s));
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_FALSE(source.IsPlaying());
    // 1000 frames at 1000 Hz make exactly 1 s.
    EXPECT_DOUBLE_EQ(source.GetPlaybackPosition(), 1.0);
}

TEST(AudioSource, WholeFramesOnlyAndATrailingHalfFrameIsDropped) {
    ManualRig rig({ChannelLayout::Stereo, 1000});
    // A 10-byte buffer holds two and a half stereo frames: only two go into each submission.
    XAudio2AudioSource source(*rig.device, 10, 4);
    auto pipe = std::make_shared<BytePipe>();
    auto task = source.PlayAsync(pipe);
    auto samples = Ramp(12);
    // 24 bytes of samples and 2 more of filler: 26 bytes are six 4-byte stereo frames and half of
    // a seventh. If the half were played, 0x7F7F would turn up in the output.
    std::vector<std::byte> bytes(samples.size() * 2 + 2, std::byte{0x7F});
    std::memcpy(bytes.data(), samples.data(), samples.size() * 2);
    pipe->Write(bytes);
    pipe->CompleteWriter();
    auto played = rig.Drain(source, samples.size());
    EXPECT_EQ(played, samples);
    ASSERT_TRUE(task.WaitFor(2s));
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    // Position counts frames, not samples: 12 samples are 6 frames, 0.006 s.
    EXPECT_DOUBLE_EQ(source.GetPlaybackPosition(), 0.006);
}

TEST(AudioSource, CurrentBufferIsThePlayingOneAndEmptyBetweenBuffers) {
    ManualRig rig;
    XAudio2AudioSource source(*rig.device, 8, 4);
    EXPECT_TRUE(source.GetCurrentBuffer().empty());
    auto pipe = std::make_shared<BytePipe>();
    source.PlayAsync(pipe);
    // A buffer of 8 bytes holds four mono samples, so these six make one full buffer and one
    // holding only 20 and 21.
    Write(*pipe, {10, 11, 12, 13, 20, 21});
    ASSERT_TRUE(Eventually([&] { return source.IsPlaying(); }));
    rig.voices->Pump(1);
    // The whole buffer is returned, including the sample already played.
    EXPECT_EQ(source.GetCurrentBuffer(), (std::vector<std::int16_t>{10, 11, 12, 13}));
    rig.voices->Pump(4); // ends the first buffer and starts the second
    EXPECT_EQ(source.GetCurrentBuffer(), (std::vector<std::int16_t>{20, 21}));
    // Only 21 is left, so this pump runs past the end of the data and no buffer is current.
    rig.voices->Pump(2);
    EXPECT_TRUE(source.GetCurrentBuffer().empty());
}

TEST(AudioSource, FlushWhilePausedDropsQueuedPcmAndNewDataPlaysAtOnce) {
    ManualRig rig;
    XAudio2AudioSource source(*rig.device, 8, 4);
    auto pipe = std::make_shared<BytePipe>();
    auto task = source.PlayAsync(pipe);
    // The ring takes at most 16 samples (4 buffers of 4), which leaves 84 or more outside it.
    Write(*pipe, Ramp(100, 1)); // more than the ring holds: the rest waits in the pipe
    ASSERT_TRUE(Eventually([&] { return source.IsPlaying(); }));
    EXPECT_EQ(rig.voices->Pump(2), (std::vector<std::int16_t>{1, 2}));

    source.Pause();
    // A paused voice gives silence and uses up no queued sample.
    EXPECT_EQ(rig.voices->Pump(1), (std::vector<std::int16_t>{0}));
    double position = source.GetPlaybackPosition();
    source.FlushBuffers();
    ASSERT_TRUE(Eventually([&] { return !source.IsPlaying(); }));
    // Dropped samples do not count as played, so the position stays where the pause left it.
    EXPECT_DOUBLE_EQ(source.GetPlaybackPosition(), position);

    source.Resume();
    Write(*pipe, {500, 501});
    ASSERT_TRUE(Eventually([&] { return source.IsPlaying(); }));
    // 500 comes first: neither the rest of the ring nor the part of the ramp still in the pipe
    // survived the flush.
    EXPECT_EQ(rig.voices->Pump(2), (std::vector<std::int16_t>{500, 501}));
    pipe->CompleteWriter();
    ASSERT_TRUE(task.WaitFor(2s));
}

TEST(AudioSource, FlushWakesALoopWaitingForData) {
    ManualRig rig;
    XAudio2AudioSource source(*rig.device, 8, 4);
    auto pipe = std::make_shared<BytePipe>();
    source.PlayAsync(pipe);
    // The writer stays open, so the loop cannot leave its wait by reaching the end of the pipe.
    Write(*pipe, {1, 2, 3});
    ASSERT_TRUE(Eventually([&] { return source.IsPlaying(); }));
    // The loop has queued everything and waits in the pipe; the flush must not wait for more data to arrive.
    source.FlushBuffers();
    EXPECT_TRUE(Eventually([&] { return !source.IsPlaying(); }));
}

TEST(AudioSource, PlayingAgainStartsTheNewPipeFromItsFirstSample) {
    ManualRig rig;
    XAudio2AudioSource source(*rig.device, 8, 4);
    auto first = std::make_shared<BytePipe>();
    auto firstTask = source.PlayAsync(first);
    Write(*first, Ramp(50, 1));
    ASSERT_TRUE(Eventually([&] { return source.IsPlaying(); }));
    rig.voices->Pump(3);

    // The first pipe is never completed, so the stop itself has to end the play task. Waiting for
    // it here means the old loop is done before the second pipe starts.
    source.StopAsync().Wait();
    EXPECT_TRUE(firstTask.IsCompleted());
    EXPECT_FALSE(source.IsPlaying());

    auto second = std::make_shared<BytePipe>();
    auto secondTask = source.PlayAsync(second);
    // Three samples were played from the first pipe; a new play starts counting from zero.
    EXPECT_DOUBLE_EQ(source.GetPlaybackPosition(), 0.0);
    Write(*second, {900, 901, 902});
    second->CompleteWriter();
    EXPECT_EQ(rig.Drain(source, 3), (std::vector<std::int16_t>{900, 901, 902}));
    EXPECT_DOUBLE_EQ(source.GetPlaybackPosition(), 0.003);
    ASSERT_TRUE(secondTask.WaitFor(2s));
    EXPECT_TRUE(secondTask.IsCompletedSuccessfully());
}

TEST(AudioSource, VolumeScalesTheOutput) {
    ManualRig rig;
    XAudio2AudioSource source(*rig.device, 8, 4);
    // Set before PlayAsync, so this also shows that starting to play keeps the volume.
    source.SetVolume(0.5f);
    EXPECT_FLOAT_EQ(source.Volume(), 0.5f);
    auto pipe = std::make_shared<BytePipe>();
    source.PlayAsync(pipe);
    Write(*pipe, {1000, -1000});
    pipe->CompleteWriter();
    EXPECT_EQ(rig.Drain(source, 2), (std::vector<std::int16_t>{500, -500}));
}

TEST(AudioSource, AWriterErrorFaultsThePlayTask) {
    ManualRig rig;
    XAudio2AudioSource source(*rig.device, 8, 4);
    auto pipe = std::make_shared<BytePipe>();
    auto task = source.PlayAsync(pipe);
    // The error travels through the pipe to the reader and comes out of the task with its type
    // kept.
    pipe->CompleteWriter(std::make_exception_ptr(kv::IOException("decode failed")));
    ASSERT_TRUE(task.WaitFor(2s));
    EXPECT_TRUE(task.IsFaulted());
    EXPECT_THROW(task.Get(), kv::IOException);
}

TEST(AudioSource, RejectsBadShapes) {
    ManualRig rig;
    EXPECT_THROW(XAudio2AudioSource(*rig.device, 0, 4), kv::ArgumentOutOfRangeException);
    EXPECT_THROW(XAudio2AudioSource(*rig.device, 8, 0), kv::ArgumentOutOfRangeException);
    try {
        // Layout 5 yields a channel count of 0, and the rig's constructor throws on it.
        ManualRig bad({static_cast<ChannelLayout>(5), 1000});
        FAIL() << "a layout without channels was accepted";
    } catch (const kv::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "Channels must be 1 or greater (Parameter 'channels')");
        EXPECT_EQ(e.ParamName(), "channels");
    }
}

TEST(AudioSource, NullSourceDiscardsItsPipe) {
    NullAudioDevice device;
    auto source = device.CreateAudioSource(16384, 16);
    source->SetVolume(0.25f);
    EXPECT_FLOAT_EQ(source->Volume(), 0.25f);
    auto pipe = std::make_shared<BytePipe>(64, 32); // a writer that would stall without a reader
    auto task = source->PlayAsync(pipe);
    // 10,000 bytes go through a pipe made with a limit of 64, on the test's own thread, so the
    // loop gets to its end only if the source keeps reading.
    for (int i = 0; i < 50; ++i) Write(*pipe, Ramp(100));
    pipe->CompleteWriter();
    ASSERT_TRUE(task.WaitFor(2s));
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(source->GetCurrentBuffer().empty());
}

// In real time the pipe goes at the parameters' rate (16-bit samples), a short lead ahead: 1000 Hz mono is 2000
// bytes a second, so 800 bytes take 0.4 s less the lead, never a mere moment.
TEST(AudioSource, ARealTimeNullSourceTakesThePipeAsFastAsItPlays) {
    // The second argument turns real-time pacing on; the test above leaves it out and sets no
    // lower bound on time.
    NullAudioDevice device(AudioParameters{ChannelLayout::Mono, 1000}, true);
    auto source = device.CreateAudioSource(16384, 16);
    auto pipe = std::make_shared<BytePipe>(64, 32);
    auto task = source->PlayAsync(pipe);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) Write(*pipe, Ramp(50));
    pipe->CompleteWriter();
    ASSERT_TRUE(task.WaitFor(5s));
    // The 0.4 s of sound less 0.15 s of room for the lead. Only a lower bound is checked, so a
    // slow machine does not fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_TRUE(task.IsCompletedSuccessfully());
}

TEST(AudioContext, PoolRentsReturnsAndGrows) {
    AudioContext context(std::make_unique<XAudio2AudioDevice>(AudioParameters{ChannelLayout::Mono, 1000},
                                                               std::make_unique<ManualVoiceDevice>(
                                                                   kv::platform::VoiceFormat{1, 1000})),
                         1);
    EXPECT_EQ(context.PoolCount(), 1u);
    auto& voice = dynamic_cast<XAudio2AudioSource&>(context.VoiceSource());
    // The voice source has smaller and more numerous buffers than the rented ones: 4400 bytes × 64
    // against 16384 × 16.
    EXPECT_EQ(voice.BufferSize(), 4400u);
    EXPECT_EQ(voice.BufferCount(), 64u);

    PooledAudioSource first = context.RentAudioSource();
    // Kept as a bare pointer because disposing the handle clears it, and the identity is compared
    // again after the source has gone back.
    AudioSource* pooled = first.Source();
    EXPECT_EQ(context.PoolCount(), 0u);
    PooledAudioSource second = context.RentAudioSource(); // pool empty: a new one
    ASSERT_NE(second.Source(), nullptr);
    EXPECT_NE(second.Source(), pooled);
    EXPECT_EQ(dynamic_cast<XAudio2AudioSource*>(second.Source())->BufferSize(), 16384u);
    EXPECT_EQ(dynamic_cast<XAudio2AudioSource*>(second.Source())->BufferCount(), 16u);

    // Any value but 1 would do: it makes the reset at the next rental visible.
    first->SetVolume(0.1f);
    // The order of these two calls sets the order in the pool, so `first`'s source is the next one
    // rented.
    first.Dispose();
    second.Dispose();
    EXPECT_EQ(first.Source(), nullptr);
    // The pool started with one source and keeps the extra one too.
    EXPECT_EQ(context.PoolCount(), 2u);

    // First in, first out; renting resets the volume.
    PooledAudioSource again = context.RentAudioSource();
    EXPECT_EQ(again.Source(), pooled);
    EXPECT_FLOAT_EQ(again->Volume(), 1.0f);
}

TEST(AudioContext, CreatesDevicesByBackend) {
    auto null = AudioContext::CreateDevice(AudioBackend::Null, {});
    EXPECT_NE(dynamic_cast<NullAudioDevice*>(null.get()), nullptr);
    EXPECT_EQ(null->AudioParameters(), AudioParameters{});
    try {
        AudioContext::CreateDevice(AudioBackend::OpenAL, {});
        FAIL();
    } catch (const kv::NotImplementedException& e) {
        EXPECT_STREQ(e.what(), "Backend 'OpenAL' is not implemented");
    }
}

// End to end on SDL's dummy driver, which mixes in real time with no sound card.
TEST(AudioContext, VoiceEngineDevicePlaysOnSdl) {
    // The test runner's environment list does not always reach the test; never open a real sound card here.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto device = AudioContext::CreateDevice(AudioBackend::XAudio2, {ChannelLayout::Stereo, 44100});
    ASSERT_NE(dynamic_cast<XAudio2AudioDevice*>(device.get()), nullptr);
    AudioContext context(std::move(device), 1);
    auto source = context.RentAudioSource();
    auto pipe = std::make_shared<BytePipe>();
    auto task = source->PlayAsync(pipe);
    // 4410 frames of two channels; at 44100 Hz that is the 0.1 s the position must reach.
    Write(*pipe, std::vector<std::int16_t>(4410 * 2, 100)); // 0.1 s
    pipe->CompleteWriter();
    ASSERT_TRUE(task.WaitFor(2s));
    EXPECT_TRUE(Eventually([&] { return !source->IsPlaying(); }));
    // The position stops at the end of the data, although the driver goes on mixing in real time.
    EXPECT_NEAR(source->GetPlaybackPosition(), 0.1, 1e-9);
}

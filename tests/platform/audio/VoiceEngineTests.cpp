/*
 * Tests the voice mixer through a device that renders when Pump is called, so the sample values
 * and the callback order can be compared exactly. Pcm turns samples into the byte buffers that
 * voices accept, and Recorder logs starts and ends through the context pointer given at
 * submission. A voice must be started before its queue moves. One last test uses the null device,
 * which runs on real time and has to be polled.
 */
#include "common/Errors.h"
#include "support/doubles/ManualVoiceDevice.h"
#include "platform/audio/NullVoiceDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace kv::platform;

namespace {

// Records the callbacks as "s<tag>" and "e<tag>", where the context points at the tag character.
struct Recorder final : VoiceCallbacks {
    // Callbacks append in the order they arrive, so one string comparison checks both which
    // buffers were reported and when.
    std::string log;
    void OnBufferStart(void* c) override { (log += 's') += *static_cast<char*>(c); }
    void OnBufferEnd(void* c) override { (log += 'e') += *static_cast<char*>(c); }
};

// Two bytes per sample in the machine's own byte order; channels are interleaved by the caller.
std::vector<std::byte> Pcm(const std::vector<std::int16_t>& samples) {
    std::vector<std::byte> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

} // namespace

TEST(VoiceEngine, BuffersPlayInOrderWithCallbacksAndCounts) {
    ManualVoiceDevice device({1, 8000});
    Recorder rec;
    auto voice = device.CreateSourceVoice(rec);
    char a = 'A', b = 'B';
    auto first = Pcm({1, 2, 3});
    auto second = Pcm({4, 5});
    voice->SubmitBuffer(first, &a);
    voice->SubmitBuffer(second, &b);

    // Not started: nothing plays, nothing is counted.
    EXPECT_EQ(device.Pump(2), (std::vector<std::int16_t>{0, 0}));
    EXPECT_EQ(voice->GetState().BuffersQueued, 2u);

    voice->Start();
    EXPECT_EQ(device.Pump(2), (std::vector<std::int16_t>{1, 2}));
    // Two of the three samples have played, so the first buffer has started but not ended.
    EXPECT_EQ(rec.log, "sA");
    // One pass crosses from the first buffer into the second and runs dry.
    EXPECT_EQ(device.Pump(4), (std::vector<std::int16_t>{3, 4, 5, 0}));
    EXPECT_EQ(rec.log, "sAeAsBeB");
    EXPECT_EQ(voice->GetState().BuffersQueued, 0u);
    // 3 + 2 = 5. The zero that filled the dry end of the last pass is not counted.
    EXPECT_EQ(voice->GetState().SamplesPlayed, 5u);

    // Stopping keeps the queue where it was.
    voice->SubmitBuffer(first, &a);
    voice->Stop();
    EXPECT_EQ(device.Pump(1), (std::vector<std::int16_t>{0}));
    voice->Start();
    EXPECT_EQ(device.Pump(1), (std::vector<std::int16_t>{1}));
}

TEST(VoiceEngine, VolumesScaleAndTheSumSaturates) {
    ManualVoiceDevice device({2, 8000});
    Recorder r1, r2;
    auto v1 = device.CreateSourceVoice(r1);
    auto v2 = device.CreateSourceVoice(r2);
    char t = 'x';
    auto loud = Pcm({30000, -30000, 1000, 100});
    auto other = Pcm({10000, -10000, 1000, -100});
    v1->SubmitBuffer(loud, &t);
    v2->SubmitBuffer(other, &t);
    v2->SetVolume(0.5f);
    EXPECT_FLOAT_EQ(v2->GetVolume(), 0.5f);
    v1->Start();
    v2->Start();
    // Two stereo frames make four values. 30000 + 10000 * 0.5 = 35000 is held at 32767 and the
    // negative sum at -32768; the others are 1000 + 500 = 1500 and 100 - 50 = 50.
    EXPECT_EQ(device.Pump(2), (std::vector<std::int16_t>{32767, -32768, 1500, 50}));
}

TEST(VoiceEngine, NonFiniteAndHugeVolumesStayDefined) {
    struct Row { float volume; std::int16_t expected; };
    // Converting an out-of-range float or a NaN to an integer is undefined in C++, so such volumes
    // must be dealt with first. Non-finite ones give silence, and huge ones hit the limit of their
    // sign.
    const Row rows[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {1e30f, 32767},
        {-1e30f, -32768},
        {0.0f, 0},
    };
    for (const auto& row : rows) {
        ManualVoiceDevice device({1, 8000});
        Recorder rec;
        auto voice = device.CreateSourceVoice(rec);
        char t = 'x';
        auto pcm = Pcm({1000});
        voice->SubmitBuffer(pcm, &t);
        voice->SetVolume(row.volume);
        voice->Start();
        EXPECT_EQ(device.Pump(1)[0], row.expected) << row.volume;
    }
}

TEST(VoiceEngine, FlushEndsEveryQueuedBuffer) {
    ManualVoiceDevice device({1, 8000});
    Recorder rec;
    auto voice = device.CreateSourceVoice(rec);
    char a = 'A', b = 'B';
    auto pcm = Pcm({7, 7, 7});
    voice->SubmitBuffer(pcm, &a);
    voice->SubmitBuffer(pcm, &b);
    voice->Start();
    device.Pump(1);
    voice->FlushSourceBuffers();
    // A had begun and B had not, so B gets an end without a start. Callback code must not rely on
    // the two coming in pairs.
    EXPECT_EQ(rec.log, "sAeAeB");
    EXPECT_EQ(voice->GetState().BuffersQueued, 0u);
    EXPECT_EQ(device.Pump(1), (std::vector<std::int16_t>{0}));
    // The next buffer plays from its first sample, not from where the flushed one stopped.
    auto next = Pcm({1, 2});
    voice->SubmitBuffer(next, &a);
    EXPECT_EQ(device.Pump(2), (std::vector<std::int16_t>{1, 2}));
}

TEST(VoiceEngine, BuffersWithoutAWholeFrameEndAtOnce) {
    ManualVoiceDevice device({2, 8000});
    Recorder rec;
    auto voice = device.CreateSourceVoice(rec);
    char a = 'A', b = 'B';
    std::vector<std::byte> empty;
    auto partial = Pcm({5, 6, 9}); // one frame and half of another
    voice->SubmitBuffer(empty, &a);
    voice->SubmitBuffer(partial, &b);
    voice->Start();
    // A stereo frame is 4 bytes and the second buffer has 6, so the trailing 9 is dropped. The
    // empty buffer still reports its start and end within the same pass.
    EXPECT_EQ(device.Pump(2), (std::vector<std::int16_t>{5, 6, 0, 0}));
    EXPECT_EQ(rec.log, "sAeAsBeB");
    EXPECT_EQ(voice->GetState().SamplesPlayed, 1u);
}

TEST(VoiceEngine, RejectsFormatsItCannotMix) {
    // Zero channels, nine channels and a zero sample rate are refused in the constructor, before a
    // voice can exist.
    EXPECT_THROW(ManualVoiceDevice({0, 44100}), kv::ArgumentOutOfRangeException);
    EXPECT_THROW(ManualVoiceDevice({9, 44100}), kv::ArgumentOutOfRangeException);
    EXPECT_THROW(ManualVoiceDevice({2, 0}), kv::ArgumentOutOfRangeException);
}

TEST(VoiceEngine, AVoiceMayOutliveItsDevice) {
    Recorder rec;
    std::unique_ptr<SourceVoice> voice;
    {
        // The device dies at the end of this block, yet calls on the voice must still work.
        ManualVoiceDevice device({1, 8000});
        voice = device.CreateSourceVoice(rec);
    }
    voice->Start();
    EXPECT_EQ(voice->GetState().BuffersQueued, 0u);
}

TEST(VoiceEngine, NullDevicePlaysInRealTime) {
    NullVoiceDevice device({1, 8000});
    Recorder rec;
    auto voice = device.CreateSourceVoice(rec);
    char a = 'A';
    auto pcm = Pcm(std::vector<std::int16_t>(80, 1)); // 10 ms
    voice->SubmitBuffer(pcm, &a);
    voice->Start();
    // Polls up to 500 times with at least 2 ms between, so about a second is allowed for 10 ms of
    // sound. The loop ends as soon as the queue is empty, and a slow machine does not fail the
    // test.
    for (int i = 0; i < 500 && voice->GetState().BuffersQueued > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(voice->GetState().BuffersQueued, 0u);
    EXPECT_EQ(voice->GetState().SamplesPlayed, 80u);
}

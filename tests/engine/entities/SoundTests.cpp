/*
 * Checks how a Sound mixes its kind's volume factor, when it counts as idle and how it returns its
 * source to the pool. Each test builds a SoundRig, makes sounds from constant-valued WAV data and
 * pulls samples by hand with Pump, so one sample is enough to read the volume. Starting is not
 * taken to be immediate, so tests poll through Eventually before they pump or judge the end of a
 * stream.
 */
#include "media/MediaFiles.h"

#include "common/Errors.h"
#include "engine/entities/Sound.h"
#include "media/XAudio2AudioDevice.h"
#include "support/doubles/ManualVoiceDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kv::engine;
using kv::script::KvAudioKind;

namespace {

using namespace std::chrono_literals;

// Polls up to 4000 times with a 500 µs pause, so it gives up after two seconds or a little more.
// The condition may have side effects, as in IdleRules, where each poll also pumps.
template <typename F>
bool Eventually(F cond) {
    for (int i = 0; i < 4000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(500us);
    }
    return cond();
}

// The device owns the voice engine and the context owns the device, so voices is a borrowed
// pointer, valid only while audio lives. Declare the rig before its sounds so that they are
// destroyed first.
struct SoundRig {
    kv::platform::ManualVoiceDevice* voices;
    std::unique_ptr<kv::media::AudioContext> audio;

    SoundRig() {
        auto engine = std::make_unique<kv::platform::ManualVoiceDevice>(kv::platform::VoiceFormat{1, 8000});
        // Must be read before the std::move below empties engine.
        voices = engine.get();
        audio = std::make_unique<kv::media::AudioContext>(
            std::make_unique<kv::media::XAudio2AudioDevice>(kv::media::AudioParameters{kv::media::ChannelLayout::Mono, 8000},
                                                            std::move(engine)),
            1);
    }

    std::unique_ptr<Sound> Make(KvAudioKind kind, std::size_t samples = 800, std::int16_t value = 1000) {
        auto wav = kv::media::test::MakeWav(std::vector<std::int16_t>(samples, value), 1, 8000);
        return std::make_unique<Sound>(EntityId("bgm/a", 0), nullptr, kind, kv::media::test::StreamOf(wav), *audio);
    }
};

} // namespace

TEST(Sound, VolumeFactorByKind) {
    EXPECT_FLOAT_EQ(Sound::VolumeFactor(KvAudioKind::BackgroundMusic), 0.7f);
    EXPECT_FLOAT_EQ(Sound::VolumeFactor(KvAudioKind::SoundEffect), 1.0f);
    EXPECT_FLOAT_EQ(Sound::VolumeFactor(KvAudioKind::Voice), 0.9f);
    try {
        // No kind has the value 3, so the call has to throw; FAIL is reached only if it returns.
        Sound::VolumeFactor(static_cast<KvAudioKind>(3));
        FAIL();
    } catch (const kv::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Non-exhaustive switch expression failed to match its input.\nUnmatched value was 3.");
    }
}

TEST(Sound, MusicAtVolumeOnePlaysAtSevenTenths) {
    SoundRig rig;
    auto sound = rig.Make(KvAudioKind::BackgroundMusic);
    EXPECT_EQ(sound->Kind(), EntityKind::Sound);
    EXPECT_FLOAT_EQ(sound->GetSourceVolume(), 0.7f);
    sound->SetVolume(1.0f, 0);
    EXPECT_FLOAT_EQ(sound->GetSourceVolume(), 0.7f);
    sound->Start();
    ASSERT_TRUE(Eventually([&] { return sound->Stream().Source()->IsPlaying(); }));
    EXPECT_EQ(rig.voices->Pump(1), (std::vector<std::int16_t>{700}));
}

TEST(Sound, IdleRules) {
    SoundRig rig;
    // Never started: busy while it can be heard, idle once silent.
    auto waiting = rig.Make(KvAudioKind::SoundEffect);
    EXPECT_FALSE(waiting->IsIdle());
    waiting->SetVolume(0.0f, 0);
    EXPECT_TRUE(waiting->IsIdle());

    // Faded to silence: busy during the fade, idle after it even though the stream still plays.
    auto fading = rig.Make(KvAudioKind::Voice, 80000);
    fading->Start();
    fading->SetVolume(0.0f, 100);
    EXPECT_FALSE(fading->IsIdle());
    fading->Update(0);
    fading->Update(50);
    EXPECT_NEAR(fading->GetSourceVolume(), 0.45f, 1e-6);
    EXPECT_FALSE(fading->IsIdle());
    // Update takes elapsed time: 50 gave half of 0.9, and 50 + 60 = 110 passes the fade's 100.
    fading->Update(60);
    EXPECT_EQ(fading->RunningVolumeAnimation(), nullptr);
    EXPECT_FLOAT_EQ(fading->GetSourceVolume(), 0.0f);
    EXPECT_TRUE(fading->Stream().IsPlaying());
    EXPECT_TRUE(fading->IsIdle());

    // Started: idle once the stream has ended.
    auto effect = rig.Make(KvAudioKind::SoundEffect, 40);
    effect->Start();
    EXPECT_FALSE(effect->IsIdle());
    ASSERT_TRUE(Eventually([&] {
        rig.voices->Pump(1);
        return effect->IsIdle();
    }));
}

TEST(Sound, DisposeGivesTheSourceBack) {
    SoundRig rig;
    EXPECT_EQ(rig.audio->PoolCount(), 1u);
    auto first = rig.Make(KvAudioKind::SoundEffect);
    auto second = rig.Make(KvAudioKind::SoundEffect);
    // The pool began with one source, yet two sounds could be made; both sources come back later,
    // which leaves two.
    EXPECT_EQ(rig.audio->PoolCount(), 0u);
    first->Start();
    first->Dispose();
    second.reset();
    EXPECT_EQ(rig.audio->PoolCount(), 2u);
    // The returned source plays the next sound from its first sample, at that sound's volume.
    auto third = rig.Make(KvAudioKind::BackgroundMusic, 100, 2000);
    third->Start();
    ASSERT_TRUE(Eventually([&] { return third->Stream().Source()->IsPlaying(); }));
    // 2000 × 0.7 = 1400; the sound effect's factor of 1.0 would give 2000.
    EXPECT_EQ(rig.voices->Pump(1), (std::vector<std::int16_t>{1400}));
}

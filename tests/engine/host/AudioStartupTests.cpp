/*
 * Checks that the default start-up services build a working audio context for the Null backend,
 * with the default parameters and one pooled source, and that asking for OpenAL throws an error
 * naming the backend.
 */
#include "common/Errors.h"
#include "common/logging/LoggerConfiguration.h"
#include "engine/host/Program.h"
#include "media/AudioContext.h"
#include "media/NullAudioDevice.h"

#include <gtest/gtest.h>

using namespace kv::engine;

TEST(AudioStartup, DefaultServicesBuildTheContextForTheBackend) {
    auto services = Program::DefaultServices();
    ASSERT_TRUE(services.CreateAudioContext);
    kv::Logger logger = kv::LoggerConfiguration().CreateLogger();
    auto audio = services.CreateAudioContext(AudioBackend::Null, logger);
    ASSERT_NE(audio, nullptr);
    // The cast gives null for another device type, so this proves which backend was built.
    EXPECT_NE(dynamic_cast<kv::media::NullAudioDevice*>(&audio->Device()), nullptr);
    EXPECT_EQ(audio->Device().AudioParameters(), kv::media::AudioParameters{});
    EXPECT_EQ(audio->PoolCount(), 1u);
    try {
        services.CreateAudioContext(AudioBackend::OpenAL, logger);
        FAIL();
    } catch (const kv::NotImplementedException& e) {
        EXPECT_STREQ(e.what(), "Backend 'OpenAL' is not implemented");
    }
}

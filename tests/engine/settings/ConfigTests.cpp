/*
 * Pins how settings text becomes a Config: which backend spellings are recognised, which keys must
 * be present, how the result prints and which exception a bad document raises. Most tests hand a
 * JSON string to ReadConfig, which runs it through the stream reader, while the two table tests
 * call the name parsers directly. An unrecognised name or a null reads as no preference, whereas
 * an absent key or a wrong JSON type throws. The last test replays stored inputs through this
 * reader and GameProfile's.
 */
#include "engine/settings/Config.h"

#include "common/Errors.h"
#include "engine/settings/GameProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kv::engine {
namespace {

using platform::GraphicsBackend;

Config ReadConfig(const std::string& text) {
    std::istringstream in(text);
    return Config::Read(in);
}

// Matching ignores case but not spacing: "gl es" and "direct3d 11" are accepted spellings, while
// "OPEN GL" and the leading blank in " vulkan" give nullopt.
TEST(Config, GraphicsBackendTable) {
    struct Row { std::optional<std::string_view> in; std::optional<GraphicsBackend> out; };
    const Row rows[] = {
        {"D3D", GraphicsBackend::Direct3D11},      {"d3d11", GraphicsBackend::Direct3D11},
        {"D3D 11", GraphicsBackend::Direct3D11},   {"Direct3D", GraphicsBackend::Direct3D11},
        {"DIRECT3D11", GraphicsBackend::Direct3D11}, {"direct3d 11", GraphicsBackend::Direct3D11},
        {"Vulkan", GraphicsBackend::Vulkan},       {"gl", GraphicsBackend::OpenGL},
        {"OpenGL", GraphicsBackend::OpenGL},       {"GLES", GraphicsBackend::OpenGLES},
        {"gl es", GraphicsBackend::OpenGLES},      {"OpenGLES", GraphicsBackend::OpenGLES},
        {"OpenGL ES", GraphicsBackend::OpenGLES},  {"Metal", std::nullopt},
        {"METAL", std::nullopt},                   {" vulkan", std::nullopt},
        {"OPEN GL", std::nullopt},                 {"", std::nullopt},
        {std::nullopt, std::nullopt},
        // Invariant upper-casing folds the dotless i like 'i'.
        {"d\xC4\xB1rect3d", GraphicsBackend::Direct3D11},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Config::ParseGraphicsBackend(r.in), r.out) << (r.in ? std::string(*r.in) : "(null)");
}

// The string "null" names the Null backend, unlike an absent name, which gives nullopt. A space
// counts here too: "xaudio2" matches and "xaudio 2" does not.
TEST(Config, AudioBackendTable) {
    struct Row { std::optional<std::string_view> in; std::optional<AudioBackend> out; };
    const Row rows[] = {
        {"XAudio", AudioBackend::XAudio2},   {"xaudio2", AudioBackend::XAudio2}, {"null", AudioBackend::Null},
        {"NULL", AudioBackend::Null},        {"OpenAL", AudioBackend::OpenAL},   {"openalsoft", AudioBackend::OpenAL},
        {"OpenAL Soft", AudioBackend::OpenAL}, {"SDL", std::nullopt},            {"xaudio 2", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Config::ParseAudioBackend(r.in), r.out) << (r.in ? std::string(*r.in) : "(null)");
}

TEST(Config, ReadsTheThreeKeys) {
    Config c = ReadConfig(R"({"graphics.backend": "GLES", "audio.backend": "null", "graphics.vsync": true})");
    EXPECT_EQ(c.PreferredGraphicsBackend, GraphicsBackend::OpenGLES);
    EXPECT_EQ(c.PreferredAudioBackend, AudioBackend::Null);
    EXPECT_TRUE(c.EnableVSync);
    EXPECT_FALSE(c.EnableFullScreen);
    EXPECT_EQ(c.RenderResolution, (Size{0, 0}));

    Config d = ReadConfig(R"({"graphics.backend": null, "audio.backend": "Metal", "graphics.vsync": false})");
    EXPECT_EQ(d.PreferredGraphicsBackend, std::nullopt);
    EXPECT_EQ(d.PreferredAudioBackend, std::nullopt);
    EXPECT_FALSE(d.EnableVSync);
    EXPECT_NE(c, d);
    // "x" and null both leave an empty preference, so the two configs are equal whatever the key
    // order.
    EXPECT_EQ(d, ReadConfig(R"({"graphics.vsync": false, "audio.backend": null, "graphics.backend": "x"})"));
}

TEST(Config, TextForm) {
    Config c = ReadConfig(R"({"graphics.backend": "vulkan", "audio.backend": null, "graphics.vsync": true})");
    // An empty preference prints as nothing, which leaves the blank before the comma.
    EXPECT_EQ(c.ToString(), "Config { RenderResolution = { Width = 0, Height = 0 }, PreferredGraphicsBackend = Vulkan, "
                            "PreferredAudioBackend = , EnableFullScreen = False, EnableVSync = True }");
}

TEST(Config, Errors) {
    EXPECT_THROW(ReadConfig(R"({"audio.backend": null, "graphics.vsync": true})"), KeyNotFoundException);
    EXPECT_THROW(ReadConfig(R"({"graphics.backend": null, "graphics.vsync": true})"), KeyNotFoundException);
    EXPECT_THROW(ReadConfig(R"({"graphics.backend": null, "audio.backend": null})"), KeyNotFoundException);
    // Null is fine for the backends but not for vsync, which takes a JSON boolean; 1 and the
    // string "true" aren't converted.
    for (const char* vsync : {"1", "\"true\"", "null", "[]"})
        EXPECT_THROW(ReadConfig(std::string(R"({"graphics.backend": null, "audio.backend": null, "graphics.vsync": )") +
                                vsync + "}"),
                     InvalidOperationException)
            << vsync;
    EXPECT_THROW(ReadConfig(R"({"graphics.backend": 2, "audio.backend": null, "graphics.vsync": true})"),
                 InvalidOperationException);
    EXPECT_THROW(ReadConfig(R"({"graphics.backend": null,)"), FormatException);
    EXPECT_THROW(ReadConfig(""), FormatException);
    // Well-formed JSON, but too large for a double, so it is a format error and not the wrong-type
    // error that 2 gets above.
    EXPECT_THROW(ReadConfig(R"({"graphics.backend": 1e999999, "audio.backend": null, "graphics.vsync": true})"),
                 FormatException);
}

// Inputs the fuzzer once crashed on: both readers must answer with one of the engine's errors or a value.
TEST(SettingsFuzzFixtures, ReadersOnlyRaiseEngineErrors) {
    std::filesystem::path folder = std::filesystem::path(KV_SOURCE_DIR) / "tests/fixtures/fuzz/engine_settings";
    // Stops the test here, since directory_iterator would throw on a folder that doesn't exist.
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Binary mode keeps the stored bytes as they are, with no line-end translation on Windows.
        std::ifstream file(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Each reader has its own try block, so an error from the first doesn't skip the second.
        // An exception outside the Exception family escapes both and fails the test.
        try {
            ReadConfig(text);
        } catch (const Exception&) {
        }
        try {
            std::istringstream in(text);
            GameProfile::Read(in);
        } catch (const Exception&) {
        }
    }
}

} // namespace
} // namespace kv::engine

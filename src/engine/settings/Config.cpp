/*
 * Turns a JSON stream into a Config and prints a Config as text. Read takes the two backend names
 * as optional strings and passes them to the parsers, which upper-case a name and look it up in a
 * fixed table. An unknown name gives an empty optional, not an error. RenderResolution and
 * EnableFullScreen are not read from the stream and keep their defaults.
 */
#include "engine/settings/Config.h"

#include "common/Utf.h"
#include "engine/settings/JsonRead.h"

#include <unicode/uchar.h>

#include <utility>

namespace kv::engine {

using platform::GraphicsBackend;

// Maps one code point to exactly one, so "ß" stays as it is and does not become "SS". The byte
// length can still change: "ı" takes two bytes, its capital "I" one.
std::string ToUpperInvariant(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // DecodeUtf8 moves `pos` forward, which is what ends the loop.
        char32_t c = DecodeUtf8(text, pos);
        AppendUtf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
    }
    return out;
}

std::optional<GraphicsBackend> Config::ParseGraphicsBackend(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    // Entries must be in upper case, since the name is upper-cased before the comparison. The
    // match is exact: "OpenGL es" is found as "OPENGL ES", but a name with a leading space is not.
    static constexpr std::pair<std::string_view, GraphicsBackend> table[] = {
        {"D3D", GraphicsBackend::Direct3D11},       {"D3D11", GraphicsBackend::Direct3D11},
        {"D3D 11", GraphicsBackend::Direct3D11},    {"DIRECT3D", GraphicsBackend::Direct3D11},
        {"DIRECT3D11", GraphicsBackend::Direct3D11}, {"DIRECT3D 11", GraphicsBackend::Direct3D11},
        {"VULKAN", GraphicsBackend::Vulkan},        {"GL", GraphicsBackend::OpenGL},
        {"OPENGL", GraphicsBackend::OpenGL},        {"GLES", GraphicsBackend::OpenGLES},
        {"GL ES", GraphicsBackend::OpenGLES},       {"OPENGLES", GraphicsBackend::OpenGLES},
        {"OPENGL ES", GraphicsBackend::OpenGLES},
    };
    std::string upper = ToUpperInvariant(*name);
    for (const auto& [text, backend] : table)
        if (upper == text) return backend;
    return std::nullopt;
}

std::optional<AudioBackend> Config::ParseAudioBackend(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    // The text "null" selects AudioBackend::Null, while an absent name gives no value at all.
    static constexpr std::pair<std::string_view, AudioBackend> table[] = {
        {"XAUDIO", AudioBackend::XAudio2}, {"XAUDIO2", AudioBackend::XAudio2},
        {"NULL", AudioBackend::Null},      {"OPENAL", AudioBackend::OpenAL},
        {"OPENALSOFT", AudioBackend::OpenAL}, {"OPENAL SOFT", AudioBackend::OpenAL},
    };
    std::string upper = ToUpperInvariant(*name);
    for (const auto& [text, backend] : table)
        if (upper == text) return backend;
    return std::nullopt;
}

Config Config::Read(std::istream& stream) {
    json::Json doc = json::Parse(stream);
    Config config;
    {
        const auto& v = json::Require(doc, "graphics.backend");
        auto name = json::GetOptionalString(v, "graphics.backend");
        // The view points into `name`, which lives until the end of this block and thus outlasts
        // the call.
        config.PreferredGraphicsBackend = ParseGraphicsBackend(name ? std::optional<std::string_view>(*name) : std::nullopt);
    }
    {
        const auto& v = json::Require(doc, "audio.backend");
        auto name = json::GetOptionalString(v, "audio.backend");
        config.PreferredAudioBackend = ParseAudioBackend(name ? std::optional<std::string_view>(*name) : std::nullopt);
    }
    config.EnableVSync = json::GetBoolean(json::Require(doc, "graphics.vsync"), "graphics.vsync");
    return config;
}

std::string Config::ToString() const {
    auto boolText = [](bool b) { return b ? "True" : "False"; };
    std::string s = "Config { RenderResolution = { Width = " + std::to_string(RenderResolution.Width) +
                    ", Height = " + std::to_string(RenderResolution.Height) + " }, PreferredGraphicsBackend = ";
    // An unset backend prints as nothing after the equals sign.
    if (PreferredGraphicsBackend) s += platform::ToString(*PreferredGraphicsBackend);
    s += ", PreferredAudioBackend = ";
    // Qualified because the member ToString would hide the free function here.
    if (PreferredAudioBackend) s += engine::ToString(*PreferredAudioBackend);
    s += ", EnableFullScreen = ";
    s += boolText(EnableFullScreen);
    s += ", EnableVSync = ";
    s += boolText(EnableVSync);
    s += " }";
    return s;
}

} // namespace kv::engine

// Machine settings read from "config.json": graphics and audio backends and vertical sync.
#pragma once

#include "media/AudioBackend.h"
#include "platform/gpu/GraphicsBackend.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace kv::engine {

// The audio output owns the backend names; the settings only pick one.
using media::AudioBackend;
using media::ToString;

struct Size {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool operator==(const Size&) const = default;
};

struct Config {
    Size RenderResolution{};
    std::optional<platform::GraphicsBackend> PreferredGraphicsBackend;
    std::optional<AudioBackend> PreferredAudioBackend;
    bool EnableFullScreen = false;
    bool EnableVSync = false;

    bool operator==(const Config&) const = default;
    std::string ToString() const;

    static Config Read(std::istream& stream);
    // No value for null and for names outside the tables: the platform default is used then.
    static std::optional<platform::GraphicsBackend> ParseGraphicsBackend(std::optional<std::string_view> name);
    static std::optional<AudioBackend> ParseAudioBackend(std::optional<std::string_view> name);
};

// Upper-cases with culture-independent simple case mapping, so "ı" and "ſ" fold like the invariant rules fold them.
std::string ToUpperInvariant(std::string_view text);

} // namespace kv::engine

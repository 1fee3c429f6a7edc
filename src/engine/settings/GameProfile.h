// The active game profile read from "profiles.json": names, design size, content and script roots, encodings,
// mounts, system scripts, icon patterns and the default font.
#pragma once

#include "common/Errors.h"
#include "text/PtFontSize.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace kv::engine {

class BadGameProfileException : public Exception {
public:
    explicit BadGameProfileException(const std::string& key)
        : Exception("Bad game profile: missing required property '" + key + "'"), key_(key) {}
    const std::string& Key() const noexcept { return key_; }

private:
    std::string key_;
};

struct MountPoint {
    std::string Archive;
    std::string Mount;
    std::optional<std::string> FileNamesIni;
    bool operator==(const MountPoint&) const = default;
};

struct SystemScripts {
    std::string StartupScript = "boot.kvs";
    std::string Menu = "sys_menu.kvs";
    std::string Save = "sys_save.kvs";
    std::string Load = "sys_load.kvs";
    std::string Config = "sys_config.kvs";
    std::string Backlog = "sys_backlog.kvs";
    std::string Close = "sys_close.kvs";
    std::string Reset = "sys_reset.kvs";
    bool operator==(const SystemScripts&) const = default;
};

// A printf-style pattern of an icon's frame files and the number of frames. The reader admits only patterns
// with exactly one integer conversion (plus "%%" escapes) and a count of at least 1.
struct IconPathPattern {
    std::string PathPattern;
    std::int32_t FrameCount = 0;
    bool operator==(const IconPathPattern&) const = default;

    // The file of one frame: the pattern formatted with the frame index.
    std::string FramePath(std::int32_t frame) const;
    // Parses "pattern#count"; no '#' is an argument-out-of-range error, a bad count or pattern a format error.
    static IconPathPattern Parse(const std::string& value, const std::string& key);
};

struct IconPathPatterns {
    IconPathPattern WaitLine;
    IconPathPattern WaitPage;
    IconPathPattern WaitAuto;
    IconPathPattern BacklogVoice;
    bool operator==(const IconPathPatterns&) const = default;
};

struct GameProfile {
    std::string Name;
    std::string ProductName;
    std::string ProductDisplayName;
    std::string ContentRoot;
    std::string ScriptRoot;
    kv::engine::SystemScripts SystemScripts;
    std::string FontFamily;
    kv::engine::IconPathPatterns IconPathPatterns;
    std::optional<std::vector<MountPoint>> MountPoints;
    std::int32_t PlatformId = 0;
    bool UseUtf8 = false;
    bool DetectEncoding = false;
    bool RecompileScripts = true;
    std::int32_t DesignWidth = 0;
    std::int32_t DesignHeight = 0;
    text::PtFontSize FontSize;

    bool operator==(const GameProfile&) const = default;

    static GameProfile Read(std::istream& stream);
};

// Parses a 32-bit integer as the invariant integer style does: surrounding white space and one leading sign allowed.
std::optional<std::int32_t> ParseInvariantInt32(std::string_view text);

} // namespace kv::engine

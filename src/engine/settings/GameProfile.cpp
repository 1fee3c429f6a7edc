/*
 * Reads a game's profile from JSON and refuses values the engine could not work with.
 * GameProfile::Read picks the active profile, wraps it together with the root in a KeyLookup, and
 * fetches the settings through small typed readers, some with a fallback and some that insist on
 * the key. Names, sizes and icon patterns are checked on the way, so a returned profile has passed
 * these checks. FramePath later formats the icon patterns and depends on the check done in Parse.
 */
#include "engine/settings/GameProfile.h"

#include "engine/settings/JsonRead.h"

#include <fmt/printf.h>

#include <cctype>
#include <limits>

namespace kv::engine {

namespace {

using json::Json;

// A fixed ASCII set, so the result does not vary with the C locale as std::isspace can.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Admits exactly one integer conversion ("%d", "%03d", "%-4x", ...) besides "%%" escapes. Widths and precisions
// are short so a pattern cannot ask for huge output; '*' and every other conversion would read a missing argument.
bool IsSafeFramePattern(std::string_view p) {
    // Example: in "wait%03d.png" the 0 is skipped as a flag, 3 is a one-digit width and d is
    // counted, so the pattern passes.
    int conversions = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') continue;
        // A lone percent sign at the end has no conversion to name.
        if (++i >= p.size()) return false;
        if (p[i] == '%') continue;
        while (i < p.size() && (p[i] == '-' || p[i] == '+' || p[i] == ' ' || p[i] == '#' || p[i] == '0')) ++i;
        int digits = 0;
        while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i]))) { ++i; ++digits; }
        // Widths up to 999 pass; "%1000d" has four digits and is refused.
        if (digits > 3) return false;
        // The precision may have no digits, as in "%.d".
        if (i < p.size() && p[i] == '.') {
            ++i;
            digits = 0;
            while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i]))) { ++i; ++digits; }
            if (digits > 3) return false;
        }
        if (i >= p.size()) return false;
        // Length modifiers end up in the default branch as well, so "%ld" is refused just like
        // "%s".
        switch (p[i]) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': ++conversions; break;
        default: return false;
        }
    }
    // A pattern without a conversion would give all frames the same path; a second one would ask
    // for an argument that FramePath does not pass.
    return conversions == 1;
}

// Looks a key up in the active profile first, then in the root.
class KeyLookup {
public:
    // Keeps references into the parsed document, which must outlive the lookup. A null profile
    // means that only the root is searched.
    KeyLookup(const Json& root, const Json* profile) : root_(root), profile_(profile) {}
    const Json* Find(std::string_view key) const {
        // A key in the profile hides the root's value completely; for example, a profile's
        // "dev.mounts" replaces the root's list and is not merged with it.
        if (profile_)
            if (const Json* v = json::Find(*profile_, key)) return v;
        return json::Find(root_, key);
    }

private:
    const Json& root_;
    const Json* profile_;
};

void CheckProfileName(const std::string& name) {
    // The explicit length 3 keeps the NUL in the search set, where a plain literal would end at
    // it.
    bool bad = name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos;
    if (bad) throw ArgumentException("The profile name '" + name + "' cannot name a folder.", "activeProfile");
}

void CheckProductName(const std::string& name) {
    // A folder name ends at a NUL: the save folder would be another one than the name says.
    if (name.find('\0') != std::string::npos)
        throw ArgumentException("The product name cannot name a folder: it contains a NUL character.", "product.name");
    if (!name.empty() && name.front() == '/') return; // an absolute save location is the game's own choice
    // Walks the segments between separators. Nested names such as "Studio/Game" pass, "a/../b" is
    // refused, and "a..b" passes because only a whole segment equal to ".." counts.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            throw ArgumentException("The product name '" + name + "' leaves the save folder.", "product.name");
        // After the last segment `end` is the length of the name, so `start` goes one past it and
        // the loop stops.
        start = end + 1;
    }
}

// A design size has no fallback: the key must exist and its value must be at least 1.
std::int32_t ReadDesignSize(const KeyLookup& keys, const char* key) {
    const Json* v = keys.Find(key);
    if (!v) throw InvalidOperationException(std::string("Nullable object must have a value. ('") + key + "')");
    std::int32_t size = json::GetInt32(*v, key);
    if (size <= 0)
        throw InvalidOperationException(std::string("The value of '") + key + "' must be positive, not " +
                                        std::to_string(size) + ".");
    return size;
}

// The fallback stands in only for a missing key; a value that is present goes through
// json::GetString.
std::string ReadString(const KeyLookup& keys, const char* key, const char* fallback) {
    const Json* v = keys.Find(key);
    return v ? json::GetString(*v, key) : std::string(fallback);
}

std::string ReadRequiredString(const KeyLookup& keys, const char* key) {
    const Json* v = keys.Find(key);
    if (!v) throw BadGameProfileException(key);
    return json::GetString(*v, key);
}

bool ReadBool(const KeyLookup& keys, const char* key, bool fallback) {
    const Json* v = keys.Find(key);
    return v ? json::GetBoolean(*v, key) : fallback;
}

std::int32_t ReadInt(const KeyLookup& keys, const char* key, std::int32_t fallback) {
    const Json* v = keys.Find(key);
    return v ? json::GetInt32(*v, key) : fallback;
}

// The key is passed along so that Parse can name it in its errors.
IconPathPattern ReadIcon(const KeyLookup& keys, const char* key) {
    return IconPathPattern::Parse(ReadRequiredString(keys, key), key);
}

// A missing or null "dev.mounts" gives no value, while an empty array gives an empty list, so
// callers can tell the two apart.
std::optional<std::vector<MountPoint>> ReadMounts(const KeyLookup& keys) {
    const Json* v = keys.Find("dev.mounts");
    if (!v || v->is_null()) return std::nullopt;
    json::ExpectArray(*v, "dev.mounts");
    std::vector<MountPoint> mounts;
    for (const Json& element : *v) {
        json::ExpectObject(element, "dev.mounts");
        MountPoint m;
        m.Archive = json::GetString(json::Require(element, "archive"), "archive");
        m.Mount = json::GetString(json::Require(element, "mount"), "mount");
        // Unlike the other two fields this one may be left out, and FileNamesIni then keeps its
        // default.
        if (const Json* names = json::Find(element, "fileNamesIni"))
            m.FileNamesIni = json::GetOptionalString(*names, "fileNamesIni");
        mounts.push_back(std::move(m));
    }
    return mounts;
}

} // namespace

// Accepts surrounding whitespace, one optional sign and decimal digits: " -12 " gives -12, while
// "1,000", "+" and an empty text give no value.
std::optional<std::int32_t> ParseInvariantInt32(std::string_view text) {
    std::size_t i = 0, end = text.size();
    while (i < end && IsSpace(text[i])) ++i;
    while (end > i && IsSpace(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == end) return std::nullopt;
    std::int64_t value = 0;
    for (; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Allows one more than the largest int32 because the sign is applied later: "-2147483648"
        // must get through. Stopping here also keeps long digit strings from overflowing the
        // 64-bit value.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // Catches 2147483648 without a minus sign, which the check in the loop lets pass.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Splits at the first '#': "wait%02d.png#8" gives the pattern "wait%02d.png" and 8 frames. The
// path itself therefore cannot contain a '#'.
IconPathPattern IconPathPattern::Parse(const std::string& value, const std::string& key) {
    auto hash = value.find('#');
    if (hash == std::string::npos) throw ArgumentOutOfRangeException(key, "The icon value has no '#' before its frame count.");
    IconPathPattern icon;
    icon.PathPattern = value.substr(0, hash);
    auto count = ParseInvariantInt32(std::string_view(value).substr(hash + 1));
    if (!count) throw FormatException("The frame count of '" + key + "' is not a number.");
    if (*count < 1) throw FormatException("The frame count of '" + key + "' must be at least 1.");
    // Must happen before the pattern is ever used, since FramePath hands it to fmt::sprintf as the
    // format.
    if (!IsSafeFramePattern(icon.PathPattern))
        throw FormatException("The path pattern of '" + key + "' must hold exactly one integer conversion.");
    icon.FrameCount = *count;
    return icon;
}

// With the pattern "wait%02d.png", frame 3 gives "wait03.png". The frame is not compared with
// FrameCount here.
std::string IconPathPattern::FramePath(std::int32_t frame) const { return fmt::sprintf(PathPattern, frame); }

GameProfile GameProfile::Read(std::istream& stream) {
    Json doc = json::Parse(stream);
    GameProfile profile;

    // The key is required but may be null; the profile is then called "Default" and all settings
    // come from the root.
    const Json& active = json::Require(doc, "activeProfile");
    const Json* profileObject = nullptr;
    if (active.is_null()) {
        profile.Name = "Default";
    } else {
        profile.Name = json::GetString(active, "activeProfile");
        CheckProfileName(profile.Name);
        const Json& profiles = json::Require(doc, "profiles");
        json::ExpectObject(profiles, "profiles");
        // Points into `doc`, so the document has to stay alive while `keys` is in use.
        profileObject = &json::Require(profiles, profile.Name);
        json::ExpectObject(*profileObject, profile.Name);
    }
    KeyLookup keys(doc, profileObject);

    profile.MountPoints = ReadMounts(keys);
    profile.DesignWidth = ReadDesignSize(keys, "designWidth");
    profile.DesignHeight = ReadDesignSize(keys, "designHeight");
    std::int32_t points = ReadInt(keys, "font.size", 20);
    // 26.6 fixed point must fit in 32 bits; sizes beyond this are no font size anyway.
    if (points < text::PtFontSize::MinPoints || points > text::PtFontSize::MaxPoints)
        throw FormatException("The value of 'font.size' must be between 1 and 4096, not " + std::to_string(points) + ".");
    // 26.6 fixed point counts in 64ths: the default of 20 points becomes 1280. The range check
    // above comes first, so the product cannot overflow.
    profile.FontSize = text::PtFontSize(points * 64);
    profile.ProductName = ReadRequiredString(keys, "product.name");
    CheckProductName(profile.ProductName);
    profile.ProductDisplayName = ReadRequiredString(keys, "product.displayName");
    profile.ContentRoot = ReadString(keys, "dev.contentRoot", "content");
    profile.ScriptRoot = ReadString(keys, "dev.scriptRoot", "kvs");
    profile.UseUtf8 = ReadBool(keys, "dev.useUtf8", false);
    profile.DetectEncoding = ReadBool(keys, "dev.detectEncoding", false);
    profile.PlatformId = ReadInt(keys, "dev.platformId", 100);
    profile.SystemScripts.StartupScript = ReadString(keys, "startupScript", "boot.kvs");
    // The four icons have no fallback: a missing key or a malformed pattern fails the whole read.
    profile.IconPathPatterns.WaitLine = ReadIcon(keys, "icons.waitLine");
    profile.IconPathPatterns.WaitPage = ReadIcon(keys, "icons.waitPage");
    profile.IconPathPatterns.WaitAuto = ReadIcon(keys, "icons.waitAuto");
    profile.IconPathPatterns.BacklogVoice = ReadIcon(keys, "icons.backlogVoice");
    profile.FontFamily = ReadString(keys, "font.family", "VL Gothic");
    // Set for each profile that is read; no key in the JSON changes it.
    profile.RecompileScripts = true;
    return profile;
}

} // namespace kv::engine

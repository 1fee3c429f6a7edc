/*
 * Converts one-byte constant codes to names and names back to codes. Codes 0 to 80 index a fixed
 * name table, while 81 to 110 use numbered speaker names generated at compile time. Parsing goes
 * through a lower-case copy of the fixed table only, so a speaker name can be produced from a code
 * but not parsed back into one.
 */
#include "script/primitives/BuiltInConstant.h"

#include "common/AsciiCase.h"
#include "common/Errors.h"

#include <array>
#include <string>
#include <unordered_map>

namespace kv::script {

namespace {

// Must keep the order of the enumeration, since the position is the code: Center is 1 and Xxx is
// 80.
constexpr std::array<std::string_view, NamedBuiltInConstantCount> Names = {
    "_None",
    "Center",
    "Middle",
    "InLeft",
    "OnLeft",
    "OutLeft",
    "Left",
    "InTop",
    "OnTop",
    "OutTop",
    "Top",
    "InRight",
    "OnRight",
    "OutRight",
    "Right",
    "InBottom",
    "OnBottom",
    "OutBottom",
    "Bottom",
    "Up",
    "Down",
    "LeftUp",
    "RightUp",
    "LeftDown",
    "RightDown",
    "LightDown",
    "Around",
    "None",
    "Black",
    "White",
    "Whited",
    "Gray",
    "Red",
    "Green",
    "Blue",
    "Axl1",
    "Axl2",
    "Axl3",
    "Dxl1",
    "Dxl2",
    "Dxl3",
    "AxlAuto",
    "DxlAuto",
    "AxlDxl",
    "DxlAxl",
    "Lock",
    "Unlock",
    "Disused",
    "Erase",
    "Enter",
    "Start",
    "Stop",
    "Pause",
    "Resume",
    "AddRender",
    "SubRender",
    "MulRender",
    "Smoothing",
    "Play",
    "PushText",
    "NoLog",
    "NoIcon",
    "CompulsorySuspend",
    "EntrustSuspend",
    "Hideable",
    "SCREEN",
    "Video",
    "Auto",
    "Inherit",
    "Normal",
    "Medium",
    "Heavy",
    "Monochrome",
    "Vertical",
    "Horizon",
    "BGM",
    "SE",
    "Voice",
    "Local",
    "Global",
    "Xxx",
};

// "Speaker81" ... "Speaker110", built once at compile time.
constexpr std::array<std::array<char, 10>, BuiltInConstantCount - NamedBuiltInConstantCount> MakeSpeakerNames() {
    // Ten characters hold the seven of the prefix and up to three digits, with no room for a
    // terminator, so readers must supply the length themselves.
    std::array<std::array<char, 10>, BuiltInConstantCount - NamedBuiltInConstantCount> out{};
    for (int i = 0; i < BuiltInConstantCount - NamedBuiltInConstantCount; ++i) {
        int code = NamedBuiltInConstantCount + i;
        auto& s = out[static_cast<std::size_t>(i)];
        const char prefix[] = "Speaker";
        std::size_t n = 0;
        for (; n < 7; ++n) s[n] = prefix[n];
        // The hundreds digit is written only when needed: 81 gives "81", while 105 gives 1, then
        // 10 % 10 = 0, then 5.
        if (code >= 100) s[n++] = static_cast<char>('0' + code / 100);
        s[n++] = static_cast<char>('0' + code / 10 % 10);
        s[n++] = static_cast<char>('0' + code % 10);
    }
    return out;
}

// Lives for the whole program, so the views handed out by BuiltInConstantName stay valid.
constexpr auto SpeakerNames = MakeSpeakerNames();

} // namespace

std::string_view BuiltInConstantName(BuiltInConstant code) {
    int index = static_cast<int>(code);
    if (index < NamedBuiltInConstantCount) return Names[static_cast<std::size_t>(index)];
    if (index < BuiltInConstantCount) {
        const auto& s = SpeakerNames[static_cast<std::size_t>(index - NamedBuiltInConstantCount)];
        // The length follows the digit count: 9 characters up to code 99 and 10 from code 100. A
        // fixed 10 would append a zero character to the shorter names.
        return std::string_view(s.data(), index >= 100 ? 10 : 9);
    }
    throw ArgumentOutOfRangeException("code");
}

std::optional<BuiltInConstant> TryParseBuiltInConstant(std::string_view name) noexcept {
    // By the name in lower case: the compiler asks at almost every string argument. The first of equal names wins.
    constexpr std::size_t MaxLength = 64;
    // Owns the text that the map's keys view, so it must be built before the map and outlive it;
    // declaring it first ensures both, as statics are destroyed in reverse order.
    static const std::array<std::string, Names.size()> lowered = [] {
        std::array<std::string, Names.size()> out;
        for (std::size_t i = 0; i < Names.size(); ++i)
            for (char c : Names[i]) out[i].push_back(AsciiLower(c));
        return out;
    }();
    static const std::unordered_map<std::string_view, BuiltInConstant> map = [] {
        std::unordered_map<std::string_view, BuiltInConstant> m;
        for (std::size_t i = 0; i < lowered.size(); ++i) m.emplace(lowered[i], static_cast<BuiltInConstant>(i));
        return m;
    }();
    // Must precede the copy below, which writes into a buffer of this size. No match is lost,
    // because the longest name, CompulsorySuspend, has 17 characters.
    if (name.size() > MaxLength) return std::nullopt;
    char lower[MaxLength];
    for (std::size_t i = 0; i < name.size(); ++i) lower[i] = AsciiLower(name[i]);
    // The buffer has no terminator, so the view carries the length. "CENTER" and "center" both
    // become the key "center" and return code 1.
    if (auto it = map.find(std::string_view(lower, name.size())); it != map.end()) return it->second;
    return std::nullopt;
}

} // namespace kv::script

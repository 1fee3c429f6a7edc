// Feeds arbitrary bytes to both settings readers: each must return or throw one of the engine's exceptions,
// and an accepted icon pattern must format without touching a missing argument.
#include "engine/settings/Config.h"
#include "engine/settings/GameProfile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::istringstream in(text);
        kv::engine::Config::Read(in);
    } catch (const kv::Exception&) {
    }
    try {
        std::istringstream in(text);
        kv::engine::GameProfile profile = kv::engine::GameProfile::Read(in);
        const auto& icons = profile.IconPathPatterns;
        for (const auto* icon : {&icons.WaitLine, &icons.WaitPage, &icons.WaitAuto, &icons.BacklogVoice})
            (void)icon->FramePath(icon->FrameCount - 1);
    } catch (const kv::Exception&) {
    }
    return 0;
}

// The builders GameContext::Create calls for the services that other layers provide (audio, fonts, scripts,
// content, saving, rendering). A builder left empty means that service is not part of this build yet: its slot in the
// GameContext stays empty and nothing stands in for it.
#pragma once

#include "engine/settings/Config.h"
#include "engine/settings/GameProfile.h"
#include "platform/gpu/GraphicsDevice.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace kv {
class Clock;
class Logger;
}
namespace kv::media {
class AudioContext;
}
namespace kv::text {
class GlyphRasterizer;
class FontSettings;
}
namespace kv::script {
class KvScriptVM;
class SystemVariableAccess;
}
namespace kv::content {
class ContentManager;
}
namespace kv::graphics {
class RenderContext;
}

namespace kv::engine {

class Gamepad;
class GameProcess;
class GameSaveManager;
class ScriptMachine;
class GameWindow;

struct LoadedFonts {
    std::shared_ptr<text::GlyphRasterizer> Rasterizer;
    std::shared_ptr<text::FontSettings> Settings;
};

struct LoadedScripts {
    std::shared_ptr<script::KvScriptVM> VirtualMachine;
    std::shared_ptr<GameProcess> MainProcess;
    // The engine's view of the machine: runs processes, creates them, reaches the SYSTEM_* variables.
    std::shared_ptr<ScriptMachine> Machine;
    // The machine's SYSTEM_* variables, written by input and the main loop.
    script::SystemVariableAccess* SystemVariables = nullptr;
};

struct RenderContextParts {
    GameWindow& Window;
    const GameProfile& Profile;
    platform::GraphicsDevice& Device;
    platform::Swapchain& Swapchain;
    content::ContentManager* Content;
    text::GlyphRasterizer* Rasterizer;
    script::SystemVariableAccess* SystemVariables;
};

struct StartupServices {
    // Task A, on a pool thread: the audio device for the configured backend (XAudio2 when unset).
    std::function<std::shared_ptr<media::AudioContext>(AudioBackend, Logger&)> CreateAudioContext;
    // Task B, on a pool thread: the rasteriser with the given font files added, and the default font settings.
    std::function<LoadedFonts(const GameProfile&, const std::vector<std::filesystem::path>& fontFiles)> LoadFonts;
    // Task C, on a pool thread after the fonts: compiles the scripts when needed, builds the machine and main process.
    std::function<LoadedScripts(const GameProfile&, const LoadedFonts&, Logger&)> LoadStartupScript;
    // On the calling thread, with the device.
    std::function<std::shared_ptr<content::ContentManager>(platform::GraphicsDevice&, const GameProfile&)>
        CreateContentManager;
    std::function<std::shared_ptr<GameSaveManager>(const GameProfile&)> CreateSaveManager;
    std::function<std::shared_ptr<graphics::RenderContext>(const RenderContextParts&)> CreateRenderContext;

    // The folder whose "Fonts" subfolder adds game fonts; the working directory by default.
    std::filesystem::path GameFolder = ".";
    // The clock of the main loop's frames; the system clock when unset.
    const Clock* FrameClock = nullptr;
    // Seed of the built-ins' random generator; drawn from the system's entropy when unset.
    std::optional<std::uint32_t> RandomSeed;
    // The game controller the input reads; the first attached SDL controller when unset.
    std::function<std::unique_ptr<Gamepad>()> CreateGamepad;
};

} // namespace kv::engine

#include "engine/host/Program.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "engine/host/FontStartup.h"
#include "engine/host/ScriptBuildCache.h"
#include "engine/process/VmScriptMachine.h"
#include "engine/save/GameSaveManager.h"
#include "graphics/items/Cube.h"
#include "graphics/RenderContext.h"
#include "graphics/items/TextItemSaveHooks.h"
#include "graphics/items/PictureSaveHooks.h"
#include "media/AudioContext.h"
#include "media/NullAudioDevice.h"
#include "platform/fs/FileStream.h"

#include <cstdlib>
#include <iostream>
#include <ostream>
#include <sstream>

namespace kv::engine {

namespace {

// Settings files are small; a larger one, a FIFO or a device is refused rather than waited on or read without end.
constexpr std::size_t MaxSettingsFileBytes = std::size_t{16} << 20;

std::istringstream OpenForReading(const std::filesystem::path& path) {
    std::vector<std::byte> bytes;
    try {
        bytes = platform::ReadRegularFile(path, MaxSettingsFileBytes);
    } catch (const FileNotFoundException&) {
        std::error_code ec;
        auto full = std::filesystem::absolute(path, ec).lexically_normal();
        throw FileNotFoundException("Could not find file '" + (ec ? path : full).string() + "'.", path.string());
    }
    return std::istringstream(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), std::ios::binary);
}

} // namespace

StartupServices Program::DefaultServices(const std::filesystem::path& gameFolder, const Clock* scriptClock) {
    StartupServices services;
    // The audio output for the configured backend, with the default parameters and a pool of one source. Without
    // output, sounds still take their time as on a sound card: a looping track is not decoded flat out.
    services.CreateAudioContext = [](AudioBackend backend, Logger&) {
        std::unique_ptr<media::AudioDevice> device =
            backend == AudioBackend::Null ? std::make_unique<media::NullAudioDevice>(media::AudioParameters{}, true)
                                          : media::AudioContext::CreateDevice(backend, media::AudioParameters{});
        return std::make_shared<media::AudioContext>(std::move(device), 1);
    };
    services.LoadFonts = LoadGameFonts;
    services.LoadStartupScript = [gameFolder, scriptClock](const GameProfile& profile, const LoadedFonts& fonts,
                                                           Logger& logger) {
        ScriptMachineFactory machine = [scriptClock](const std::filesystem::path& modules,
                                                     const std::filesystem::path& globals) {
            return std::make_shared<VmScriptMachine>(modules, globals,
                                                     scriptClock ? *scriptClock : SystemClock::Instance());
        };
        return ScriptBuildCache::LoadStartupScript(profile, fonts, logger, machine, std::cerr, gameFolder);
    };
    services.CreateContentManager = [gameFolder](platform::GraphicsDevice& device, const GameProfile& profile) {
        // Images decode through our imaging layer; archive names use the default code page (no encoding is given).
        std::vector<content::MountDescription> mounts;
        for (const MountPoint& mount : profile.MountPoints.value_or(std::vector<MountPoint>{}))
            mounts.push_back({mount.Archive, mount.Mount, mount.FileNamesIni});
        const std::filesystem::path root = gameFolder / profile.ContentRoot;
        return std::make_shared<content::ContentManager>(
            root.lexically_normal().string(), std::make_unique<content::ImagingTextureLoader>(device), mounts);
    };
    services.CreateSaveManager = [](const GameProfile& profile) {
        auto manager = std::make_shared<GameSaveManager>(profile);
        graphics::RegisterTextItemSaveHooks(manager->Hooks());
        graphics::RegisterPictureSaveHooks(manager->Hooks());
        manager->Hooks().Register(EntityKind::Cube, graphics::Cube::SaveHooks());
        return manager;
    };
    services.CreateRenderContext = [](const RenderContextParts& parts) {
        auto render = std::make_shared<graphics::RenderContext>(&parts.Window, parts.Profile, parts.Device,
                                                                parts.Swapchain, parts.Content, parts.Rasterizer,
                                                                parts.SystemVariables);
        // A developer switch: every frame drawn and presented, the reference idle measurements compare against.
        if (const char* every = std::getenv("KV_DRAW_EVERY_FRAME"); every && std::string_view(every) == "1")
            render->SetSkipUnchangedFrames(false);
        return render;
    };
    return services;
}

std::unique_ptr<StartedGame> Program::StartUp(const std::filesystem::path& gameFolder, StartupServices services) {
    // Our text is UTF-8 throughout and the console receives it as bytes, so there is no output encoding to set.
    auto game = std::make_unique<StartedGame>();
    {
        std::istringstream in = OpenForReading(gameFolder / "config.json");
        game->Config = Config::Read(in);
    }
    {
        std::istringstream in = OpenForReading(gameFolder / "profiles.json");
        game->Profile = GameProfile::Read(in);
    }
    game->Window = std::make_unique<DesktopWindow>(game->Profile.ProductDisplayName, game->Profile.DesignWidth,
                                                   game->Profile.DesignHeight);
    services.GameFolder = gameFolder;
    game->Context = GameContext::Create(*game->Window, game->Config, game->Profile, std::move(services));
    return game;
}

void Program::ReportStartUpError(std::ostream& console, const std::exception& error) {
    console << error.what() << '\n';
    // "File not found" alone does not tell a game's author which file: the name follows on a line of its own.
    if (const auto* missing = dynamic_cast<const FileNotFoundException*>(&error); missing && !missing->FileName().empty())
        console << "   file: " << missing->FileName() << '\n';
    console.flush();
}

void Program::ReportError(std::ostream& console, const std::exception& error, const std::string& scriptStackTrace) {
    console << error.what() << '\n';
    // A script error carries the failing thread's call stack; a native trace is not recorded at the throw site.
    if (scriptStackTrace.empty()) console << "   at (no stack trace recorded)" << '\n';
    else console << scriptStackTrace << (scriptStackTrace.ends_with('\n') ? "" : "\n");
    console.flush();
}

int Program::Main(std::ostream& console) {
    std::unique_ptr<StartedGame> game;
    try {
        game = StartUp(".", DefaultServices("."));
    } catch (const std::exception& e) {
        ReportStartUpError(console, e);
        return 1;
    }
    int status = 0;
    try {
        game->Context->Run(false).get();
    } catch (const std::exception& e) {
        std::cout.flush(); // the script's console lines come first
        ReportError(console, e, game->Context->ScriptStackTrace());
        status = 1;
    }
    // The engine lives until the process ends; its threads may still run, so nothing is torn down here.
    (void)game.release();
    return status;
}

} // namespace kv::engine

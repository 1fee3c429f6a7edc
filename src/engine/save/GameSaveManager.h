// The save folder and every file in it: one folder per slot with the game's data, the textures its entities need
// and a thumbnail, and a "common" folder for the variables that outlive every save.
#pragma once

#include "engine/host/LoopServices.h"
#include "engine/save/SaveGraphics.h"
#include "engine/save/WorldSaveData.h"
#include "engine/settings/GameProfile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kv::platform {
class FileStream;
}
namespace kv::content {
class ContentManager;
}

namespace kv::engine {

class GameProcess;
class ScriptMachine;
class ScriptProcessHandle;
class ScriptThreadFactory;

// The parts of the running game that saving and loading reach.
class SaveHost {
public:
    virtual ~SaveHost() = default;
    virtual ScriptMachine& Machine() = 0;
    // The main game process; null when there is none.
    virtual std::shared_ptr<GameProcess> MainProcess() = 0;
    // The game, for the records of kinds that need its services; null in tests.
    virtual GameContext* Game() { return nullptr; }
    // Starts threads for restored VmThread entities of a process; none when the host has no factory.
    virtual ScriptThreadFactory* ThreadFactory(ScriptProcessHandle&) { return nullptr; }
    // Decodes the slot's saved textures when the manager was given no reader of its own.
    virtual SavedTextureReader* TextureReader() { return nullptr; }
};

// Saved textures decoded by the content manager's texture loader.
class ContentTextureReader final : public SavedTextureReader {
public:
    explicit ContentTextureReader(content::ContentManager& content) : content_(content) {}
    std::shared_ptr<content::Texture> Load(const std::filesystem::path& file) override;

private:
    content::ContentManager& content_;
};

// The services of other layers; each may be missing until its layer exists.
struct GameSaveServices {
    SaveGraphics* Graphics = nullptr;        // none: no thumbnail, and a save that needs textures fails
    SavedTextureReader* Textures = nullptr;  // none: the host's reader, else a slot's textures are not read back
};

class GameSaveManager final : public SavedGames {
public:
    static constexpr std::uint32_t ThumbnailWidth = 128;
    static constexpr std::uint32_t ThumbnailHeight = 72;
    // The slot that gets no thumbnail and no marker files.
    static constexpr std::uint32_t QuickSlot = 9999;

    // Computes and creates the save folder and its "common" folder under the user data folder (or under
    // `localAppData` when given). A profile without a product name is an argument-null error.
    explicit GameSaveManager(const GameProfile& profile, GameSaveServices services = {},
                             std::optional<std::filesystem::path> localAppData = std::nullopt);

    // local application data / "Harrowmoor" / product name / profile name; an absolute product name stands alone.
    static std::filesystem::path ComputeSaveFolder(const GameProfile& profile,
                                                   const std::filesystem::path& localAppData);
    // The slot in four digits ("D4"); larger slots simply take more.
    static std::string SlotName(std::uint32_t slot);

    std::filesystem::path SaveFolder() const override { return saveFolder_; }
    const std::filesystem::path& CommonFolder() const { return commonFolder_; }
    std::filesystem::path SlotFolder(std::uint32_t slot) const { return saveFolder_ / SlotName(slot); }

    // The save records of the kinds that other layers build.
    EntitySaveHooks& Hooks() { return hooks_; }
    void SetServices(GameSaveServices services) { services_ = services; }

    bool SaveExists(std::uint32_t slot) const;

    void Save(GameContext& context, std::uint32_t slot) override;
    // The restored main process; none for slot 0, which restores only the persistent variables.
    std::shared_ptr<GameProcess> Load(GameContext& context, std::uint32_t slot) override;
    void Save(SaveHost& host, std::uint32_t slot);
    // Everything is read and rebuilt before the running game is touched: a bad save fails with one error and the
    // game goes on as it was.
    std::shared_ptr<GameProcess> Load(SaveHost& host, std::uint32_t slot);

    // The '#' variables as [dump] in "common/val.kvf", and an empty "common/cqst.kvf".
    void SaveCommonData(SaveHost& host);
    // False when "common/val.kvf" does not exist; otherwise restores the '#' variables.
    bool LoadCommonData(SaveHost& host);

    // The texture's pixels as PNG, stretched to width x height when its own size differs.
    static void SaveAsPng(SaveGraphics& graphics, const content::Texture& texture, platform::FileStream& output,
                          std::uint32_t width, std::uint32_t height);

private:
    std::filesystem::path saveFolder_;
    std::filesystem::path commonFolder_;
    GameSaveServices services_;
    EntitySaveHooks hooks_;
};

} // namespace kv::engine

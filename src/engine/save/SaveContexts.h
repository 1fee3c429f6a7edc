// The state of one save and of one load, as the entity records see it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kv::content {
class Texture;
}
namespace kv::text {
class FontSettings;
}

namespace kv::engine {

class EntitySaveHooks;
class GameContext;
class ScriptProcessHandle;
class ScriptThreadFactory;
class World;

// The World being saved (entities ask it whether they are enabled) and the textures its records need, in the order
// they were collected: a record stores the index its texture got here.
class GameSavingContext {
public:
    GameSavingContext(const kv::engine::World& world, const EntitySaveHooks& hooks, GameContext* game = nullptr)
        : world_(world), hooks_(hooks), game_(game) {}

    const kv::engine::World& World() const { return world_; }
    const EntitySaveHooks& Hooks() const { return hooks_; }
    GameContext* Game() const { return game_; }

    // Appends a copy made for the save (through the render context) and gives its index.
    std::size_t AddTexture(std::shared_ptr<content::Texture> copy) {
        textures_.push_back(std::move(copy));
        return textures_.size() - 1;
    }
    const std::vector<std::shared_ptr<content::Texture>>& Textures() const { return textures_; }

private:
    const kv::engine::World& world_;
    const EntitySaveHooks& hooks_;
    GameContext* game_;
    std::vector<std::shared_ptr<content::Texture>> textures_;
};

// What the rebuilt entities need: the game, the restored script process and the textures read back from the slot.
struct GameLoadingContext {
    GameContext* Game = nullptr;
    const EntitySaveHooks* Hooks = nullptr;
    // Set once the script process has been restored.
    ScriptProcessHandle* Process = nullptr;
    // Starts threads for restored VmThread entities that restart; none builds no thread.
    ScriptThreadFactory* Threads = nullptr;
    // The restored process's font settings; text is laid out again with them.
    std::shared_ptr<text::FontSettings> FontSettings;
    std::vector<std::shared_ptr<content::Texture>> Textures;

    // The saved texture of an index a record names; none when the slot had no such file.
    std::shared_ptr<content::Texture> TextureAt(std::size_t index) const {
        return index < Textures.size() ? Textures[index] : nullptr;
    }
};

} // namespace kv::engine

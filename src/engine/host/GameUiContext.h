// The game as interface elements see it while they handle events: the active World, the renderer, the mouse.
#pragma once

#include "common/Errors.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "graphics/items/UiElement.h"

namespace kv::engine {

class GameUiContext final : public graphics::UiContext {
public:
    explicit GameUiContext(GameContext& game) : game_(game) {}

    World& ActiveWorld() override {
        const std::shared_ptr<GameProcess>& process = game_.ActiveProcess();
        if (!process) throw InvalidOperationException("No game process is running.");
        return process->World();
    }
    graphics::RenderContext* Render() override { return game_.Render(); }
    Vector2 MousePosition() const override { return {game_.Input().MouseX(), game_.Input().MouseY()}; }
    bool IsLeftButtonDown() const override { return game_.Input().Raw().IsMouseDown(MouseButton::Left); }
    void SetMousePosition(float x, float y) override { game_.Window().SetMousePosition(x, y); }

private:
    GameContext& game_;
};

} // namespace kv::engine

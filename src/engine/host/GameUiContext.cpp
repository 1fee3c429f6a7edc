// The frame's pass over the scroll bars (choices are asked by the script's select instead).
#include "engine/host/GameUiContext.h"

#include "engine/World.h"
#include "graphics/items/Scrollbar.h"

namespace kv::engine {

void GameContext::HandleScrollbars() {
    std::shared_ptr<GameProcess> process = ActiveProcess();
    if (!process) return;
    GameUiContext ui(*this);
    for (graphics::RenderItem* item : process->World().RenderItems().SortedActive()) {
        auto* bar = dynamic_cast<graphics::Scrollbar*>(item);
        if (!bar) continue;
        const bool wasHovered = bar->IsHovered();
        bar->HandleEvents(ui);
        const EntityId& id = bar->Entity::Id();
        if (bar->IsHovered() && !wasHovered)
            SetFocusedElement(id);
        else if (!bar->IsHovered() && wasHovered && FocusedElement() == id)
            SetFocusedElement(EntityId{});
    }
}

} // namespace kv::engine

// The built-ins of interface elements: choices and their focus, scroll bars, and the cube.
#include "engine/builtins/Builtins.h"

#include "engine/host/GameContext.h"
#include "engine/host/GameUiContext.h"
#include "engine/process/GameProcess.h"
#include "content/ContentManager.h"
#include "graphics/RenderContext.h"
#include "graphics/items/Choice.h"
#include "graphics/items/BacklogView.h"
#include "graphics/items/Cube.h"
#include "graphics/items/Scrollbar.h"
#include "graphics/items/UiElement.h"

namespace kv::engine {

namespace {

// Whether the mouse is on the element: a pressed choice still is.
bool UnderMouse(graphics::UiElement& element) {
    if (auto* choice = dynamic_cast<graphics::Choice*>(&element)) return choice->State != 0;
    return element.IsHovered();
}

} // namespace

void Builtins::CreateChoice(const script::EntityPath& path) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    // It becomes a choice when its first state child is added.
    World& world = ActiveWorld();
    world.Add(std::make_unique<BasicEntity>(target->Id, target->Parent), world.BasicEntities(), true);
}

bool Builtins::IsChoiceSelected(const script::EntityPath& path) {
    Entity* entity = GetEntity(path);
    graphics::UiElement* element = entity ? entity->GetUiElement() : nullptr;
    if (!element) return false;
    GameUiContext ui(context_);
    World& world = ActiveWorld();
    const EntityId id = element->Id();

    // The mouse: entering the element gives it the focus, leaving it gives the focus up.
    const bool wasUnder = UnderMouse(*element);
    bool chosen = element->HandleEvents(ui);
    const bool under = UnderMouse(*element);
    if (under && !wasUnder)
        context_.SetFocusedElement(id);
    else if (!under && wasUnder && context_.FocusedElement() == id)
        context_.SetFocusedElement(EntityId{});

    // Keys and controller: a move goes from the focused element along its link; with nothing focused, the first
    // element asked takes the focus.
    if (std::optional<int> move = context_.PendingFocusMove()) {
        const EntityId& focused = context_.FocusedElement();
        if (focused.IsDefault() || !world.Get(focused)) {
            context_.ConsumeFocusMove();
            context_.SetFocusedElement(id);
            element->Focus(ui);
        } else if (focused == id) {
            context_.ConsumeFocusMove();
            const EntityId& next = element->GetNextFocus(*move);
            Entity* target = next.IsDefault() ? nullptr : world.Get(next);
            if (graphics::UiElement* targetElement = target ? target->GetUiElement() : nullptr) {
                context_.SetFocusedElement(next);
                targetElement->Focus(ui);
            }
        }
    }

    // Activate on the focused element chooses it; a mouse click chooses only through the hit test above.
    const InputContext& input = context_.Input();
    if (!chosen && context_.FocusedElement() == id && input.WasActionPressed(InputAction::Activate) &&
        !ui.IsLeftButtonDown()) {
        if (auto* choice = dynamic_cast<graphics::Choice*>(element)) choice->Activate(ui);
        chosen = true;
    }
    return chosen;
}

void Builtins::SetNextFocus(const script::EntityPath& from, const script::EntityPath& to,
                            script::KvFocusDirection direction) {
    Entity* first = GetEntity(from);
    Entity* second = GetEntity(to);
    graphics::UiElement* element = first ? first->GetUiElement() : nullptr;
    if (!element || !second) return;
    element->SetNextFocus(static_cast<int>(direction), second->Id());
}

void Builtins::CreateCube(const script::EntityPath& path, std::int32_t priority, const std::array<std::string, 6>& faces) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    graphics::RenderContext* render = context_.Render();
    content::ContentManager* content = context_.Content();
    if (!target || !render || !content) return;
    std::vector<std::string> ordered = graphics::Cube::FacesInCubeOrder(faces);
    std::unique_ptr<platform::Texture> cubemap = graphics::Cube::CreateCubemap(*render, *content, ordered);
    World& world = ActiveWorld();
    world.Add(std::make_unique<graphics::Cube>(target->Id, target->Parent, priority, *render, std::move(cubemap),
                                               std::move(ordered)),
              world.RenderItems(), true);
}

void Builtins::CreateScrollbar(const script::EntityPath& path, std::int32_t priority, std::int32_t x1, std::int32_t y1,
                               std::int32_t x2, std::int32_t y2, std::int32_t value, script::KvScrollDirection direction,
                               const std::string& knob) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    content::ContentManager* content = context_.Content();
    if (!target || !content) return;
    // The content manager keeps the name inside the content folder; a missing knob creates nothing.
    content::TextureSize size;
    std::optional<content::AssetRef<content::Texture>> asset = content->RequestTexture(knob, size);
    if (!asset) return;
    graphics::SpriteTexture texture =
        graphics::SpriteTexture::FromAsset(std::move(*asset), size, std::nullopt, context_.Render());
    World& world = ActiveWorld();
    world.Add(std::make_unique<graphics::Scrollbar>(
                  target->Id, target->Parent, priority, direction, std::move(texture),
                  Vector2{static_cast<float>(x1), static_cast<float>(y1)},
                  Vector2{static_cast<float>(x2), static_cast<float>(y2)}, static_cast<float>(value) / 1000.0f),
              world.RenderItems(), true);
}

void Builtins::SetScrollbar(const script::EntityPath& scrollbar, const script::EntityPath& target) {
    auto* bar = dynamic_cast<graphics::Scrollbar*>(GetEntity(scrollbar));
    auto* view = dynamic_cast<graphics::BacklogView*>(GetEntity(target));
    if (bar && view) view->ScrollbarId = bar->Entity::Id();
}

float Builtins::ScrollbarValue(const script::EntityPath& path) {
    auto* bar = dynamic_cast<graphics::Scrollbar*>(GetEntity(path));
    return bar ? bar->GetValue() : 0.0f;
}

} // namespace kv::engine

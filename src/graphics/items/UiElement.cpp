/*
 * Keeps an element's focus neighbours and gives it focus by warping the mouse to the centre of its
 * item; no focused flag is stored here.
 */
#include "graphics/items/UiElement.h"

#include "common/Checked.h"
#include "common/ThrowHelper.h"
#include "graphics/RenderItem2D.h"

namespace kv::graphics {

const engine::EntityId& UiElement::GetNextFocus(int direction) {
    if (direction < 0 || direction > 3) ThrowHelper::Unreachable();
    return FocusData().Neighbours[static_cast<std::size_t>(direction)];
}

void UiElement::SetNextFocus(int direction, engine::EntityId id) {
    if (direction < 0 || direction > 3) return;
    FocusData().Neighbours[static_cast<std::size_t>(direction)] = std::move(id);
}

// An element that is not a RenderItem2D gets null from the cast, and Focus then leaves the mouse
// alone unless the class overrides this.
RenderItem2D* UiElement::FocusItem(UiContext&) { return dynamic_cast<RenderItem2D*>(this); }

void UiElement::Focus(UiContext& context) {
    RenderItem2D* item = FocusItem(context);
    if (!item) return;
    const SizeF size = item->GetSize(context.Render());
    const Vector3 p = item->ItemTransform.Position;
    // A script can put an item anywhere, NaN included: the warp saturates instead of overflowing.
    const auto x = SaturatingTruncate<std::int32_t>(p.X + size.Width / 2);
    // Truncation drops the fraction: position 100 with height 45 gives 122.5, so the mouse goes to
    // 122.
    const auto y = SaturatingTruncate<std::int32_t>(p.Y + size.Height / 2);
    context.SetMousePosition(static_cast<float>(x), static_cast<float>(y));
}

} // namespace kv::graphics

/*
 * Turns a dialogue box into its save record and back: the fixed width and height travel in the
 * record's optional size, which must be present before the restoring constructor dereferences it.
 */
#include "graphics/items/DialogueBox.h"

#include "common/Errors.h"
#include "engine/save/SaveContexts.h"

namespace kv::graphics {

std::unique_ptr<DialogueBox> DialogueBox::FromSaveData(const ConstraintBoxSaveData& data, engine::Entity* parent) {
    if (!data.Size) throw InvalidOperationException();
    return std::unique_ptr<DialogueBox>(new DialogueBox(data.Item.Entity.Id, parent, data));
}

ConstraintBoxSaveData DialogueBox::ToSaveData(const engine::GameSavingContext& context) const {
    ConstraintBoxSaveData d = BoxSaveData(context.World());
    d.Size = std::pair{width_, height_};
    return d;
}

} // namespace kv::graphics

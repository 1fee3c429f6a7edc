// The save hooks of the text items and the dialogue box: their records in the World's tables and their rebuild.
#pragma once

namespace kv::engine {
class EntitySaveHooks;
}

namespace kv::graphics {

// Registers the dialogue box, dialogue page and text block kinds (the backlog view is not saved).
void RegisterTextItemSaveHooks(engine::EntitySaveHooks& hooks);

} // namespace kv::graphics

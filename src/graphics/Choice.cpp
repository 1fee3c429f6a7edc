#include "graphics/Choice.h"

namespace kv::graphics {

Choice::Choice(const engine::EntityId& owner)
    : owner_(owner), ownerPath_(script::EntityPath::Parse(owner.Path())),
      usualPath_(script::EntityPath::Parse(owner.Path() + "/MouseUsual")),
      overPath_(script::EntityPath::Parse(owner.Path() + "/MouseOver")),
      leavePath_(script::EntityPath::Parse(owner.Path() + "/MouseLeave")),
      overQuery_(script::EntityQuery::Parse(owner.Path() + "/MouseOver/*")),
      clickQuery_(script::EntityQuery::Parse(owner.Path() + "/MouseClick/*")) {}

} // namespace kv::graphics

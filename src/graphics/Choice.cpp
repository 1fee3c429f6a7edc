#include "graphics/Choice.h"

namespace kv::graphics {

Choice::Choice(std::string ownerPath, std::uint32_t context)
    : ownerPath_(std::move(ownerPath)), usualPath_(ownerPath_ + "/MouseUsual"), overPath_(ownerPath_ + "/MouseOver"),
      leavePath_(ownerPath_ + "/MouseLeave"), overQuery_(ownerPath_ + "/MouseOver/*"),
      clickQuery_(ownerPath_ + "/MouseClick/*"), context_(context) {}

} // namespace kv::graphics

/*
 * Prints index and position but not Flags; doubled braces come out single.
 */
#include "text/PositionedGlyph.h"

#include <fmt/format.h>

namespace kv::text {

std::string PositionedGlyph::ToString() const {
    return fmt::format("{{Glyph #{}, <{}, {}>}}", Index, Position.X, Position.Y);
}

} // namespace kv::text

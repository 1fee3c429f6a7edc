/*
 * Formats vertical metrics as text, with the line gap worked out from the other three values when
 * asked.
 */
#include "text/FontMetrics.h"

#include "common/FloatText.h"

namespace kv::text {

std::string VerticalMetrics::ToString() const {
    return "VerticalMetrics { Ascender = " + FloatText(Ascender) + ", Descender = " + FloatText(Descender) +
           ", LineHeight = " + FloatText(LineHeight) + ", LineGap = " + FloatText(LineGap()) + " }";
}

} // namespace kv::text

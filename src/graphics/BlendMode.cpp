/*
 * Maps a blend mode to fixed blend factors, listed for colour first and then for alpha.
 */
#include "graphics/BlendMode.h"

#include "common/Errors.h"

namespace kv::graphics {

platform::BlendAttachmentDescription QuadBlendState(BlendMode mode) {
    using platform::BlendFactor;
    using platform::BlendFunction;
    switch (mode) {
    case BlendMode::Alpha:
        // Colour is source + destination * (1 - alpha): 0.3 at alpha 0.5 over 0.8 gives 0.7.
        return {true, BlendFactor::One, BlendFactor::InverseSourceAlpha, BlendFunction::Add, BlendFactor::SourceAlpha,
                BlendFactor::DestinationAlpha, BlendFunction::Add};
    case BlendMode::Additive:
        return {true, BlendFactor::One, BlendFactor::One, BlendFunction::Add, BlendFactor::SourceAlpha,
                BlendFactor::DestinationAlpha, BlendFunction::Add};
    case BlendMode::Subtractive:
        // Reverse subtraction takes the source from the destination: 0.3 over 0.8 leaves 0.5.
        return {true, BlendFactor::One, BlendFactor::One, BlendFunction::ReverseSubtract, BlendFactor::One,
                BlendFactor::One, BlendFunction::Subtract};
    case BlendMode::Multiplicative:
        // An opaque 0.5 over 0.8 gives 0.4; a fully transparent source leaves the colour beneath
        // unchanged.
        return {true, BlendFactor::DestinationColor, BlendFactor::InverseSourceAlpha, BlendFunction::Add,
                BlendFactor::SourceAlpha, BlendFactor::DestinationAlpha, BlendFunction::Add};
    }
    throw ArgumentOutOfRangeException("blendMode");
}

} // namespace kv::graphics

// What the animation built-ins ask of a render item: start a fade, rotation, move, zoom or Bézier move, each over a
// duration with an easing. The item applies the request to itself (and passes it on to its children as it sees fit).
#pragma once

#include "common/Vector.h"
#include "content/AssetRef.h"
#include "content/Texture.h"
#include "script/primitives/CompositeBezier.h"
#include "script/primitives/KvCoordinate.h"
#include "script/primitives/KvDimension.h"
#include "script/primitives/KvEnumerations.h"
#include "script/vm/TimeSpan.h"

#include <cstdint>

namespace kv::graphics {

class RenderContext;

class ItemAnimations {
public:
    virtual ~ItemAnimations() = default;
    // Opacity 0..1 (the colour's alpha).
    virtual void Fade(float opacity, script::TimeSpan duration, script::KvEaseFunction easing) = 0;
    virtual void Rotate(script::KvDeltaNumber x, script::KvDeltaNumber y, script::KvDeltaNumber z,
                        script::TimeSpan duration, script::KvEaseFunction easing) = 0;
    // The render context resolves the coordinates (design size); it may be null before rendering exists.
    virtual void Move(RenderContext* render, script::KvCoordinate x, script::KvCoordinate y, script::TimeSpan duration,
                      script::KvEaseFunction easing) = 0;
    virtual void Zoom(Vector3 scale, script::TimeSpan duration, script::KvEaseFunction easing) = 0;
    // Control points resolve as a move to them would, so `render` gives the design size.
    virtual void BezierMove(RenderContext* render, const script::CompositeBezier& curve, script::TimeSpan duration,
                            script::KvEaseFunction easing) = 0;
};

// A sprite's masked transition: the three numbers of the request and the requested mask texture.
class ItemTransition {
public:
    virtual ~ItemTransition() = default;
    virtual void StartTransition(script::TimeSpan duration, std::int32_t a, std::int32_t b, std::int32_t c,
                                 script::KvEaseFunction easing, content::AssetRef<content::Texture> mask) = 0;
};

} // namespace kv::graphics

// The icons the render context owns: only the wait-line marker is loaded.
#pragma once

#include "graphics/Icon.h"

#include <memory>

namespace kv::graphics {

struct AnimatedIcons {
    std::unique_ptr<Icon> WaitLine;

    void Dispose() {
        if (WaitLine) WaitLine->Dispose();
    }
};

} // namespace kv::graphics

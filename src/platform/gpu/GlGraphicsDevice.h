// OpenGL 3.3 core and OpenGL ES 3.0 devices over an SDL window's GL context, loaded through libepoxy.
#pragma once

#include "platform/gpu/GraphicsDevice.h"

#include <memory>

namespace kv::platform {

// Creates a GL context of the backend's flavour on the description's window and makes it current on the calling
// thread, which must be the thread that pumps the window and renders. `backend` is OpenGL or OpenGLES.
std::unique_ptr<GraphicsDevice> CreateGlGraphicsDevice(const GraphicsDeviceOptions& options,
                                                       const SwapchainDescription& description,
                                                       GraphicsBackend backend);

} // namespace kv::platform

// The text renderer's frame as the render context drives it: begun with the frame, glyphs resolved once before
// drawing, uploads recorded at the end. TextRenderContext is the real one; tests may stand in their own.
#pragma once

#include "platform/gpu/CommandList.h"

#include <memory>

namespace kv::graphics {

class TextFrame {
public:
    virtual ~TextFrame() = default;
    virtual void BeginFrame() = 0;
    // Waits for the frame's glyph rasterisation and stores the new bitmaps in the texture cache.
    virtual void ResolveGlyphs() = 0;
    virtual void EndFrame(platform::CommandList& commands) = 0;
};

struct RenderParts {
    std::unique_ptr<TextFrame> Text;
};

} // namespace kv::graphics

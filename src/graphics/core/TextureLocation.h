// Where one bitmap of the texture cache lies, as the text shaders read it: two texels of the location cache.
#pragma once

namespace kv::graphics {

struct TextureLocation {
    float Layer = 0;
    float X = 0, Y = 0;          // pixel origin of the bitmap in the layer
    float Width = 0, Height = 0; // pixels
    float Extra[3] = {0, 0, 0};  // given with the bitmap: its offset (x, y), then a value no shader reads
};
static_assert(sizeof(TextureLocation) == 32);

} // namespace kv::graphics

#version 450
// The four stroke coverages of an outline (radius 1 in R, radius 2 in G, B and A) blended into one soft edge.

layout(set = 0, binding = 4) uniform texture2DArray CacheTexture;
layout(set = 0, binding = 5) uniform sampler Sampler;

layout(location = 0) in vec3 fs_TexCoord;
layout(location = 1) in vec4 fs_Color;

layout(location = 0) out vec4 out_Color;

void main() {
    vec4 strokes = texture(sampler2DArray(CacheTexture, Sampler), fs_TexCoord);
    float a = strokes.r;
    a = mix(a, strokes.g, 0.6);
    a = mix(a, strokes.b, 0.3);
    a = mix(a, strokes.a, 0.15);
    out_Color = fs_Color * a;
}

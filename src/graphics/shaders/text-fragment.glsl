#version 450
// Glyph coverage from the single-channel atlas.

layout(set = 0, binding = 4) uniform texture2DArray CacheTexture;
layout(set = 0, binding = 5) uniform sampler Sampler;

layout(location = 0) in vec3 fs_TexCoord;
layout(location = 1) in vec4 fs_Color;

layout(location = 0) out vec4 out_Color;

void main() {
    float coverage = texture(sampler2DArray(CacheTexture, Sampler), fs_TexCoord).r;
    out_Color = vec4(fs_Color.rgb, coverage * fs_Color.a);
}

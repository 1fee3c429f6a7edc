#version 450
// A mask-driven wipe: texels whose mask value lies below the fade amount appear first, over a soft edge of 0.1.

layout(set = 1, binding = 0) uniform texture2D Input;
layout(set = 1, binding = 1) uniform texture2D Mask;
layout(set = 1, binding = 2) uniform sampler Sampler;
layout(set = 1, binding = 3, std140) uniform FadeAmount { float u_FadeAmount; };

layout(location = 0) in vec2 fs_TexCoord;
layout(location = 1) in vec4 fs_Color;

layout(location = 0) out vec4 out_Color;

void main() {
    float m = texture(sampler2D(Mask, Sampler), fs_TexCoord).r * 0.9 + 0.05;
    float a = clamp((u_FadeAmount - m) / 0.1 + 0.5, 0.0, 1.0);
    out_Color = texture(sampler2D(Input, Sampler), fs_TexCoord) * fs_Color * a;
}

#version 450
// The 3 x 3 texel average, slightly darkened.

layout(set = 0, binding = 0) uniform texture2D Input;
layout(set = 0, binding = 1) uniform sampler Sampler;

layout(location = 0) in vec2 fs_TexCoord;

layout(location = 0) out vec4 out_Color;

void main() {
    vec2 texel = 1.0 / vec2(textureSize(sampler2D(Input, Sampler), 0));
    vec4 sum = vec4(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(sampler2D(Input, Sampler), fs_TexCoord + vec2(float(x), float(y)) * texel);
    out_Color = sum / 9.0 * 0.99;
}

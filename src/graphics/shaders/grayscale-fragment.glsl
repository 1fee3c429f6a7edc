#version 450
// Integer luma from three weight tables: Weight(i, top) rises from 0 to `top` over the 256 channel values.

layout(set = 0, binding = 0) uniform texture2D Input;
layout(set = 0, binding = 1) uniform sampler Sampler;

layout(location = 0) in vec2 fs_TexCoord;

layout(location = 0) out vec4 out_Color;

int Weight(int value, int top) {
    return (value * top + 127) / 255;
}

void main() {
    vec4 color = texture(sampler2D(Input, Sampler), fs_TexCoord);
    ivec3 q = clamp(ivec3(color.rgb * 255.0 + 0.5), ivec3(0), ivec3(255));
    int g = (Weight(q.r, 27) + Weight(q.g, 150) + Weight(q.b, 76)) % 255;
    float v = float(g) / 255.0;
    out_Color = vec4(v, v, v, color.a);
}

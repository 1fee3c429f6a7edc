#version 450
// Limited-range BT.601 YCbCr to RGB. With EnableAlpha the frame carries the picture in its upper half and the alpha
// in its lower half.

layout(set = 1, binding = 0) uniform texture2D Luma;
layout(set = 1, binding = 1) uniform texture2DArray Chroma;
layout(set = 1, binding = 2) uniform sampler Sampler;
layout(set = 1, binding = 3, std140) uniform EnableAlpha { uint u_EnableAlpha; };

layout(location = 0) in vec2 fs_TexCoord;
layout(location = 1) in vec4 fs_Color;

layout(location = 0) out vec4 out_Color;

vec4 SampleRgb(vec2 uv) {
    float y = texture(sampler2D(Luma, Sampler), uv).r;
    float cb = texture(sampler2DArray(Chroma, Sampler), vec3(uv, 0.0)).r;
    float cr = texture(sampler2DArray(Chroma, Sampler), vec3(uv, 1.0)).r;
    return vec4(1.16438 * y + 1.59603 * cr - 0.87079,
                1.16438 * y - 0.39176 * cb - 0.81297 * cr + 0.52959,
                1.16438 * y + 2.01723 * cb - 1.08139,
                1.0);
}

void main() {
    vec4 color;
    if (u_EnableAlpha == 0u) {
        color = SampleRgb(fs_TexCoord);
    } else {
        vec2 uv = vec2(fs_TexCoord.x, fs_TexCoord.y / 2.0);
        color = SampleRgb(uv);
        float a = SampleRgb(vec2(uv.x, uv.y + 0.5)).r;
        color.a = a >= 0.9 ? 1.0 : a;
    }
    out_Color = color * fs_Color.a;
}

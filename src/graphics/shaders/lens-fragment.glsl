#version 450
// Barrel distortion through a lens texture: G and R give the offset (negated per axis when A or B is 1), A and B
// weigh the four source texels around the displaced point.

layout(set = 1, binding = 0) uniform texture2D Texture;
layout(set = 1, binding = 1) uniform texture2D LensTexture;
layout(set = 1, binding = 2) uniform sampler Sampler;

layout(location = 0) in vec2 fs_TexCoord;
layout(location = 1) in vec4 fs_Color;

layout(location = 0) out vec4 out_Color;

void main() {
    vec4 lens = texture(sampler2D(LensTexture, Sampler), fs_TexCoord);
    vec2 offset = vec2(lens.g, lens.r);
    if (lens.a == 1.0) offset.x = -offset.x;
    if (lens.b == 1.0) offset.y = -offset.y;
    vec2 size = vec2(textureSize(sampler2D(Texture, Sampler), 0));
    vec2 texel = 1.0 / size;
    vec2 uv = gl_FragCoord.xy / size + offset * 128.0 / size;
    vec4 s00 = texture(sampler2D(Texture, Sampler), uv);
    vec4 s10 = texture(sampler2D(Texture, Sampler), uv + vec2(texel.x, 0.0));
    vec4 s01 = texture(sampler2D(Texture, Sampler), uv + vec2(0.0, texel.y));
    vec4 s11 = texture(sampler2D(Texture, Sampler), uv + texel);
    vec4 color = mix(mix(s00, s10, lens.a), mix(s01, s11, lens.a), lens.b);
    out_Color = vec4(color.rgb, 1.0);
}

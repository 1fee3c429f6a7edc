#version 450
// Premultiplied output: the texture times the vertex colour, faded by the alpha mask placed at AlphaMaskPos.
// Built with UNMASKED, the same without the mask, for quads that have none (one texture read a pixel fewer).

layout(set = 1, binding = 0) uniform texture2D Texture;
#ifndef UNMASKED
layout(set = 1, binding = 1) uniform texture2D AlphaMask;
#endif
layout(set = 1, binding = 2) uniform sampler Sampler;
#ifndef UNMASKED
layout(set = 1, binding = 3, std140) uniform AlphaMaskPos { vec2 u_AlphaMaskPos; };
#endif

layout(location = 0) in vec2 fs_TexCoord;
layout(location = 1) in vec4 fs_Color;

layout(location = 0) out vec4 out_Color;

void main() {
    vec4 t = texture(sampler2D(Texture, Sampler), fs_TexCoord);
#ifdef UNMASKED
    float a = t.a * fs_Color.a;
#else
    vec2 maskSize = vec2(textureSize(sampler2D(AlphaMask, Sampler), 0));
    float mask = texture(sampler2D(AlphaMask, Sampler), (gl_FragCoord.xy - u_AlphaMaskPos) / maskSize).r;
    float a = t.a * fs_Color.a * mask;
#endif
    out_Color = vec4(t.rgb * fs_Color.rgb * a, a);
}

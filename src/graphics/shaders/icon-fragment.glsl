#version 450

layout(set = 1, binding = 0) uniform texture2DArray Texture;
layout(set = 1, binding = 1) uniform sampler Sampler;

layout(location = 0) in vec3 fs_TexCoord;

layout(location = 0) out vec4 out_Color;

void main() {
    out_Color = texture(sampler2DArray(Texture, Sampler), fs_TexCoord);
}

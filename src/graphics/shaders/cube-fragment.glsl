#version 450

layout(set = 1, binding = 0) uniform textureCube Texture;
layout(set = 1, binding = 1) uniform sampler Sampler;

layout(location = 0) in vec3 fs_Direction;
layout(location = 1) in float fs_Opacity;

layout(location = 0) out vec4 out_Color;

void main() {
    out_Color = texture(samplerCube(Texture, Sampler), fs_Direction) * fs_Opacity;
}

#version 450
// Six columns, each sampling the cube map towards one face: +X, -X, +Y, -Y, +Z, -Z from left to right.
layout(set = 1, binding = 0) uniform textureCube Texture;
layout(set = 1, binding = 1) uniform sampler Sampler;
layout(location = 0) in vec2 fs_TexCoord;
layout(location = 1) in vec4 fs_Color;
layout(location = 0) out vec4 fragColor;
void main() {
    int f = int(fs_TexCoord.x * 6.0);
    vec3 d = f == 0 ? vec3(1.0, 0.0, 0.0) : f == 1 ? vec3(-1.0, 0.0, 0.0) : f == 2 ? vec3(0.0, 1.0, 0.0)
           : f == 3 ? vec3(0.0, -1.0, 0.0) : f == 4 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 0.0, -1.0);
    fragColor = texture(samplerCube(Texture, Sampler), d) * fs_Color;
}

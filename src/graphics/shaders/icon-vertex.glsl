#version 450
// Quads whose texture coordinates name a layer of an array texture.

layout(set = 0, binding = 0, std140, row_major) uniform ViewProjection { mat4 u_ViewProjection; };

layout(location = 0) in vec2 vs_Position;
layout(location = 1) in vec3 vs_TexCoord;
layout(location = 2) in vec3 vs_Padding;

layout(location = 0) out vec3 fs_TexCoord;

void main() {
    gl_Position = vec4(vs_Position, 0.0, 1.0) * u_ViewProjection;
    fs_TexCoord = vs_TexCoord;
}

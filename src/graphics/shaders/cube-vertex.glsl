#version 450
// The textured cube: object space through World, then the perspective view-projection.

layout(set = 0, binding = 0, std140, row_major) uniform ViewProjection { mat4 u_ViewProjection; };
layout(set = 1, binding = 2, std140, row_major) uniform World { mat4 u_World; };

layout(location = 0) in vec3 vs_Position;
layout(location = 1) in float vs_Opacity;

layout(location = 0) out vec3 fs_Direction;
layout(location = 1) out float fs_Opacity;

void main() {
    gl_Position = vec4(vs_Position, 1.0) * (u_World * u_ViewProjection);
    fs_Direction = vec3(-vs_Position.x, vs_Position.y, vs_Position.z);
    fs_Opacity = vs_Opacity;
}

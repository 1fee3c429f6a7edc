#version 450
layout(set = 0, binding = 0, std140) uniform ViewProjection { mat4 Matrix; };
layout(location = 0) in vec2 vs_Position;
layout(location = 1) in vec2 vs_TexCoord;
layout(location = 2) in vec4 vs_Color;
layout(location = 0) out vec2 fs_TexCoord;
layout(location = 1) out vec4 fs_Color;
void main() {
    gl_Position = Matrix * vec4(vs_Position, 0.0, 1.0);
    fs_TexCoord = vs_TexCoord;
    fs_Color = vs_Color;
}

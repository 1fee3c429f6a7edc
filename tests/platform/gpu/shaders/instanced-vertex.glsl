#version 450
layout(set = 0, binding = 0, std140) uniform ViewProjection { mat4 Matrix; };
layout(location = 0) in vec2 vs_Offset;
layout(location = 1) in int vs_Layer;
layout(location = 0) flat out int fs_Layer;
void main() {
    const vec2 corners[4] = vec2[4](vec2(0.0, 0.0), vec2(8.0, 0.0), vec2(0.0, 8.0), vec2(8.0, 8.0));
    const int table[6] = int[6](0, 1, 2, 2, 1, 3);
    gl_Position = Matrix * vec4(vs_Offset + corners[table[gl_VertexIndex]], 0.0, 1.0);
    fs_Layer = vs_Layer;
}

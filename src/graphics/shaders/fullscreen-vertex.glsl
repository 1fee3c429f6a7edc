#version 450
// One triangle that covers the whole target, from the vertex index alone.

layout(location = 0) out vec2 fs_TexCoord;

const vec2 Positions[3] = vec2[3](vec2(-1.0, -1.0), vec2(-1.0, 3.0), vec2(3.0, -1.0));
const vec2 TexCoords[3] = vec2[3](vec2(0.0, 1.0), vec2(0.0, -1.0), vec2(2.0, 1.0));

void main() {
    gl_Position = vec4(Positions[gl_VertexIndex], 0.0, 1.0);
    fs_TexCoord = TexCoords[gl_VertexIndex];
}

#version 450
layout(set = 0, binding = 1) uniform texture2DArray Layers;
layout(set = 0, binding = 2) uniform texture2D Colors;
layout(set = 0, binding = 3) uniform sampler Sampler;
layout(location = 0) flat in int fs_Layer;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 color = texelFetch(sampler2D(Colors, Sampler), ivec2(fs_Layer, 0), 0);
    fragColor = color * texture(sampler2DArray(Layers, Sampler), vec3(0.5, 0.5, float(fs_Layer))).r;
}

#version 450
// One glyph quad per instance, built from ids alone: the run's colours and transform and the bitmap's place in the
// glyph atlas are records in float textures. Compiled once as is (text) and once with OUTLINE defined.

layout(set = 0, binding = 0, std140, row_major) uniform ViewProjection { mat4 u_ViewProjection; };
layout(set = 0, binding = 1) uniform texture2D GlyphRuns;
layout(set = 0, binding = 2) uniform texture2D Transforms;
layout(set = 0, binding = 3) uniform texture2D GlyphRects;
layout(set = 0, binding = 4) uniform texture2DArray CacheTexture;
layout(set = 0, binding = 5) uniform sampler Sampler;

layout(location = 0) in vec2 vs_Offset;
layout(location = 1) in int vs_GlyphRunID;
layout(location = 2) in int vs_GlyphID;
layout(location = 3) in int vs_OutlineID;
layout(location = 4) in float vs_Opacity;

layout(location = 0) out vec3 fs_TexCoord;
layout(location = 1) out vec4 fs_Color;

const int Corners[6] = int[6](0, 1, 2, 2, 1, 3);

// Texel `i` of record `id` in a cache of `width` texels per row holding `k` texels per record.
ivec2 RecordTexel(int id, int k, int i, int width) {
    int t = id * k + i;
    return ivec2(t % width, t / width);
}

void main() {
    int runWidth = textureSize(sampler2D(GlyphRuns, Sampler), 0).x;
    int transformWidth = textureSize(sampler2D(Transforms, Sampler), 0).x;
    int rectWidth = textureSize(sampler2D(GlyphRects, Sampler), 0).x;

#ifdef OUTLINE
    int rectId = vs_OutlineID;
    vec4 color = texelFetch(sampler2D(GlyphRuns, Sampler), RecordTexel(vs_GlyphRunID, 2, 1, runWidth), 0);
#else
    int rectId = vs_GlyphID;
    vec4 color = texelFetch(sampler2D(GlyphRuns, Sampler), RecordTexel(vs_GlyphRunID, 2, 0, runWidth), 0);
#endif
    vec4 rect0 = texelFetch(sampler2D(GlyphRects, Sampler), RecordTexel(rectId, 2, 0, rectWidth), 0);
    vec4 rect1 = texelFetch(sampler2D(GlyphRects, Sampler), RecordTexel(rectId, 2, 1, rectWidth), 0);
    vec4 row0 = texelFetch(sampler2D(Transforms, Sampler), RecordTexel(vs_GlyphRunID, 4, 0, transformWidth), 0);
    vec4 row1 = texelFetch(sampler2D(Transforms, Sampler), RecordTexel(vs_GlyphRunID, 4, 1, transformWidth), 0);
    vec4 row3 = texelFetch(sampler2D(Transforms, Sampler), RecordTexel(vs_GlyphRunID, 4, 3, transformWidth), 0);

    vec2 size = vec2(rect0.w, rect1.x);
#ifdef OUTLINE
    vec2 offset = vs_Offset + rect1.yz;
#else
    vec2 offset = vs_Offset;
#endif
    int corner = Corners[gl_VertexIndex % 6];
    vec2 delta = vec2(float(corner & 1), float(corner >> 1)) * size;
    vec2 position = offset + delta;

    // (x, y, 0, 1) times the run's transform (rows row0..row3), then the view-projection.
    vec4 world = position.x * row0 + position.y * row1 + row3;
    gl_Position = world * u_ViewProjection;
    fs_TexCoord = vec3((rect0.yz + delta) / 512.0, rect0.x);
    fs_Color = color * vs_Opacity;
}

// The vertex and instance records the shader sets read, with the vertex layouts that name their inputs.
#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cstdint>

namespace kv::graphics {

struct QuadVertex {
    float X = 0, Y = 0;         // "vs_Position"
    float U = 0, V = 0;         // "vs_TexCoord"
    float R = 0, G = 0, B = 0, A = 0; // "vs_Color"

    static platform::VertexLayoutDescription Layout() {
        using platform::VertexElementFormat;
        return {32,
                {{"vs_Position", VertexElementFormat::Float2},
                 {"vs_TexCoord", VertexElementFormat::Float2},
                 {"vs_Color", VertexElementFormat::Float4}},
                0};
    }
};
static_assert(sizeof(QuadVertex) == 32);

struct QuadVertexUV3 {
    float X = 0, Y = 0;          // "vs_Position"
    float U = 0, V = 0, Layer = 0; // "vs_TexCoord": u, v and the array layer
    float Padding[3] = {0, 0, 0}; // "vs_Padding"

    static platform::VertexLayoutDescription Layout() {
        using platform::VertexElementFormat;
        return {32,
                {{"vs_Position", VertexElementFormat::Float2},
                 {"vs_TexCoord", VertexElementFormat::Float3},
                 {"vs_Padding", VertexElementFormat::Float3}},
                0};
    }
};
static_assert(sizeof(QuadVertexUV3) == 32);

struct CubeVertex {
    float X = 0, Y = 0, Z = 0; // "vs_Position"
    float Opacity = 0;         // "vs_Opacity"

    static platform::VertexLayoutDescription Layout() {
        using platform::VertexElementFormat;
        return {16, {{"vs_Position", VertexElementFormat::Float3}, {"vs_Opacity", VertexElementFormat::Float1}}, 0};
    }
};
static_assert(sizeof(CubeVertex) == 16);

// One glyph of a text draw: an instance of the six-vertex glyph quad.
struct GpuGlyph {
    float OffsetX = 0, OffsetY = 0; // "vs_Offset": the glyph's position in layout space
    std::int32_t GlyphRunId = 0;    // "vs_GlyphRunID": slot of the run's colour and transform records
    std::int32_t GlyphId = 0;       // "vs_GlyphID": location id of the glyph bitmap
    std::int32_t OutlineId = 0;     // "vs_OutlineID": location id of the outline bitmap
    float Opacity = 0;              // "vs_Opacity"

    static platform::VertexLayoutDescription Layout() {
        using platform::VertexElementFormat;
        return {24,
                {{"vs_Offset", VertexElementFormat::Float2},
                 {"vs_GlyphRunID", VertexElementFormat::Int1},
                 {"vs_GlyphID", VertexElementFormat::Int1},
                 {"vs_OutlineID", VertexElementFormat::Int1},
                 {"vs_Opacity", VertexElementFormat::Float1}},
                1};
    }
};
static_assert(sizeof(GpuGlyph) == 24);

} // namespace kv::graphics

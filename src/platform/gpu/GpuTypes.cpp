/*
 * Turns format values into names and byte sizes, and completes vertex layouts whose stride or
 * offsets were left out. The size functions throw on a value outside their enum, while the name
 * lookup answers Unknown instead. Resolving a layout relies on the vertex element sizes, so an
 * unknown element format makes it throw too.
 */
#include "platform/gpu/GpuTypes.h"

#include "common/Errors.h"
#include "common/ThrowHelper.h"

namespace kv::platform {

std::string_view ToString(PixelFormat format) {
    switch (format) {
    case PixelFormat::R8G8B8A8UNorm: return "R8_G8_B8_A8_UNorm";
    case PixelFormat::B8G8R8A8UNorm: return "B8_G8_R8_A8_UNorm";
    case PixelFormat::R8UNorm: return "R8_UNorm";
    case PixelFormat::R32G32B32A32Float: return "R32_G32_B32_A32_Float";
    }
    return "Unknown";
}

std::uint32_t BytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::R8G8B8A8UNorm:
    case PixelFormat::B8G8R8A8UNorm: return 4;
    case PixelFormat::R8UNorm: return 1;
    case PixelFormat::R32G32B32A32Float: return 16;
    }
    throw ArgumentOutOfRangeException("format");
}

std::uint32_t SizeInBytes(VertexElementFormat format) {
    switch (format) {
    case VertexElementFormat::Float1: return 4;
    case VertexElementFormat::Float2: return 8;
    case VertexElementFormat::Float3: return 12;
    case VertexElementFormat::Float4: return 16;
    case VertexElementFormat::Int1: return 4;
    }
    throw ArgumentOutOfRangeException("format");
}

VertexLayoutDescription VertexLayoutDescription::Resolved() const {
    VertexLayoutDescription result = *this;
    std::uint32_t next = 0;
    for (VertexElementDescription& element : result.Elements) {
        // Elements without an offset follow the previous one: Float3 then Float2 land at 0 and 12.
        // An explicit offset also moves the position for the elements after it.
        if (!element.Offset) element.Offset = next;
        next = *element.Offset + SizeInBytes(element.Format);
        // Tests the caller's Stride, since result.Stride is already nonzero after the first
        // element. The furthest end wins: Float3 at 0 and Float2 at 16 give 24.
        if (Stride == 0) result.Stride = std::max(result.Stride, next);
    }
    if (result.Stride == 0) throw ArgumentException("A vertex layout needs a stride or at least one element.", "Elements");
    // Matters for a stride given by the caller: with stride 16, a Float2 at 12 would end at 20 and
    // is refused.
    for (const VertexElementDescription& element : result.Elements)
        if (*element.Offset + SizeInBytes(element.Format) > result.Stride)
            throw ArgumentException("Vertex element '" + element.Name + "' lies outside the vertex stride.", "Elements");
    return result;
}

} // namespace kv::platform

/*
 * Keeps a matrix together with the uniform buffer that holds it and the layout for binding it. The
 * matrix is uploaded once, in the constructor.
 */
#include "graphics/ViewProjection.h"

#include <cstring>
#include <span>

namespace kv::graphics {

using namespace kv::platform;

std::unique_ptr<ResourceLayout> ViewProjection::CreateLayout(ResourceFactory& factory) {
    return factory.CreateResourceLayout({{{"ViewProjection", ResourceKind::UniformBuffer, ShaderStages::Vertex}}});
}

ViewProjection::ViewProjection(GraphicsDevice& device, const Matrix4x4& matrix, ResourceLayout* layout)
    : matrix_(matrix) {
    ResourceFactory& factory = device.ResourceFactory();
    // A layout passed in is borrowed and must outlive this object; ownedLayout_ then stays null.
    if (!layout) {
        ownedLayout_ = CreateLayout(factory);
        layout = ownedLayout_.get();
    }
    layout_ = layout;
    buffer_ = std::make_unique<GpuBuffer<std::array<float, 16>>>(device, BufferUsage::UniformBuffer);
    buffer_->Update(matrix_.M);
}

Matrix4x4 ViewProjection::OrthographicMatrix(float x, float y, float width, float height) {
    const float left = x, right = x + width, top = y, bottom = y + height;
    Matrix4x4 m;
    // For x = 0 and width = 800 the scale is 0.0025 and the offset -1, so 0 maps to -1 and 800 to
    // 1. A zero width or height would divide by zero.
    m.At(1, 1) = 2.0f / (right - left);
    m.At(2, 2) = 2.0f / (top - bottom);
    m.At(3, 3) = 1.0f;
    m.At(4, 1) = (left + right) / (left - right);
    m.At(4, 2) = (top + bottom) / (bottom - top);
    m.At(4, 3) = 0.0f;
    m.At(4, 4) = 1.0f;
    return m;
}

std::unique_ptr<ViewProjection> ViewProjection::CreateOrthographic(GraphicsDevice& device, float x, float y,
                                                                   float width, float height, ResourceLayout* layout) {
    return std::make_unique<ViewProjection>(device, OrthographicMatrix(x, y, width, height), layout);
}

// Layout() and Buffer() must not be called afterwards, as both pointers are null; a repeated
// Dispose does nothing.
void ViewProjection::Dispose() {
    ownedLayout_.reset();
    layout_ = nullptr;
    if (buffer_) buffer_->Dispose();
    buffer_.reset();
}

} // namespace kv::graphics

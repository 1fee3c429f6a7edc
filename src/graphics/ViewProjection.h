// A view-projection matrix in a 64-byte uniform buffer, with the one-element layout ("ViewProjection", vertex stage)
// that binds it as resource set 0 of the pipelines that read it.
#pragma once

#include "graphics/Matrix4x4.h"
#include "graphics/core/GpuBuffer.h"
#include "platform/gpu/GraphicsDevice.h"

#include <memory>

namespace kv::graphics {

class ViewProjection {
public:
    // Writes the matrix into the buffer at once. Pipelines check a set's layout by identity, so view-projections that
    // bind to the same pipelines share one layout (`layout`); without it the view-projection makes its own.
    ViewProjection(platform::GraphicsDevice& device, const Matrix4x4& matrix, platform::ResourceLayout* layout = nullptr);
    static std::unique_ptr<platform::ResourceLayout> CreateLayout(platform::ResourceFactory& factory);
    ViewProjection(const ViewProjection&) = delete;
    ViewProjection& operator=(const ViewProjection&) = delete;

    // Maps (x, y) .. (x + w, y + h) to clip space with y downwards; z passes unchanged.
    static Matrix4x4 OrthographicMatrix(float x, float y, float width, float height);
    static std::unique_ptr<ViewProjection> CreateOrthographic(platform::GraphicsDevice& device, float x, float y,
                                                              float width, float height,
                                                              platform::ResourceLayout* layout = nullptr);

    platform::ResourceLayout& Layout() const { return *layout_; }
    platform::DeviceBuffer& Buffer() const { return buffer_->Buffer(); }
    const Matrix4x4& Matrix() const { return matrix_; }
    void Dispose();

private:
    Matrix4x4 matrix_;
    std::unique_ptr<platform::ResourceLayout> ownedLayout_;
    platform::ResourceLayout* layout_ = nullptr;
    std::unique_ptr<GpuBuffer<std::array<float, 16>>> buffer_;
};

} // namespace kv::graphics

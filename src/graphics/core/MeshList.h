// Meshes of a fixed vertex count in one vertex list, each with its own copy of an index template in a 16-bit index
// list. Indices are absolute (draws use vertex base 0), so one frame holds at most 65,536 vertices.
#pragma once

#include "common/Errors.h"
#include "graphics/core/GpuList.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kv::graphics {

template <typename T>
class MeshList {
public:
    struct AppendResult {
        platform::DeviceBuffer& VertexBuffer;
        platform::DeviceBuffer& IndexBuffer;
        std::uint32_t FirstIndex;
    };

    MeshList(GpuList<T> vertices, GpuList<std::uint16_t> indices, std::vector<std::uint16_t> indexTemplate,
             std::uint32_t verticesPerMesh)
        : vertices_(std::move(vertices)), indices_(std::move(indices)), template_(std::move(indexTemplate)),
          verticesPerMesh_(verticesPerMesh) {
        if (verticesPerMesh_ == 0) throw ArgumentException("A mesh has at least one vertex.", "verticesPerMesh");
        for (std::uint16_t index : template_)
            if (index >= verticesPerMesh_)
                throw ArgumentException("The index template names a vertex outside the mesh.", "indexTemplate");
    }

    AppendResult Append(std::span<const T> vertices) {
        if (vertices.size() != verticesPerMesh_) throw ArgumentException("Unexpected number of vertices.");
        std::uint32_t base = vertices_.Count();
        // Past 65,536 vertices the 16-bit indices would wrap and draw other meshes' vertices.
        if (std::uint64_t{base} + verticesPerMesh_ > 65536)
            throw InvalidOperationException("The mesh list is full: 16-bit indices address at most 65536 vertices.");
        auto v = vertices_.Append(verticesPerMesh_);
        std::copy(vertices.begin(), vertices.end(), v.Records.begin());
        auto i = indices_.Append(static_cast<std::uint32_t>(template_.size()));
        for (std::size_t k = 0; k < template_.size(); ++k)
            i.Records[k] = static_cast<std::uint16_t>(base + template_[k]);
        return {v.Buffer, i.Buffer, i.First};
    }

    void Map(bool reset) {
        vertices_.Map(reset);
        indices_.Map(reset);
    }
    void Unmap(platform::CommandList& commands) {
        vertices_.Unmap(commands);
        indices_.Unmap(commands);
    }
    void Dispose() {
        vertices_.Dispose();
        indices_.Dispose();
    }

    GpuList<T>& Vertices() { return vertices_; }
    GpuList<std::uint16_t>& Indices() { return indices_; }
    std::span<const std::uint16_t> IndexTemplate() const { return template_; }
    std::uint32_t VerticesPerMesh() const { return verticesPerMesh_; }

    // The template of the quad mesh lists: two triangles over four corners.
    static std::vector<std::uint16_t> QuadTemplate() { return {0, 1, 2, 2, 1, 3}; }

private:
    GpuList<T> vertices_;
    GpuList<std::uint16_t> indices_;
    std::vector<std::uint16_t> template_;
    std::uint32_t verticesPerMesh_;
};

} // namespace kv::graphics

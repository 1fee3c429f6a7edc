// The base of flat render items: move, zoom and Bézier move, blend and filter modes, the laid-out quad with its world
// matrix and screen rectangle, and an optional offscreen target.
#pragma once

#include "graphics/Matrix4x4.h"
#include "graphics/RenderItem.h"
#include "graphics/RenderTarget.h"
#include "graphics/core/BlendMode.h"
#include "graphics/core/VertexTypes.h"

#include <array>
#include <memory>
#include <optional>

namespace kv::graphics {

struct RectF {
    float X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// Corners (0, 0), (w, 0), (0, h), (w, h) through the matrix, with the texture corners and colour, and their
// bounding rectangle. With a clip rectangle the corners are clamped into it and the texture coordinates follow.
struct LaidOutQuad {
    std::array<QuadVertex, 4> Vertices{};
    RectF Bounds;
    static LaidOutQuad Build(SizeF size, const Matrix4x4& matrix, Vector2 uvMin, Vector2 uvMax, Vector4 color,
                             std::optional<RectF> clip = std::nullopt);
};

class RenderItem2D : public RenderItem {
public:
    bool IsIdle() const override;
    void Dispose() override;
    bool IsAnimationActive(int kind) const override;
    void Update(RenderContext* render, float frameMilliseconds, bool assetsReady) override;
    void Layout(RenderContext& render) override;
    void Render(RenderContext& render, DrawBatch& batch) override;

    virtual bool UsesOffscreenTarget() const { return false; }
    // The item's own size in pixels; `render` may be null before rendering exists.
    virtual SizeF GetSize(RenderContext* render) const = 0;
    virtual std::array<Vector2, 2> GetUvRect() const { return {Vector2{0, 0}, Vector2{1, 1}}; }

    void Move(RenderContext* render, script::KvCoordinate x, script::KvCoordinate y, script::TimeSpan duration,
              script::KvEaseFunction easing) override;
    void Zoom(Vector3 scale, script::TimeSpan duration, script::KvEaseFunction easing) override;
    void BezierMove(RenderContext* render, const script::CompositeBezier& curve, script::TimeSpan duration,
                    script::KvEaseFunction easing) override;
    void SetOrAnimatePosition(Vector3 position, script::TimeSpan duration, script::KvEaseFunction easing);
    // A script coordinate pair as a position: against the parent 2D item (or the design screen), less the anchor's
    // share of the item's size; z is kept.
    Vector3 ResolvePosition(RenderContext* render, script::KvCoordinate x, script::KvCoordinate y) const;

    void Layout(RenderContext& render, std::optional<RectF> clip);
    bool HitTest(RenderContext& render, Vector2 mouse);
    // Draws the item alone into its offscreen target and returns the target's colour texture.
    platform::Texture& RenderOffscreen(RenderContext& render);

    RenderItemSaveData ToSaveData(const engine::World& world) const override;

    const std::array<QuadVertex, 4>& Vertices() const { return vertices_; }
    const Matrix4x4& WorldMatrix() const { return worldMatrix_; }
    const RectF& BoundingRect() const { return bounds_; }
    RenderTarget* OffscreenTarget() const { return offscreen_.get(); }
    const engine::MoveAnimation* MoveAnimation() const { return move_.get(); }
    const engine::ScaleAnimation* ZoomAnimation() const { return zoom_.get(); }
    const engine::BezierMoveAnimation* BezierAnimation() const { return bezier_.get(); }

    graphics::BlendMode BlendMode = graphics::BlendMode::Alpha;
    graphics::FilterMode FilterMode = graphics::FilterMode::Point;

protected:
    using RenderItem::RenderItem;
    // Rebuilt from a save: the common part, the modes, and the saved move, zoom and Bézier move restarted.
    RenderItem2D(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& data);

    // A box that lays its children out itself and clips them to its rectangle.
    virtual bool LaysOutChildren() const { return false; }
    // Whether children position themselves from this item's position (a box gives (0, 0) unless its flag is set).
    virtual bool GivesChildOrigin() const { return true; }
    // An item whose anchor applies to the design size instead of its own (dialogue boxes).
    virtual bool AnchorsToDesignSize() const { return false; }

private:
    void LayoutChildren(RenderContext& render, std::optional<RectF> clip);

    std::unique_ptr<RenderTarget> offscreen_;
    std::unique_ptr<platform::Fence> fence_;
    std::unique_ptr<engine::MoveAnimation> move_;
    std::unique_ptr<engine::ScaleAnimation> zoom_;
    std::unique_ptr<engine::BezierMoveAnimation> bezier_;
    std::array<QuadVertex, 4> vertices_{};
    Matrix4x4 worldMatrix_;
    RectF bounds_;
};

} // namespace kv::graphics

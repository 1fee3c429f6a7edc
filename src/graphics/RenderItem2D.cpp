/*
 * Places flat items on the screen, draws them and answers whether the mouse is over them. Requests
 * change the transform directly or fill a slot that Update advances. Layout then turns size,
 * transform and colour into a world matrix, four vertices and a bounding rectangle, which Render,
 * RenderOffscreen and HitTest read, so a change shows there only after the next Layout. Items with
 * an offscreen target are also drawn into it during the main pass, and HitTest reads the pixels
 * back.
 */
#include "graphics/RenderItem2D.h"

#include "common/Checked.h"
#include "common/ThrowHelper.h"
#include "graphics/items/Choice.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderContext.h"

#include <algorithm>
#include <cmath>

namespace kv::graphics {

namespace {

// Multiplies a row vector by the matrix, so the translation sits in row 4. With no rotation, scale
// 1 and At(4, 1) = 100, the point (5, 0) lands at X 105.
Vector2 Apply(const Matrix4x4& m, float x, float y) {
    return {x * m.At(1, 1) + y * m.At(2, 1) + m.At(4, 1), x * m.At(1, 2) + y * m.At(2, 2) + m.At(4, 2)};
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

SizeF DesignSize(const RenderContext* render) {
    // Positions can be resolved before rendering exists, so a null context gives a default size
    // instead of being read.
    if (!render) return {};
    return {static_cast<float>(render->DesignWidth()), static_cast<float>(render->DesignHeight())};
}

} // namespace

LaidOutQuad LaidOutQuad::Build(SizeF size, const Matrix4x4& matrix, Vector2 uvMin, Vector2 uvMax, Vector4 color,
                               std::optional<RectF> clip) {
    LaidOutQuad q;
    // Corners and texture coordinates are paired by index, so a change of order here needs the
    // same change in uvs.
    const std::array<Vector2, 4> corners{Vector2{0, 0}, Vector2{size.Width, 0}, Vector2{0, size.Height},
                                         Vector2{size.Width, size.Height}};
    const std::array<Vector2, 4> uvs{uvMin, Vector2{uvMax.X, uvMin.Y}, Vector2{uvMin.X, uvMax.Y}, uvMax};
    std::array<Vector2, 4> points;
    for (std::size_t i = 0; i < 4; ++i) points[i] = Apply(matrix, corners[i].X, corners[i].Y);
    // A rotation can make any corner the outermost one, so the extents are taken over all four
    // points.
    float minX = points[0].X, maxX = points[0].X, minY = points[0].Y, maxY = points[0].Y;
    for (const Vector2& p : points) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        Vector2 p = points[i];
        Vector2 uv = uvs[i];
        if (clip) {
            // std::clamp needs its low bound not to exceed the high one. The max keeps that true
            // for a negative clip width: X 50 with width -10 gives the range 50 to 50.
            const float cx = std::clamp(p.X, clip->X, std::max(clip->X, clip->X + clip->Width));
            const float cy = std::clamp(p.Y, clip->Y, std::max(clip->Y, clip->Y + clip->Height));
            // The texture follows the clamped corner across the unclipped bounds (u along x, v along y).
            if (maxX > minX) uv.X = Lerp(uvMin.X, uvMax.X, (cx - minX) / (maxX - minX));
            // For a quad from Y 0 to 200 with v from 0 to 1, a corner clamped to Y 50 gets v 0.25.
            // A quad without height skips this, which avoids dividing by zero and keeps the
            // corner's own v.
            if (maxY > minY) uv.Y = Lerp(uvMin.Y, uvMax.Y, (cy - minY) / (maxY - minY));
            p = {cx, cy};
        }
        q.Vertices[i] = QuadVertex{p.X, p.Y, uv.X, uv.Y, color.X, color.Y, color.Z, color.W};
    }
    // The extents are clamped only now because the loop above needs them unclipped. A quad from X
    // 300 to 400 under a clip from 0 to 200 collapses to 200 on both sides, and Render skips its
    // zero width.
    if (clip) {
        minX = std::clamp(minX, clip->X, std::max(clip->X, clip->X + clip->Width));
        maxX = std::clamp(maxX, clip->X, std::max(clip->X, clip->X + clip->Width));
        minY = std::clamp(minY, clip->Y, std::max(clip->Y, clip->Y + clip->Height));
        maxY = std::clamp(maxY, clip->Y, std::max(clip->Y, clip->Y + clip->Height));
    }
    q.Bounds = {minX, minY, maxX - minX, maxY - minY};
    return q;
}

RenderItem2D::RenderItem2D(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& data)
    : RenderItem(std::move(id), parent, data), BlendMode(static_cast<graphics::BlendMode>(data.BlendMode)),
      FilterMode(static_cast<graphics::FilterMode>(data.FilterMode)) {
    // The base constructor has already restored ItemTransform by the time these animations are
    // made from it.
    if (data.Move) move_ = engine::MoveAnimation::FromSaveData(ItemTransform, *data.Move);
    if (data.Zoom) zoom_ = engine::ScaleAnimation::FromSaveData(ItemTransform, *data.Zoom);
    if (data.BezierMove) bezier_ = engine::BezierMoveAnimation::FromSaveData(ItemTransform, *data.BezierMove);
}

bool RenderItem2D::IsIdle() const {
    // A running Bézier move does not keep the item busy.
    return !move_ && !zoom_ && !RotationAnimation() && !FadeAnimation();
}

// Both objects are made again on demand. Until the next RenderOffscreen, HitTest falls back to the
// bounding rectangle.
void RenderItem2D::Dispose() {
    offscreen_.reset();
    fence_.reset();
}

bool RenderItem2D::IsAnimationActive(int kind) const {
    switch (static_cast<AnimationKind>(kind)) {
    case AnimationKind::Move: return move_ != nullptr;
    case AnimationKind::Zoom: return zoom_ != nullptr;
    case AnimationKind::BezierMove: return bezier_ != nullptr;
    // The base class answers for rotation and fade, and gives false for the remaining kinds.
    default: return RenderItem::IsAnimationActive(kind);
    }
}

void RenderItem2D::Update(RenderContext* render, float frameMilliseconds, bool assetsReady) {
    RenderItem::Update(render, frameMilliseconds, assetsReady);
    AdvanceAnimation(move_, frameMilliseconds);
    AdvanceAnimation(zoom_, frameMilliseconds);
    AdvanceAnimation(bezier_, frameMilliseconds);
}

// Affects this item alone; passing a move on to the children is left to Move. A duration of zero
// or less also cancels a move in progress, so that Update cannot carry it on.
void RenderItem2D::SetOrAnimatePosition(Vector3 position, script::TimeSpan duration, script::KvEaseFunction easing) {
    if (duration.Ticks > 0) {
        move_ = std::make_unique<engine::MoveAnimation>(ItemTransform, ItemTransform.Position, position,
                                                        Milliseconds(duration), static_cast<std::int32_t>(easing));
    } else {
        move_.reset();
        ItemTransform.Position = position;
    }
}

// The order also matters for absolute values, whose origin is the parent's position. With the
// parent at X 100 and giving its origin, an immediate move to 300 with anchor 0 puts the child at
// 400; had the parent moved to 300 first, the child would land at 600.
void RenderItem2D::Move(RenderContext* render, script::KvCoordinate x, script::KvCoordinate y, script::TimeSpan duration,
                        script::KvEaseFunction easing) {
    // Children first: a relative move of a child counts from where the child is, not from the parent's new place.
    if (AnimationPropagation() != 0)
        for (engine::Entity* child : Children())
            if (auto* item = dynamic_cast<RenderItem2D*>(child)) item->Move(render, x, y, duration, easing);
    SetOrAnimatePosition(ResolvePosition(render, x, y), duration, easing);
}

void RenderItem2D::Zoom(Vector3 scale, script::TimeSpan duration, script::KvEaseFunction easing) {
    if (duration.Ticks > 0) {
        zoom_ = std::make_unique<engine::ScaleAnimation>(ItemTransform, ItemTransform.Scale, scale,
                                                         Milliseconds(duration), static_cast<std::int32_t>(easing));
    } else {
        zoom_.reset();
        ItemTransform.Scale = scale;
    }
    // Layout builds an item's matrix from its own transform, without the parent's, so children
    // follow a zoom only because they get the same target scale here.
    if (AnimationPropagation() == 0) return;
    for (engine::Entity* child : Children())
        if (auto* item = dynamic_cast<RenderItem2D*>(child)) item->Zoom(scale, duration, easing);
}

void RenderItem2D::BezierMove(RenderContext* render, const script::CompositeBezier& curve, script::TimeSpan duration,
                              script::KvEaseFunction easing) {
    // Control points are placed as a move to them would place the item.
    engine::ProcessedBezierCurve processed;
    // Nothing moves while the points are resolved, so relative points all count from the item's
    // current place, not from one another: at X 100, with anchor 0, relative values 10 and 20
    // become 110 and 120.
    auto point = [&](const script::BezierControlPoint& p) {
        const Vector3 v = ResolvePosition(render, p.X, p.Y);
        return Vector2{v.X, v.Y};
    };
    for (const script::CubicBezierSegment& s : curve.Segments())
        processed.Segments.push_back({point(s.P0), point(s.P1), point(s.P2), point(s.P3)});
    // Replaces a Bézier move already in progress. The curve is not passed to children, and there
    // is no immediate branch: a zero duration makes an animation too.
    bezier_ = std::make_unique<engine::BezierMoveAnimation>(ItemTransform, std::move(processed), Milliseconds(duration),
                                                            static_cast<std::int32_t>(easing));
}

Vector3 RenderItem2D::ResolvePosition(RenderContext* render, script::KvCoordinate x, script::KvCoordinate y) const {
    // A parent that is not a 2D item counts as none, which leaves the origin at (0, 0) and the
    // design size as the area to align in.
    auto* parent = dynamic_cast<const RenderItem2D*>(Parent());
    const SizeF design = DesignSize(render);
    const SizeF parentSize = parent ? parent->GetSize(render) : design;
    Vector2 origin{0, 0};
    if (parent && parent->GivesChildOrigin()) origin = {parent->ItemTransform.Position.X, parent->ItemTransform.Position.Y};
    const Vector3 own = ItemTransform.Position;

    // The origin is the starting value, and Inherit leaves it unchanged.
    float rx = origin.X;
    switch (x.Kind()) {
    case script::KvCoordinateKind::Value: rx = x.IsRelative() ? own.X + x.Value() : origin.X + x.Value(); break;
    case script::KvCoordinateKind::Alignment:
        switch (x.Alignment()) {
        case script::KvAlignment::Left: rx = origin.X; break;
        case script::KvAlignment::Right: rx = origin.X + parentSize.Width; break;
        // Center is the middle of the design screen whatever the parent is: a design width of 1280
        // gives 640. Left and Right do follow the parent.
        case script::KvAlignment::Center: rx = design.Width / 2; break;
        // Reached when an alignment of the other axis, such as Top, is given for x.
        default: ThrowHelper::UnexpectedValue(x.Alignment());
        }
        break;
    case script::KvCoordinateKind::Inherit: break;
    }
    float ry = origin.Y;
    switch (y.Kind()) {
    case script::KvCoordinateKind::Value: ry = y.IsRelative() ? own.Y + y.Value() : origin.Y + y.Value(); break;
    case script::KvCoordinateKind::Alignment:
        switch (y.Alignment()) {
        case script::KvAlignment::Top: ry = origin.Y; break;
        case script::KvAlignment::Bottom: ry = origin.Y + parentSize.Height; break;
        case script::KvAlignment::Center: ry = design.Height / 2; break;
        default: ThrowHelper::UnexpectedValue(y.Alignment());
        }
        break;
    case script::KvCoordinateKind::Inherit: break;
    }
    const SizeF size = AnchorsToDesignSize() ? design : GetSize(render);
    // The anchor's share comes off whichever case chose the point. Right, in a parent at X 100
    // that is 400 wide, with anchor 0.5 and an item width of 50, gives 100 + 400 - 25 = 475.
    return {rx - x.Anchor() * size.Width, ry - y.Anchor() * size.Height, own.Z};
}

void RenderItem2D::Layout(RenderContext& render) {
    auto* parent = dynamic_cast<const RenderItem2D*>(Parent());
    // The parent's own Layout reaches this item with a clip rectangle. Going on here would
    // overwrite the clipped quad with an unclipped one.
    if (parent && parent->LaysOutChildren()) return;
    if (auto* owner = dynamic_cast<const RenderItem2D*>(ChoiceAncestor()); owner && owner->LaysOutChildren()) return;
    Layout(render, std::nullopt);
}

void RenderItem2D::Layout(RenderContext& render, std::optional<RectF> clip) {
    const SizeF size = GetSize(&render);
    worldMatrix_ = Transform::GetMatrix(ItemTransform, size);
    const auto uv = GetUvRect();
    const LaidOutQuad quad = LaidOutQuad::Build(size, worldMatrix_, uv[0], uv[1], Color, clip);
    vertices_ = quad.Vertices;
    bounds_ = quad.Bounds;
    // The bounds are already cut by the incoming clip, so nested boxes clip to their overlap: an
    // outer box from 0 to 200 and an inner one from 100 to 300 leave the inner children 100 to
    // 200. Other items hand the incoming clip on as it is.
    if (LaysOutChildren()) clip = bounds_;
    LayoutChildren(render, clip);
}

void RenderItem2D::LayoutChildren(RenderContext& render, std::optional<RectF> clip) {
    for (engine::Entity* child : Children()) {
        if (auto* item = dynamic_cast<RenderItem2D*>(child)) item->Layout(render, clip);
        // Tested for every child, 2D item or not, because the items inside a choice's states need
        // the same clip.
        if (!dynamic_cast<Choice*>(child->GetUiElement())) continue;
        // A choice's states: the first 2D item of "MouseUsual", every 2D item under "MouseOver" and "MouseClick".
        for (engine::Entity* state : child->Children()) {
            const std::string& path = state->Id().Path();
            // Takes the last part of the path. Without a slash, rfind returns npos, and adding 1
            // wraps to 0, so the whole path is the name.
            const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
            if (name == "MouseUsual") {
                if (auto* usual = state->GetSingleChild<RenderItem2D>()) usual->Layout(render, clip);
            } else if (name == "MouseOver" || name == "MouseClick") {
                for (engine::Entity* e : state->Children())
                    if (auto* item = dynamic_cast<RenderItem2D*>(e)) item->Layout(render, clip);
            }
        }
    }
}

void RenderItem2D::Render(RenderContext& render, DrawBatch& batch) {
    // An empty rectangle, or one made of non-finite numbers (a script may move an item to NaN), draws nothing.
    if (!(bounds_.Width > 0 && bounds_.Height > 0) || !std::isfinite(bounds_.Width) || !std::isfinite(bounds_.Height))
        return;
    // Runs before the Hidden test, so a hidden item still has a current picture for HitTest.
    // Drawing into any other batch leaves the target untouched.
    if (UsesOffscreenTarget() && &batch == &render.MainBatch()) RenderOffscreen(render);
    if (!Hidden) RenderCore(render, batch);
}

platform::Texture& RenderItem2D::RenderOffscreen(RenderContext& render) {
    // Rounded up so that a partly covered last pixel still fits: a width of 100.2 needs 101
    // pixels.
    const auto width = static_cast<std::uint32_t>(CheckedTruncate<std::int32_t>(std::ceil(bounds_.Width)));
    const auto height = static_cast<std::uint32_t>(CheckedTruncate<std::int32_t>(std::ceil(bounds_.Height)));
    if (!offscreen_ || offscreen_->Width() != width || offscreen_->Height() != height) {
        // The old target is released before the new one is made, so the two are not held together.
        offscreen_.reset();
        offscreen_ = std::make_unique<RenderTarget>(render.Device(), width, height,
                                                    platform::PixelFormat::B8G8R8A8UNorm, &render.ViewProjectionLayout());
    }
    DrawBatch& secondary = render.SecondaryBatch();
    // The background has to be zero in all four channels, because HitTest takes any non-zero byte
    // as a hit.
    secondary.Begin(render.SecondaryCommands(), *offscreen_, platform::RgbaFloat{0, 0, 0, 0});
    const auto savedVertices = vertices_;
    const Matrix4x4 savedMatrix = worldMatrix_;
    const Vector4 savedColor = Color;
    // The same quad with its rectangle moved to the target's origin, at full opacity: the target holds the item's
    // picture, and the hit test must not lose a picture that a choice has faded out (which would flicker between
    // enter and leave) while the item's own opacity applies where the target is shown.
    for (QuadVertex& v : vertices_) {
        v.X -= bounds_.X;
        v.Y -= bounds_.Y;
        v.A = 1;
    }
    Color.W = 1;
    // The matrix gets the same shift as the vertices, so that RenderCore finds the two in
    // agreement.
    worldMatrix_.At(4, 1) -= bounds_.X;
    worldMatrix_.At(4, 2) -= bounds_.Y;
    RenderCore(render, secondary);
    // Copied back rather than shifted back: the alpha values were overwritten, and adding the
    // offset again could leave rounding errors.
    vertices_ = savedVertices;
    worldMatrix_ = savedMatrix;
    Color = savedColor;
    secondary.Flush();
    return offscreen_->ColorTexture();
}

bool RenderItem2D::HitTest(RenderContext& render, Vector2 mouse) {
    if (UsesOffscreenTarget() && offscreen_) {
        platform::GraphicsDevice& device = render.Device();
        if (!fence_) fence_ = render.Factory().CreateFence(false);
        platform::CommandList& commands = render.CommandListPool().Rent();
        commands.Begin();
        platform::Texture& copy = offscreen_->CopyToStaging(commands, render.Factory());
        commands.End();
        device.SubmitCommands(commands, fence_.get());
        // The copy runs on the GPU, so its bytes can be read only once the fence is signalled.
        // This blocks the caller on each hit test that uses the target.
        device.WaitForFence(*fence_);
        // The fence is kept for the next call, which would not wait for its own copy if the fence
        // stayed signalled.
        fence_->Reset();
        render.CommandListPool().Return(commands);
        // Turns the screen position into a texture pixel: mouse X 130.7 with a translation of 100
        // gives column 30.
        const float px = std::trunc(mouse.X - worldMatrix_.At(4, 1));
        const float py = std::trunc(mouse.Y - worldMatrix_.At(4, 2));
        // Outside the texture (including NaN) is a miss; checked before any conversion to an integer.
        if (!(px >= 0 && py >= 0 && px < static_cast<float>(copy.Width()) && py < static_cast<float>(copy.Height())))
            return false;
        const platform::MappedResource mapped = device.Map(copy, platform::MapMode::Read);
        // Rows are RowPitch bytes apart, which can be more than the width times 4. With a pitch of
        // 512, pixel (30, 2) starts at 2 * 512 + 30 * 4 = 1144.
        const std::size_t offset =
            static_cast<std::size_t>(py) * mapped.RowPitch + static_cast<std::size_t>(px) * 4;
        bool hit = false;
        if (mapped.Data && offset + 4 <= mapped.SizeInBytes)
            for (std::size_t i = 0; i < 4; ++i) hit = hit || mapped.Data[offset + i] != std::byte{0};
        // The early return for a miss comes before Map, so a mapped copy is unmapped on both
        // outcomes.
        device.Unmap(copy);
        return hit;
    }
    // Also serves offscreen items whose target has not been made yet. The right and bottom edges
    // are excluded, so of two items sharing an edge only one is hit: X 0 with width 100 takes 99.9
    // but not 100.
    return bounds_.X <= mouse.X && mouse.X < bounds_.X + bounds_.Width && bounds_.Y <= mouse.Y &&
           mouse.Y < bounds_.Y + bounds_.Height;
}

RenderItemSaveData RenderItem2D::ToSaveData(const engine::World& world) const {
    RenderItemSaveData d = RenderItem::ToSaveData(world);
    // The modes are stored as bytes, and the restoring constructor casts them back, so renumbering
    // either enum changes what existing saves mean.
    d.BlendMode = static_cast<std::uint8_t>(BlendMode);
    d.FilterMode = static_cast<std::uint8_t>(FilterMode);
    // Only running animations are written. The constructor leaves the slot empty for a field that
    // is unset, and the item then stays at its saved transform.
    if (move_) d.Move = move_->ToSaveData();
    if (zoom_) d.Zoom = zoom_->ToSaveData();
    if (bezier_) d.BezierMove = bezier_->ToSaveData();
    return d;
}

} // namespace kv::graphics

/*
 * Draws a textured quad, optionally behind a mask, and runs masked transitions on it. Update
 * advances the transition and Render draws it: the sprite goes into an offscreen target at full
 * alpha, and the transition shader then blends that target with the mask by the fade amount. Once
 * a finished transition has been drawn, Render only marks it, and the next Update or Dispose
 * releases it, because the frame's queued draws still use the mask. A mask that fails ends the
 * transition early at its end alpha. Saving keeps a transition only while it still runs.
 */
#include "graphics/items/Sprite.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "engine/host/GameContext.h"
#include "engine/save/SaveContexts.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderContext.h"
#include "graphics/items/AlphaMask.h"

#include <cmath>

namespace kv::graphics {

// Null means that there is no content manager or that it refused the path; Sprite::FromSaveData
// relies on the restored transition being null in such a case to fall back to the end alpha.
std::unique_ptr<engine::TransitionMask> ContentTransitionMasks::RequestMask(const std::string& path) {
    if (!content_) return nullptr;
    content::TextureSize size;
    std::optional<content::AssetRef<content::Texture>> asset = content_->RequestTexture(path, size);
    if (!asset) return nullptr;
    return std::make_unique<ContentTransitionMask>(std::move(*asset));
}

void SpriteSaveData::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(3);
    Item.Write(w);
    Texture.Write(w);
    // Nil holds the third place, so the array has three fields with or without a transition and
    // Read can expect a constant length.
    if (Transition) Transition->Write(w);
    else w.WriteNil();
}

SpriteSaveData SpriteSaveData::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(3);
    SpriteSaveData d;
    d.Item = RenderItemSaveData::Read(r);
    d.Texture = SpriteTextureSaveData::Read(r);
    if (!r.TryReadNil()) d.Transition = engine::TransitionAnimationSaveData::Read(r);
    return d;
}

Sprite::Sprite(engine::EntityId id, engine::Entity* parent, std::int32_t priority, SpriteTexture texture)
    : RenderItem2D(std::move(id), parent, priority), texture_(std::move(texture)) {
    // A solid colour is drawn with the plain white texture, so its colour has to reach the quad
    // through the item's tint.
    Color = texture_.Color();
    offscreen_ = DecideOffscreen();
}

// Color is left to the base here, which is given the saved item; taking it from the texture again
// would overwrite a tint or alpha changed before the save.
Sprite::Sprite(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& data, SpriteTexture texture)
    : RenderItem2D(std::move(id), parent, data), texture_(std::move(texture)) {
    offscreen_ = DecideOffscreen();
}

std::unique_ptr<Sprite> Sprite::FromSaveData(engine::EntityId id, engine::Entity* parent, const SpriteSaveData& data,
                                             engine::GameLoadingContext& loading) {
    SpriteTexture texture = SpriteTexture::FromSaveData(data.Texture, loading);
    auto sprite = std::unique_ptr<Sprite>(new Sprite(std::move(id), parent, data.Item, std::move(texture)));
    if (data.Transition) {
        ContentTransitionMasks masks(loading.Game ? loading.Game->Content() : nullptr);
        std::unique_ptr<engine::TransitionAnimation> transition =
            engine::TransitionAnimation::FromSaveData(*data.Transition, masks);
        if (transition) {
            sprite->transition_ = std::move(transition);
        } else {
            // The mask is gone from the content: the transition is over at once, so no wait hangs on it.
            sprite->Color.W = data.Transition->End;
            if (loading.Game)
                loading.Game->GameLogger().Log("The saved transition mask '" + data.Transition->MaskPath +
                                                   "' could not be loaded.",
                                               3, 0);
        }
    }
    return sprite;
}

// The answer is stored once by each constructor, so it depends on the parent and texture the
// sprite is created with. A picture cut out by a source rectangle, or one that is not a content
// image, does not qualify.
bool Sprite::DecideOffscreen() const {
    // A choice's state picture tests hits on its own pixels, so it keeps them in a target of its own.
    return engine::Entity::IsChoiceStateChild(Parent()) && texture_.Kind() == SpriteTextureKind::ContentAsset &&
           !texture_.Rect();
}

bool Sprite::IsIdle() const { return RenderItem2D::IsIdle() && !TransitionRuns(); }

void Sprite::Dispose() {
    RenderItem2D::Dispose();
    texture_.Dispose();
    // render_ is still null if no update ever passed a context; the transition is then dropped
    // without telling a context to forget the mask.
    DropTransition(render_);
}

bool Sprite::IsAnimationActive(int kind) const {
    if (static_cast<AnimationKind>(kind) == AnimationKind::Transition) return TransitionRuns();
    return RenderItem2D::IsAnimationActive(kind);
}

void Sprite::StartTransition(script::TimeSpan duration, std::int32_t start, std::int32_t end, std::int32_t,
                             script::KvEaseFunction easing, content::AssetRef<content::Texture> mask) {
    // The path is copied before the reference is moved into the mask object; the transition keeps
    // it so that a save can name the mask.
    const std::string path = mask.Path();
    // Thousandths become fractions: start 1000 and end 250 give a fade amount running from 1.0 to
    // 0.25.
    StartTransition(std::make_unique<engine::TransitionAnimation>(
        std::make_unique<ContentTransitionMask>(std::move(mask)), path, static_cast<float>(start) / 1000.0f,
        static_cast<float>(end) / 1000.0f, duration.TotalMilliseconds(), static_cast<std::int32_t>(easing)));
}

void Sprite::StartTransition(std::unique_ptr<engine::TransitionAnimation> transition) {
    transition_ = std::move(transition);
    // A flag left over from an earlier transition would make TransitionRuns false for the new one,
    // and the next Update would drop it unseen.
    transitionDrawnOut_ = false;
}

void Sprite::EndTransition() {
    if (!transition_) return;
    // The end alpha must be read before the reset destroys the transition. The sprite then looks
    // as if the transition had run to its end.
    Color.W = transition_->End;
    transition_.reset();
    transitionDrawnOut_ = false;
}

void Sprite::DropTransition(RenderContext* render) {
    if (!transition_) return;
    const auto* mask = dynamic_cast<const ContentTransitionMask*>(transition_->Mask());
    if (render && mask && mask->Asset() && mask->Asset().Owner()) {
        // The last reference disposes the mask: the resource sets over it go first.
        const content::ContentManager::CacheEntry* entry = mask->Asset().Owner()->TryGetEntry(mask->Asset().Handle());
        // A count of 1 means that this transition holds the last reference. With other holders the
        // texture stays alive, and the resource sets over it stay valid.
        if (entry && entry->RefCount <= 1)
            if (AssetTexture found = LookUpAsset(*mask->Asset().Owner(), mask->Asset()); found.Texture)
                render->ForgetResource(*found.Texture);
    }
    transition_.reset();
    transitionDrawnOut_ = false;
}

void Sprite::Update(RenderContext* render, float frameMilliseconds, bool assetsReady) {
    RenderItem2D::Update(render, frameMilliseconds, assetsReady);
    if (render) render_ = render;
    // A transition marked by the last Render goes first, so the code below never advances one that
    // has already been drawn out.
    if (transitionDrawnOut_) DropTransition(render);
    // While assets are not ready the transition stands still, so loading time does not use up its
    // duration.
    if (!assetsReady || !transition_) return;
    // A mask that will never arrive would keep the sprite invisible and its waits open: the transition ends.
    if (render && !TransitionMaskTexture()) return;
    if (!transition_->Update(frameMilliseconds)) Color.W = transition_->Value;
}

// The result has three cases. Nullopt means that no usable mask exists and transition_ has been
// reset, so a caller must not touch it afterwards. A value with a null Texture means that the mask
// is still loading. A value with a Texture can be drawn.
std::optional<AssetTexture> Sprite::TransitionMaskTexture() {
    const auto* mask = dynamic_cast<const ContentTransitionMask*>(transition_ ? transition_->Mask() : nullptr);
    if (!mask || !mask->Asset() || !mask->Asset().Owner()) {
        EndTransition();
        return std::nullopt;
    }
    AssetTexture found = LookUpAsset(*mask->Asset().Owner(), mask->Asset());
    if (found.Status == AssetTexture::State::Failed) {
        EndTransition();
        return std::nullopt;
    }
    return found;
}

void Sprite::Render(RenderContext& render, DrawBatch& batch) {
    if (!TransitionRuns()) {
        RenderItem2D::Render(render, batch);
        return;
    }
    std::optional<AssetTexture> mask = TransitionMaskTexture();
    // The transition ended inside the call above, so the sprite is drawn the ordinary way in this
    // same frame, with the end alpha already in Color.
    if (!mask) {
        RenderItem2D::Render(render, batch);
        return;
    }
    const RectF& bounds = BoundingRect();
    // The guards of every flat item: nothing for an empty or non-finite rectangle, nothing while hidden.
    const bool drawable = bounds.Width > 0 && bounds.Height > 0 && std::isfinite(bounds.Width) &&
                          std::isfinite(bounds.Height) && std::isfinite(bounds.X) && std::isfinite(bounds.Y);
    if (drawable && !Hidden && mask->Texture) {
        // RenderCore reads this flag and draws at alpha 1, since the fade amount alone decides
        // visibility here. It is cleared on the exception path too; left set, later ordinary draws
        // would ignore the sprite's alpha.
        opaquePass_ = true;
        platform::Texture* input = nullptr;
        try {
            input = &RenderOffscreen(render);
        } catch (...) {
            opaquePass_ = false;
            throw;
        }
        opaquePass_ = false;
        RenderTransition(render, batch, *input, *mask->Texture, transition_->Value);
    }
    // Still loading: nothing this frame. Once finished, the draws of this frame still use the mask: it is released
    // at the next update, after the frame was submitted.
    if (mask->Texture && transition_->IsFinished()) transitionDrawnOut_ = true;
}

void Sprite::RenderTransition(RenderContext& render, DrawBatch& batch, platform::Texture& input,
                              platform::Texture& mask, float fadeAmount) {
    // Quads queued so far are sent out before the fade buffer is updated, which keeps the order of
    // commands the same as the order of drawing.
    batch.Flush();
    TransitionShaderResources& shaders = render.Shaders().Transition();
    shaders.FadeAmount().Update(*batch.Commands(), std::array<float, 4>{fadeAmount, 0, 0, 0});
    // The target already holds the sprite transformed and clipped: it is drawn as it is, texel for texel, over the
    // target's place on screen.
    const RectF& b = BoundingRect();
    // The size comes from the target's whole texels, as the bounds may be fractional. A 200 by 100
    // target with bounds at (50, 20) covers (50, 20) to (250, 120), and the white vertices add no
    // tint.
    const float w = static_cast<float>(input.Width()), h = static_cast<float>(input.Height());
    const std::array<QuadVertex, 4> quad{QuadVertex{b.X, b.Y, 0, 0, 1, 1, 1, 1},
                                         QuadVertex{b.X + w, b.Y, 1, 0, 1, 1, 1, 1},
                                         QuadVertex{b.X, b.Y + h, 0, 1, 1, 1, 1, 1},
                                         QuadVertex{b.X + w, b.Y + h, 1, 1, 1, 1, 1, 1}};
    // Slot 0 carries the view projection and slot 1 the transition's own resources; slots 2 and 3
    // stay empty. The order inside slot 1 has to match the shader layout: input, mask, sampler,
    // fade amount.
    std::array<std::optional<ResourceBindings>, 4> sets;
    ViewProjection& viewProjection = batch.Target()->ViewProjection();
    sets[0] = ResourceBindings{&viewProjection.Layout(), {&viewProjection.Buffer()}};
    sets[1] = ResourceBindings{&shaders.Layout(),
                               {&input, &mask, &render.GetSampler(FilterMode), &shaders.FadeAmount().Buffer()}};
    batch.PushMesh(quad, shaders.Pipeline(), sets);
    // The fade amount of the next transition is written only after this draw.
    batch.Flush();
}

void Sprite::RenderCore(RenderContext& render, DrawBatch& batch) {
    platform::Texture* texture = texture_.GetTexture(render);
    if (!texture) return; // a failed or missing image draws nothing
    platform::Texture* maskTexture = &render.WhiteTexture();
    Vector2 maskPosition{0, 0};
    // Walks up from the parent and stops at the nearest alpha mask, so masks further out have no
    // effect on this sprite.
    for (engine::Entity* e = Parent(); e; e = e->Parent()) {
        auto* mask = dynamic_cast<AlphaMask*>(e);
        if (!mask) continue;
        // An alpha mask without a picture gives nullopt: the white texture stays in place and
        // hides nothing, but the search still ends here.
        std::optional<AssetTexture> found = mask->MaskTexture();
        if (found) {
            if (!found->Texture) return; // the mask failed or is still decoding: nothing shows through it
            maskTexture = found->Texture;
        }
        maskPosition = {mask->ItemTransform.Position.X, mask->ItemTransform.Position.Y};
        break;
    }
    // The offscreen pass draws at the target's origin: the mask moves with the quad.
    if (&batch != &render.MainBatch()) {
        // With bounds at (300, 100), a mask at (320, 150) moves to (20, 50), the same offset from
        // the sprite as on screen.
        maskPosition.X -= BoundingRect().X;
        maskPosition.Y -= BoundingRect().Y;
    }
    std::array<QuadVertex, 4> vertices = Vertices();
    if (opaquePass_)
        for (QuadVertex& v : vertices) v.A = 1.0f;
    batch.PushQuad(vertices, *texture, *maskTexture, maskPosition, BlendMode, FilterMode);
}

SpriteSaveData Sprite::ToSaveData(engine::GameSavingContext& saving) const {
    SpriteSaveData d;
    d.Item = RenderItem2D::ToSaveData(saving.World());
    d.Texture = texture_.ToSaveData(saving);
    // A transition that is drawn out but not yet dropped counts as over and is saved as nil.
    if (TransitionRuns()) d.Transition = transition_->ToSaveData();
    return d;
}

} // namespace kv::graphics

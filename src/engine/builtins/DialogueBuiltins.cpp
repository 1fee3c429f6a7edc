// The dialogue built-ins: dialogue boxes, pages, text blocks, the backlog view and the font settings.
#include "engine/builtins/Builtins.h"

#include "common/Errors.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "engine/process/VmScriptMachine.h"
#include "graphics/RenderContext.h"
#include "graphics/items/BacklogView.h"
#include "graphics/items/DialogueBox.h"
#include "graphics/items/DialoguePage.h"
#include "graphics/items/TextBlock.h"
#include "script/vm/KvScriptProcess.h"
#include "script/vm/KvScriptThread.h"
#include "script/vm/KvScriptVM.h"
#include "script/vm/SystemVariableAccess.h"
#include "text/FontSettings.h"
#include "text/GlyphRasterizer.h"

#include <algorithm>
#include <cmath>

namespace kv::engine {

namespace {

// A width or height argument as a limit: a value's whole number, saturated at 0; Auto is no limit.
std::optional<std::uint32_t> LimitOf(const script::KvDimension& dimension) {
    // A dimension marked as a value but holding none also counts as no limit, so the dereference
    // below is reached only with a number present.
    if (dimension.Variant != script::KvDimensionVariant::Value || !dimension.Value) return std::nullopt;
    return graphics::SaturatingUnsigned(*dimension.Value);
}

// Scales each channel from 0-255 to 0-1, so 51 becomes 0.2; alpha is fixed at 1, which makes
// script font colours opaque.
Vector4 ColorOf(const script::KvColor& color) { return {color.R / 255.0f, color.G / 255.0f, color.B / 255.0f, 1.0f}; }

} // namespace

// Null stands for an empty path, for no entity and for an entity of another type alike, because
// the cast fails quietly; the callers here test for it before using the page.
graphics::DialoguePage* Builtins::FindPage(const script::EntityPath& path) {
    if (path.Empty()) return nullptr;
    return dynamic_cast<graphics::DialoguePage*>(GetEntity(path));
}

void Builtins::CreateWindow(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                            script::KvCoordinate y, std::int32_t width, std::int32_t height, bool flag) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    // Negative sizes are raised to 0 before the cast; without that, -1 would turn into 4294967295
    // as an unsigned width.
    auto box = std::make_unique<graphics::DialogueBox>(target->Id, target->Parent, priority,
                                                       static_cast<std::uint32_t>(std::max(width, 0)),
                                                       static_cast<std::uint32_t>(std::max(height, 0)), flag);
    // The position has to be set before the box is moved into the world, since `box` is empty
    // afterwards.
    box->ItemTransform.Position = box->ResolvePosition(context_.Render(), x, y);
    World& world = ActiveWorld();
    world.Add(std::move(box), world.RenderItems(), true);
}

void Builtins::CreateText(const script::EntityPath& path, std::int32_t priority, script::KvCoordinate x,
                          script::KvCoordinate y, script::KvDimension width, script::KvDimension height,
                          const std::string& text) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    GameProcess& process = Active();
    text::GlyphRasterizer* rasterizer = context_.Fonts().Rasterizer.get();
    // An unresolved path has already returned quietly by now, whereas missing fonts raise an
    // error: the block cannot be built without both the rasterizer and the settings.
    if (!rasterizer || !process.FontSettings()) throw InvalidOperationException("No fonts are loaded.");
    graphics::RenderContext* render = context_.Render();
    // The render context may be null here; the block is then built with a null text renderer
    // instead of being refused.
    auto block = std::make_unique<graphics::TextBlock>(target->Id, target->Parent, priority, text, LimitOf(width),
                                                       LimitOf(height), *process.FontSettings(), *rasterizer,
                                                       render ? render->TextRenderer() : nullptr);
    block->ItemTransform.Position = block->ResolvePosition(render, x, y);
    World& world = ActiveWorld();
    world.Add(std::move(block), world.RenderItems(), true);
}

// Creates a page inside an existing box together with the script thread that runs its dialogue
// block. Every check that can return early comes before the thread is created, so a bad name or an
// unsuitable parent leaves no thread behind.
void Builtins::LoadText(const script::DialogueBlockToken& block, std::int32_t width, std::int32_t height,
                        std::int32_t, std::int32_t lineHeight) {
    // Without a box the page has no parent to belong to: nothing is created (the path "/block" does not parse).
    if (block.BoxName.empty() || block.BlockName.empty()) return;
    script::EntityPath path;
    try {
        // Box "box1" and block "text1" give the path "box1/text1". Names that do not parse end the
        // call with nothing created, as the two handlers turn those errors into a plain return.
        path = script::EntityPath::Parse(block.BoxName + "/" + block.BlockName);
    } catch (const IndexOutOfRangeException&) {
        return;
    } catch (const ArgumentException&) {
        return;
    }
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    // The page takes over its parent's priority, so the parent must be a 2D render item; a null
    // parent fails this cast as well.
    auto* parent = dynamic_cast<graphics::RenderItem2D*>(target->Parent);
    if (!parent) return;
    Caller caller = CurrentCaller();
    script::KvScriptVM* vm = VM();
    if (!vm) return;
    // The block's thread is created in the calling thread's process, and its handle is then passed
    // to the page.
    std::shared_ptr<script::KvScriptThread> thread = vm->CreateThread(*caller.Process, block);
    auto page = std::make_unique<graphics::DialoguePage>(
        target->Id, target->Parent, parent->Key().Priority,
        graphics::PageSize{static_cast<std::uint32_t>(std::max(width, 0)),
                           static_cast<std::uint32_t>(std::max(height, 0))},
        static_cast<float>(lineHeight), graphics::DialoguePage::LoadTextMargin,
        VmScriptMachine::ThreadHandle(std::move(thread)));
    page->ItemTransform.Position =
        page->ResolvePosition(context_.Render(), script::KvCoordinate::FromValue(0, false),
                              script::KvCoordinate::FromValue(0, false));
    World& world = ActiveWorld();
    const EntityId id = target->Id;
    world.Add(std::move(page), world.RenderItems(), true);
    // The alias leaves out the box: block "text1" can be reached as "@text1". It uses the id kept
    // above, because `page` has been moved from.
    world.SetAlias(id, "@" + block.BlockName);
}

// A path that does not resolve creates nothing and reports nothing, even with no backlog kept.
// Once it resolves, a missing backlog, system variable access or font settings throws before the
// view is built.
void Builtins::CreateBacklog(const script::EntityPath& path, std::int32_t priority) {
    std::optional<World::CreateTarget> target = ResolvePath(path);
    if (!target) return;
    text::Backlog* backlog = context_.Backlog();
    script::SystemVariableAccess* variables = context_.Scripts().SystemVariables;
    if (!backlog || !variables) throw InvalidOperationException("No backlog is kept.");
    GameProcess& process = Active();
    if (!process.FontSettings()) throw InvalidOperationException("No fonts are loaded.");
    // The metrics are read from the system variables at this moment and handed to the view's
    // constructor.
    const graphics::BacklogViewMetrics metrics = graphics::BacklogViewMetrics::Read(*variables);
    World& world = ActiveWorld();
    world.Add(std::make_unique<graphics::BacklogView>(target->Id, target->Parent, priority, *backlog,
                                                      process.FontSettings(), metrics),
              world.RenderItems(), true);
}

void Builtins::SetFont(const std::string&, std::int32_t size, script::KvColor color, script::KvColor outlineColor,
                       script::KvFontWeight, script::KvOutlineOffset) {
    GameProcess& process = Active();
    if (!process.FontSettings()) throw InvalidOperationException("No fonts are loaded.");
    // Edits a copy and then swaps it in, so whoever still holds the former settings object sees no
    // change. The new defaults belong to the active process as a whole, not to entities picked by
    // a query.
    auto changed = std::make_shared<text::FontSettings>(*process.FontSettings());
    // The clamp works on whole points, before the factor of 64, which keeps the product bounded:
    // 20 points, if within the limits, are passed as 1280.
    changed->DefaultFontSize =
        text::PtFontSize(std::clamp(size, text::PtFontSize::MinPoints, text::PtFontSize::MaxPoints) * 64);
    changed->DefaultTextColor = ColorOf(color);
    changed->DefaultOutlineColor = ColorOf(outlineColor);
    process.SetFontSettings(std::move(changed));
}

void Builtins::ClearDialoguePage(const script::EntityPath& page) {
    if (graphics::DialoguePage* found = FindPage(page)) found->Clear();
}

// A missing page is ignored before the fonts are looked at, so the error arises only when there is
// a page to append to. The markup is appended with the settings in force at this call.
void Builtins::AppendDialogue(const script::EntityPath& page, const std::string& markup) {
    graphics::DialoguePage* found = FindPage(page);
    if (!found) return;
    GameProcess& process = Active();
    if (!process.FontSettings()) throw InvalidOperationException("No fonts are loaded.");
    found->Append(context_, markup, *process.FontSettings());
}

void Builtins::AwaitDialogueLine(const script::EntityPath& page) {
    graphics::DialoguePage* found = FindPage(page);
    // Without a page there is no line to wait for: the block goes on.
    if (!found) return;
    if (!context_.IsSkipping() && !found->PushTextRequested) found->Present(context_.Render(), 0);
    // The suspension is queued while skipping too, not just after a reveal was started. It carries
    // no time-out, so the wait rests on the LineRead condition for this page's path.
    Suspend(std::nullopt, WaitCondition::LineRead, page.Value());
}

void Builtins::WaitText(const std::string& query, script::TimeSpan time) {
    std::optional<script::TimeSpan> timeout;
    // Zero or a negative time means no time limit here, whereas Wait returns at once for such
    // values. Unlike AwaitDialogueLine, this call starts no reveal; it only waits.
    if (time.Ticks > 0) timeout = time;
    Suspend(timeout, WaitCondition::LineRead, query);
}

} // namespace kv::engine

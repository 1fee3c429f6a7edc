/*
 * Connects three kinds of text item to the save system, giving each kind a hook to save it, one to
 * read its data back and one to rebuild the entity. Record carries the data between these steps
 * behind the common interface, and each hook casts back to the concrete type. That works only
 * while the types named in one registration agree with each other and with its kind. Rebuilding
 * draws on the loading context for the game, the fonts and the script threads.
 */
#include "graphics/items/TextItemSaveHooks.h"

#include "common/Errors.h"
#include "engine/host/GameContext.h"
#include "engine/process/ScriptMachine.h"
#include "engine/save/SaveContexts.h"
#include "engine/save/WorldSaveData.h"
#include "graphics/RenderContext.h"
#include "graphics/items/DialogueBox.h"
#include "graphics/items/DialoguePage.h"
#include "graphics/items/TextBlock.h"
#include "text/FontSettings.h"

namespace kv::graphics {

namespace {

// Adapts a plain save struct to the interface the hooks exchange. Data needs an Item with an
// Entity inside, a Write method and a static Read; the record owns its copy.
template <typename Data>
class Record final : public engine::IEntitySaveData {
public:
    explicit Record(Data data) : data_(std::move(data)) {}
    const engine::EntitySaveData& Common() const override { return data_.Item.Entity; }
    void Write(platform::MsgPackWriter& w) const override { data_.Write(w); }
    const Data& Get() const { return data_; }
    static std::unique_ptr<engine::IEntitySaveData> Read(platform::MsgPackReader& r) {
        return std::make_unique<Record>(Data::Read(r));
    }

private:
    Data data_;
};

template <typename Item, typename Data>
std::function<std::unique_ptr<engine::IEntitySaveData>(const engine::Entity&, engine::GameSavingContext&)> Saver() {
    // The cast is unchecked: the entity must really be an Item, which rests on the kind it is
    // registered under.
    return [](const engine::Entity& e, engine::GameSavingContext& context) -> std::unique_ptr<engine::IEntitySaveData> {
        return std::make_unique<Record<Data>>(static_cast<const Item&>(e).ToSaveData(context));
    };
}

engine::GameContext& GameOf(const engine::GameLoadingContext& context) {
    if (!context.Game) throw InvalidOperationException("Text items can only be restored into a running game.");
    return *context.Game;
}

// Font settings set on the loading context win over the game's own, and the game is consulted only
// when there are none.
const text::FontSettings& FontsOf(const engine::GameLoadingContext& context) {
    if (context.FontSettings) return *context.FontSettings;
    const auto& settings = GameOf(context).Fonts().Settings;
    if (!settings) throw InvalidOperationException("No fonts are loaded.");
    return *settings;
}

} // namespace

void RegisterTextItemSaveHooks(engine::EntitySaveHooks& hooks) {
    using engine::EntityKind;
    hooks.Register(EntityKind::DialogueBox,
                   {Saver<DialogueBox, ConstraintBoxSaveData>(), &Record<ConstraintBoxSaveData>::Read,
                    [](const engine::IEntitySaveData& data, engine::Entity* parent, engine::GameLoadingContext&) {
                        // Unchecked too: the record must come from the Saver or Read registered
                        // for this same kind. A dialogue box needs neither game nor fonts, so its
                        // context goes unused.
                        const auto& record = static_cast<const Record<ConstraintBoxSaveData>&>(data).Get();
                        return std::unique_ptr<engine::Entity>(DialogueBox::FromSaveData(record, parent));
                    }});
    hooks.Register(EntityKind::DialoguePage,
                   {Saver<DialoguePage, DialoguePageSaveData>(), &Record<DialoguePageSaveData>::Read,
                    [](const engine::IEntitySaveData& data, engine::Entity* parent,
                       engine::GameLoadingContext& context) {
                        const auto& record = static_cast<const Record<DialoguePageSaveData>&>(data).Get();
                        // A thread the process no longer holds has ended: the page then idles on its finished line.
                        std::shared_ptr<engine::ScriptThreadHandle> thread =
                            context.Process ? context.Process->FindThread(record.ThreadId) : nullptr;
                        // GameOf raises when no game is attached, even if the context brings its
                        // own font settings.
                        return std::unique_ptr<engine::Entity>(DialoguePage::FromSaveData(
                            record, parent, GameOf(context), std::move(thread), FontsOf(context)));
                    }});
    hooks.Register(EntityKind::TextBlock,
                   {Saver<TextBlock, TextBlockSaveData>(), &Record<TextBlockSaveData>::Read,
                    [](const engine::IEntitySaveData& data, engine::Entity* parent,
                       engine::GameLoadingContext& context) {
                        const auto& record = static_cast<const Record<TextBlockSaveData>&>(data).Get();
                        engine::GameContext& game = GameOf(context);
                        // The rasterizer comes from the game even when the settings come from the
                        // context, so it is checked separately before it is dereferenced below.
                        if (!game.Fonts().Rasterizer) throw InvalidOperationException("No fonts are loaded.");
                        // A game without a renderer can still restore the block: it gets a null
                        // text renderer, and its glyphs are requested in a later Prepare.
                        RenderContext* render = game.Render();
                        return std::unique_ptr<engine::Entity>(
                            TextBlock::FromSaveData(record, parent, FontsOf(context), *game.Fonts().Rasterizer,
                                                    render ? render->TextRenderer() : nullptr));
                    }});
}

} // namespace kv::graphics

// Dialogue blocks of a script on screen, through the whole program on the GL backends: the box, the page's reveal,
// its waits for the reader, the wait icon, skipping, saving and loading.
#include "graphics/items/DialogueGame.h"

#include "graphics/items/DialogueBox.h"
#include "graphics/items/DialoguePage.h"
#include "engine/save/GameSaveManager.h"
#include "engine/save/SaveContexts.h"
#include "engine/save/WorldSaveData.h"
#include "graphics/items/PictureSaveHooks.h"
#include "graphics/items/TextItemSaveHooks.h"
#include "text/Backlog.h"

#include <SDL.h>

namespace kv::graphics {
namespace {

using testing::CountPixels;
using testing::DialogueGame;
using testing::Events;
using testing::IsIcon;
using testing::IsInk;

class DialoguePageGame : public ::testing::TestWithParam<platform::GraphicsBackend> {};

std::string Name(platform::GraphicsBackend backend) {
    return backend == platform::GraphicsBackend::OpenGLES ? "gles"
           : backend == platform::GraphicsBackend::Vulkan ? "vulkan"
                                                          : "gl";
}

// A box of 200 × 60 at (20, 10) that is its children's origin; the icon at (290, 100), outside it.
const char* BoxAndIcon = R"(
    $SYSTEM_position_x_text_icon = 290;
    $SYSTEM_position_y_text_icon = 100;
    CreateWindow("box", 10, 20, 10, 200, 60, true);
)";

DialoguePage* PageOf(DialogueGame& g, const std::string& path) {
    return dynamic_cast<DialoguePage*>(g.context->MainProcess()->World().GetByPath(1, path));
}

TEST_P(DialoguePageGame, ABlockRevealsWaitsForTheReaderShowsTheIconAndGoesOnAfterAnAdvance) {
    DialogueGame g(std::string(BoxAndIcon) + R"(
    LoadText("main", "box", "intro", 200, 60, 0, 24);
    WaitAction("@intro", 0);
    log("done");
<pre box>[intro]
ABCDEFGH

{ log("second"); }
IJ

</pre>
)", "", 320, 120, GetParam());
    g.Tick();
    DialoguePage* page = PageOf(g, "@intro");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->Typewriter(), nullptr); // the line waits for its reveal

    // Ink only inside the box (its clip), and more of it as the reveal goes on; no icon while it runs.
    const platform::Image early = g.Capture(80);
    const platform::Image later = g.Capture(120);
    const auto earlyInk = CountPixels(early, IsInk, 20, 10, 220, 70);
    const auto laterInk = CountPixels(later, IsInk, 20, 10, 220, 70);
    EXPECT_EQ(earlyInk.Outside, 0u);
    EXPECT_EQ(laterInk.Outside, 0u);
    EXPECT_GT(earlyInk.Inside, 0u);
    EXPECT_GT(laterInk.Inside, earlyInk.Inside);
    EXPECT_EQ(CountPixels(later, IsIcon, 0, 0, 0, 0).Outside, 0u);

    // Revealed: the icon shows at its variables' position, exactly its 6 × 6 pixels; the script still waits.
    for (int i = 0; i < 30; ++i) g.Tick(20);
    const platform::Image waiting = g.Capture();
    testing::WriteCapture(waiting, "dialogue-waiting-" + Name(GetParam()));
    EXPECT_EQ(page->Typewriter(), nullptr);
    const auto icon = CountPixels(waiting, IsIcon, 290, 100, 296, 106);
    EXPECT_EQ(icon.Inside, 36u);
    EXPECT_EQ(icon.Outside, 0u);
    EXPECT_GT(CountPixels(waiting, IsInk, 20, 10, 220, 70).Inside, laterInk.Inside);
    EXPECT_EQ(g.Tick(), Events{});

    // An advance ends the line: the block goes on with its next paragraph, which reveals anew.
    g.Advance();
    Events seen;
    for (int i = 0; i < 3; ++i)
        for (const auto& line : g.Tick()) seen.push_back(line);
    EXPECT_EQ(seen, Events{"[VM]: second"});
    EXPECT_NE(page->Typewriter(), nullptr);
    EXPECT_EQ(CountPixels(g.Capture(), IsIcon, 0, 0, 0, 0).Outside, 0u);

    // The last advance ends the block's thread: the page is idle and the script goes on.
    for (int i = 0; i < 30; ++i) g.Tick(20);
    g.Advance();
    seen.clear();
    for (int i = 0; i < 4; ++i)
        for (const auto& line : g.Tick()) seen.push_back(line);
    EXPECT_EQ(seen, Events{"[VM]: done"});
    ASSERT_NE(g.context->Backlog(), nullptr);
    ASSERT_EQ(g.context->Backlog()->Count(), 2);
    EXPECT_EQ(*(*g.context->Backlog())[1].Text, u"\nIJ");
}

TEST_P(DialoguePageGame, ALoadShowsTheSavedPageAtTheSavedHaltAndTheRestRevealsAfterTheAdvance) {
    testing::TempFolder userData;
    auto saves = [&](DialogueGame&, engine::StartupServices& services) {
        services.CreateSaveManager = [&](const engine::GameProfile& profile) {
            auto manager = std::make_shared<engine::GameSaveManager>(profile, engine::GameSaveServices{}, userData.Path());
            RegisterPictureSaveHooks(manager->Hooks());
            RegisterTextItemSaveHooks(manager->Hooks());
            return manager;
        };
    };
    DialogueGame g(std::string(BoxAndIcon) + R"(
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
    log("done");
<pre box>[t]
ABCD<K>EFGH

</pre>
)", "", 320, 120, GetParam(), saves);
    for (int i = 0; i < 30; ++i) g.Tick(20);
    const platform::Image atHalt = g.Capture();
    const auto inkAtHalt = CountPixels(atHalt, IsInk, 20, 10, 220, 70);
    ASSERT_GT(inkAtHalt.Inside, 0u);
    g.context->QueueDeferredOperation(engine::DeferredOperation::Save(1));
    g.Tick();
    ASSERT_EQ(g.context->PendingDeferredOperations(), 0u);

    // Read on past the halt, then load: the page comes back as it was at the halt, without a reveal.
    g.Advance();
    for (int i = 0; i < 30; ++i) g.Tick(20);
    EXPECT_GT(CountPixels(g.Capture(), IsInk, 20, 10, 220, 70).Inside, inkAtHalt.Inside);
    g.context->QueueDeferredOperation(engine::DeferredOperation::Load(1));
    g.Tick();
    DialoguePage* page = PageOf(g, "@t");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Typewriter(), nullptr);
    EXPECT_EQ(page->SegmentCount(), 1u);
    EXPECT_EQ(page->LastStop, 1); // the replay stopped at the halt
    ASSERT_NE(page->Thread(), nullptr);
    const platform::Image loaded = g.Capture();
    testing::WriteCapture(loaded, "dialogue-loaded-" + Name(GetParam()));
    EXPECT_EQ(CountPixels(loaded, IsInk, 20, 10, 220, 70).Inside, inkAtHalt.Inside);
    EXPECT_EQ(CountPixels(loaded, IsIcon, 290, 100, 296, 106).Inside, 36u);

    // The rest of the line is revealed after the advance, and the script goes on as before the save.
    g.Advance();
    g.Tick();
    EXPECT_NE(page->Typewriter(), nullptr);
    for (int i = 0; i < 30; ++i) g.Tick(20);
    EXPECT_GT(CountPixels(g.Capture(), IsInk, 20, 10, 220, 70).Inside, inkAtHalt.Inside);
    g.Advance();
    Events seen;
    for (int i = 0; i < 4; ++i)
        for (const auto& line : g.Tick()) seen.push_back(line);
    EXPECT_EQ(seen, Events{"[VM]: done"});
}

// A load replays the saved page's text into the backlog as lines of their own, as they were read: the first one
// starts a line even when the reader was in the middle of another, and so does each further line of the page.
TEST(DialoguePageRecord, ALoadRecordsTheReplayedLinesInTheBacklogEachOnALineOfItsOwn) {
    testing::TempFolder userData;
    auto saves = [&](DialogueGame&, engine::StartupServices& services) {
        services.CreateSaveManager = [&](const engine::GameProfile& profile) {
            auto manager = std::make_shared<engine::GameSaveManager>(profile, engine::GameSaveServices{}, userData.Path());
            RegisterPictureSaveHooks(manager->Hooks());
            RegisterTextItemSaveHooks(manager->Hooks());
            return manager;
        };
    };
    // The paragraph's second markup line comes after a line of code: two lines queued on one page.
    DialogueGame g(std::string(BoxAndIcon) + R"(
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
<pre box>[t]
AB
{ $x = 1; }
CD<K>EF

GH<K>IJ

</pre>
)", "", 320, 120, platform::GraphicsBackend::OpenGL, saves);
    auto texts = [&] {
        std::vector<std::u16string> all;
        const text::Backlog& backlog = *g.context->Backlog();
        for (std::int32_t i = 0; i < backlog.Count(); ++i) all.push_back(*backlog[i].Text);
        return all;
    };
    for (int i = 0; i < 30; ++i) g.Tick(20);
    ASSERT_EQ(texts(), (std::vector<std::u16string>{u"AB\n", u"\nCD"}));
    g.context->QueueDeferredOperation(engine::DeferredOperation::Save(1));
    g.Tick();
    ASSERT_EQ(g.context->PendingDeferredOperations(), 0u);

    // Read on into the middle of the next paragraph, then load.
    for (int step = 0; step < 2; ++step) {
        g.Advance();
        for (int i = 0; i < 30; ++i) g.Tick(20);
    }
    ASSERT_EQ(texts(), (std::vector<std::u16string>{u"AB\n", u"\nCD", u"EF", u"\nGH"}));
    g.context->QueueDeferredOperation(engine::DeferredOperation::Load(1));
    g.Tick();
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"AB\n", u"\nCD", u"EF", u"\nGH", u"\nAB\n", u"\nCD"}));
}

TEST(DialoguePageRecord, APageWhoseThreadIsGoneIsRestoredWithoutOneAndIdlesOnItsFinishedLine) {
    DialogueGame g(std::string(BoxAndIcon) + R"(
    LoadText("main", "box", "t", 200, 60, 0, 24);
    WaitAction("@t", 0);
<pre box>[t]
AB

</pre>
)");
    g.Tick();
    DialoguePage* page = PageOf(g, "@t");
    ASSERT_NE(page, nullptr);
    engine::World& world = g.context->MainProcess()->World();
    engine::EntitySaveHooks hooks;
    RegisterTextItemSaveHooks(hooks);
    const engine::EntityKindSaveHooks* pageHooks = hooks.Find(engine::EntityKind::DialoguePage);
    ASSERT_NE(pageHooks, nullptr);
    engine::GameSavingContext saving(world, hooks, g.context.get());
    DialoguePageSaveData data = page->ToSaveData(saving);
    EXPECT_EQ(data.Lines, (std::vector<std::optional<std::string>>{std::string("AB")}));
    data.ThreadId = 9999; // ended, as a block thread that terminated before the save
    platform::MsgPackWriter w;
    data.Write(w);
    const std::vector<std::uint8_t> bytes = w.TakeBuffer();
    platform::MsgPackReader r(bytes);
    std::unique_ptr<engine::IEntitySaveData> record = pageHooks->Read(r);

    engine::GameLoadingContext loading;
    loading.Game = g.context.get();
    loading.Hooks = &hooks;
    loading.Process = &g.context->MainProcess()->ScriptProcess();
    std::unique_ptr<engine::Entity> rebuilt = pageHooks->Build(*record, page->Parent(), loading);
    auto* restored = dynamic_cast<DialoguePage*>(rebuilt.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Thread(), nullptr);
    EXPECT_EQ(restored->Layout().Glyphs().size(), page->Layout().Glyphs().size());
    EXPECT_FALSE(restored->IsIdle());
    restored->Prepare(g.context.get()); // no thread runs it: the finished line is done
    EXPECT_TRUE(restored->IsIdle());
}

INSTANTIATE_TEST_SUITE_P(Backends, DialoguePageGame,
                         ::testing::Values(platform::GraphicsBackend::OpenGL, platform::GraphicsBackend::OpenGLES,
                                           platform::GraphicsBackend::Vulkan),
                         [](const auto& info) { return Name(info.param); });

} // namespace
} // namespace kv::graphics

// Auto mode through the whole program: a page that waits for the reader goes on by itself after a pause of 1000 ms
// plus 30 ms per glyph shown, counted from the end of its reveal and never sooner than 500 ms after its voice; the
// reader's advance and skipping still go first, the lock keeps it off, and no other wait ends by it.
#include "graphics/items/DialogueGame.h"

#include "engine/save/GameSaveManager.h"
#include "graphics/items/DialoguePage.h"
#include "graphics/items/PictureSaveHooks.h"
#include "graphics/items/TextItemSaveHooks.h"
#include "media/MediaFiles.h"
#include "script/vm/SystemVariableAccess.h"

#include <algorithm>

namespace kv::graphics {
namespace {

using testing::DialogueGame;
using testing::Events;

constexpr double FrameMs = 10;

// A box and a page; the main thread logs "done" once the block has been read, then waits for a key.
std::string Game(const std::string& variables, const std::string& block) {
    return variables + R"(
    CreateWindow("box", 10, 20, 10, 300, 60, true);
    LoadText("main", "box", "t", 300, 60, 0, 24);
    WaitAction("@t", 0);
    log("done");
    WaitKey();
    log("key");
<pre box>[t]
)" + block + "</pre>\n";
}

DialoguePage* PageOf(DialogueGame& g) {
    return dynamic_cast<DialoguePage*>(g.context->MainProcess()->World().GetByPath(1, "@t"));
}

bool Logged(const Events& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), "[VM]: " + line) != lines.end();
}

// Ticks until the page's reveal has finished.
void FinishReveal(DialogueGame& g) {
    for (int i = 0; i < 200; ++i) {
        DialoguePage* page = PageOf(g);
        if (page && !page->Typewriter()) return;
        g.Tick(FrameMs);
    }
    FAIL() << "the reveal never finished";
}

// Milliseconds of frames until `line` is logged, at most `limitMs`; -1 when it never is.
double MsUntil(DialogueGame& g, const std::string& line, double limitMs) {
    for (double ms = FrameMs; ms <= limitMs; ms += FrameMs)
        if (Logged(g.Tick(FrameMs), line)) return ms;
    return -1;
}

TEST(DialogueAuto, AWaitingLineGoesOnByItselfAfterAPauseThatGrowsWithItsText) {
    const struct {
        const char* text;
        double pauseMs; // 1000 + 30 per glyph
    } cases[] = {{"AB", 1060}, {"ABCDEFGHIJKLMNOP", 1480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DialogueGame g(Game("    $SYSTEM_text_auto = true;\n", std::string(c.text) + "\n\n{ log(\"second\"); }\nX\n\n"));
        g.Tick(FrameMs);
        FinishReveal(g);
        EXPECT_NEAR(MsUntil(g, "second", 5000), c.pauseMs, 2 * FrameMs);
        // The second page reveals and waits its own pause (one glyph), then the block ends; the key wait stays.
        EXPECT_GT(MsUntil(g, "done", 5000), 1000);
        EXPECT_EQ(MsUntil(g, "key", 5000), -1) << "auto mode ended a wait that is not the dialogue's";
    }
}

TEST(DialogueAuto, AtAHaltTheRestRevealsAndWaitsOnlyForTheGlyphsShownSinceThen) {
    DialogueGame g(Game("    $SYSTEM_text_auto = true;\n", "ABCDEFGHIJ<K>KL\n\n"));
    g.Tick(FrameMs);
    FinishReveal(g);
    DialoguePage* page = PageOf(g);
    double ms = 0;
    while (!page->Typewriter() && ms < 5000) {
        g.Tick(FrameMs);
        ms += FrameMs;
    }
    EXPECT_NEAR(ms, 1300, 2 * FrameMs); // ten glyphs before the halt
    EXPECT_EQ(page->SegmentCount(), 0u);
    FinishReveal(g);
    EXPECT_NEAR(MsUntil(g, "done", 5000), 1060, 4 * FrameMs); // the two after it
}

class ControlledVoice final : public engine::VoiceStream {
public:
    explicit ControlledVoice(const bool& playing) : playing_(playing) {}
    void Start() override {}
    void Dispose() override {}
    bool IsPlaying() const override { return playing_; }

private:
    const bool& playing_;
};

class ControlledVoices final : public engine::VoiceOutput {
public:
    std::unique_ptr<platform::Stream> OpenContent(const std::string&) override { return media::test::StreamOf({1}); }
    void SetVoiceVolume(float) override {}
    std::shared_ptr<engine::VoiceStream> CreateVoice(std::unique_ptr<platform::Stream>) override {
        ++created;
        return std::make_shared<ControlledVoice>(playing);
    }
    bool playing = true;
    int created = 0;
};

TEST(DialogueAuto, AVoicedLineWaitsForItsVoiceThenHalfASecond) {
    ControlledVoices voices;
    DialogueGame g(Game("    $SYSTEM_text_auto = true;\n",
                        "<voice name=a src=a01>AB\n\n{ log(\"second\"); }\nX\n\n"));
    engine::LoopServices services = g.context->GetLoopServices();
    services.Voices = &voices;
    g.context->SetLoopServices(services);
    g.Tick(FrameMs);
    ASSERT_EQ(voices.created, 1);
    FinishReveal(g);
    EXPECT_EQ(MsUntil(g, "second", 4000), -1) << "the line went on while its voice played";
    voices.playing = false;
    EXPECT_NEAR(MsUntil(g, "second", 2000), 500, 2 * FrameMs);
}

TEST(DialogueAuto, TheReadersAdvanceAndSkippingGoFirst) {
    DialogueGame g(Game("    $SYSTEM_text_auto = true;\n", "ABCDEF\n\n{ log(\"second\"); }\nX\n\n"));
    g.Tick(FrameMs);
    FinishReveal(g);
    for (int i = 0; i < 20; ++i) g.Tick(FrameMs);
    g.Advance();
    EXPECT_GT(MsUntil(g, "second", 3 * FrameMs), 0) << "an advance goes on at once";

    DialogueGame skipping(Game("    $SYSTEM_text_auto = true;\n    $SYSTEM_skip = true;\n", "ABCDEF\n\nX\n\n"));
    EXPECT_GT(MsUntil(skipping, "done", 10 * FrameMs), 0) << "skipping waits for no pause";
}

TEST(DialogueAuto, OffUnsetOrLockedALineWaitsForTheReader) {
    const char* settings[] = {
        "",
        "    $SYSTEM_text_auto = -1;\n",
        "    $SYSTEM_text_auto = false;\n",
        "    $SYSTEM_text_auto = 0;\n",
        "    $SYSTEM_text_auto = true;\n    $SYSTEM_text_auto_lock = true;\n",
    };
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        DialogueGame g(Game(setting, "AB\n\n"));
        g.Tick(FrameMs);
        FinishReveal(g);
        EXPECT_EQ(MsUntil(g, "done", 6000), -1);
    }

    // The lock leaves the game's setting alone: lifting it lets auto mode go on.
    DialogueGame g(Game("    $SYSTEM_text_auto = true;\n    $SYSTEM_text_auto_lock = true;\n", "AB\n\n"));
    g.Tick(FrameMs);
    FinishReveal(g);
    EXPECT_EQ(MsUntil(g, "done", 3000), -1);
    g.context->Scripts().SystemVariables->Set("SYSTEM_text_auto_lock", script::ConstantValue::Boolean(false));
    const double waited = MsUntil(g, "done", 3000);
    EXPECT_GT(waited, 0);
    EXPECT_LE(waited, 3 * FrameMs) << "the pause had passed while the lock held";
}

TEST(DialogueAuto, ALoadedPageStartsItsPauseAfresh) {
    testing::TempFolder userData;
    auto saves = [&](DialogueGame&, engine::StartupServices& services) {
        services.CreateSaveManager = [&](const engine::GameProfile& profile) {
            auto manager =
                std::make_shared<engine::GameSaveManager>(profile, engine::GameSaveServices{}, userData.Path());
            RegisterPictureSaveHooks(manager->Hooks());
            RegisterTextItemSaveHooks(manager->Hooks());
            return manager;
        };
    };
    DialogueGame g(Game("    $SYSTEM_text_auto = true;\n", "AB\n\n"), "", 320, 120, platform::GraphicsBackend::OpenGL,
                   saves);
    g.Tick(FrameMs);
    FinishReveal(g);
    for (int i = 0; i < 80; ++i) g.Tick(FrameMs); // 800 of its 1060 ms
    g.context->QueueDeferredOperation(engine::DeferredOperation::Save(1));
    g.Tick(FrameMs);
    ASSERT_EQ(g.context->PendingDeferredOperations(), 0u);
    g.context->QueueDeferredOperation(engine::DeferredOperation::Load(1));
    g.Tick(FrameMs);
    ASSERT_NE(PageOf(g), nullptr);
    EXPECT_EQ(PageOf(g)->Typewriter(), nullptr); // the loaded text shows at once
    EXPECT_NEAR(MsUntil(g, "done", 3000), 1060, 4 * FrameMs);
}

} // namespace
} // namespace kv::graphics

// The engine's built-ins driven by compiled scripts on the real machine, frame by frame on a manual clock.
#include "engine/builtins/Builtins.h"

#include "content/ContentManager.h"
#include "engine/process/GameProcess.h"
#include "engine/support/VmLoop.h"
#include "graphics/ItemAnimations.h"
#include "graphics/RenderItem.h"
#include "script/vm/KvScriptProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

namespace kv::engine {
namespace {

using testing::Events;
using testing::VmLoop;

// The main thread of the startup script: the context its entities live in.
constexpr std::uint32_t MainThread = 1;

std::string Ms(script::TimeSpan span) {
    std::ostringstream out;
    out << span.TotalMilliseconds() << "ms";
    return out.str();
}

std::string Text(const script::KvCoordinate& c) {
    return (c.IsRelative() ? "@" : "") + std::to_string(static_cast<int>(c.Value()));
}

std::string Text(script::KvDeltaNumber n) { return (n.Relative ? "+" : "") + std::to_string(static_cast<int>(n.Value)); }

// A render item that records the animation requests it gets; the test decides when each kind has ended.
class AnimatedItem final : public graphics::RenderItem {
public:
    enum : int { MoveKind = 0, ZoomKind = 1, RotateKind = 2, BezierKind = 3, TransitionKind = 4, FadeKind = 5 };

    AnimatedItem(EntityId id, Entity* parent) : RenderItem(std::move(id), parent, 0) {}
    EntityKind Kind() const override { return EntityKind::Sprite; }
    bool IsIdle() const override {
        for (bool a : active)
            if (a) return false;
        return true;
    }
    bool IsAnimationActive(int kind) const override { return active.at(static_cast<std::size_t>(kind)); }

    void Fade(float opacity, script::TimeSpan duration, script::KvEaseFunction easing) override {
        Record(FadeKind, "Fade " + Number(opacity) + " " + Ms(duration) + Ease(easing), duration);
    }
    void Rotate(script::KvDeltaNumber x, script::KvDeltaNumber y, script::KvDeltaNumber z, script::TimeSpan duration,
                script::KvEaseFunction easing) override {
        Record(RotateKind, "Rotate " + Text(x) + " " + Text(y) + " " + Text(z) + " " + Ms(duration) + Ease(easing),
               duration);
    }
    void Move(graphics::RenderContext*, script::KvCoordinate x, script::KvCoordinate y, script::TimeSpan duration,
              script::KvEaseFunction easing) override {
        Record(MoveKind, "Move " + Text(x) + " " + Text(y) + " " + Ms(duration) + Ease(easing), duration);
    }
    void Zoom(Vector3 scale, script::TimeSpan duration, script::KvEaseFunction easing) override {
        Record(ZoomKind,
               "Zoom " + Number(scale.X) + " " + Number(scale.Y) + " " + Number(scale.Z) + " " + Ms(duration) +
                   Ease(easing),
               duration);
    }
    void BezierMove(graphics::RenderContext*, const script::CompositeBezier& curve, script::TimeSpan duration,
                    script::KvEaseFunction easing) override {
        Record(BezierKind, "Bezier " + std::to_string(curve.Segments().size()) + " " + Ms(duration) + Ease(easing),
               duration);
    }

    std::array<bool, 6> active{};
    Events calls;

private:
    static std::string Number(float f) {
        std::ostringstream out;
        out << f;
        return out.str();
    }
    static std::string Ease(script::KvEaseFunction e) {
        return e == script::KvEaseFunction::None ? "" : " ease " + std::to_string(static_cast<int>(e));
    }
    void Record(int kind, std::string call, script::TimeSpan duration) {
        calls.push_back(std::move(call));
        active[static_cast<std::size_t>(kind)] = duration.Ticks > 0;
    }
};

// A render item that knows no animation requests.
class StillItem final : public graphics::RenderItem {
public:
    StillItem(EntityId id, Entity* parent) : RenderItem(std::move(id), parent, 0) {}
    EntityKind Kind() const override { return EntityKind::Sprite; }
    bool IsIdle() const override { return true; }
    void Fade(float, script::TimeSpan, script::KvEaseFunction) override {}
    void Rotate(script::KvDeltaNumber, script::KvDeltaNumber, script::KvDeltaNumber, script::TimeSpan,
                script::KvEaseFunction) override {}
};

// A sprite's side of the transition request: what it was asked and the mask it holds.
class TransitionItem final : public graphics::RenderItem, public graphics::ItemTransition {
public:
    TransitionItem(EntityId id, Entity* parent) : RenderItem(std::move(id), parent, 0) {}
    EntityKind Kind() const override { return EntityKind::Sprite; }
    bool IsIdle() const override { return !running; }
    bool IsAnimationActive(int kind) const override { return kind == 4 && running; }
    void StartTransition(script::TimeSpan duration, std::int32_t a, std::int32_t b, std::int32_t c,
                         script::KvEaseFunction easing, content::AssetRef<content::Texture> mask) override {
        calls.push_back("Transition " + Ms(duration) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(c) + " " + std::to_string(static_cast<int>(easing)) + " " + mask.ToString());
        masks.push_back(std::move(mask));
        running = duration.Ticks > 0;
    }
    bool running = false;
    Events calls;
    std::vector<content::AssetRef<content::Texture>> masks;
};

// Every image is 4 x 4 and decodes to an empty texture.
class SizeLoader final : public content::TextureLoader {
public:
    content::TextureSize GetTextureSize(platform::Stream&) override { return {4, 4}; }
    std::unique_ptr<content::Texture> Load(std::unique_ptr<platform::Stream>, bool) override {
        return std::make_unique<content::Texture>();
    }
};

World& MainWorld(VmLoop& loop) { return loop.context->MainProcess()->World(); }

template <typename T>
T* AddItem(VmLoop& loop, const std::string& path) {
    World& world = MainWorld(loop);
    auto target = world.ResolveForCreate(MainThread, path);
    return world.Add(std::make_unique<T>(target->Id, target->Parent), world.RenderItems(), true);
}

Entity* Find(VmLoop& loop, const std::string& path) { return MainWorld(loop).GetByPath(MainThread, path); }

std::size_t ThreadCount(VmLoop& loop) {
    return VmScriptMachine::ProcessOf(loop.context->MainProcess()->ScriptProcess())->Threads().size();
}

TEST(BuiltinsEntities, NamesAliasesLocksAndDeletes) {
    VmLoop loop(R"(
    CreateName("a");
    CreateName("a/b");
    CreateName("missing/c");
    CreateName("d");
    SetAlias("d", "dee");
    CreateName("@dee/e");
    Request("d", Lock);
    Delete("a");
    Delete("d");
    Request("d/e", Erase);
    CreateName("f");
    Request("f", Lock);
    Request("f", Disused);
    log("made");
    WaitKey();
    Request("d/e", Enter);
    Request("d", Unlock);
    Delete("d");
    log("deleted");
    WaitKey();
)", "");
    EXPECT_EQ(loop.Tick(), Events{"[VM]: made"});
    EXPECT_EQ(Find(loop, "a"), nullptr);
    EXPECT_EQ(Find(loop, "a/b"), nullptr);
    EXPECT_EQ(Find(loop, "missing/c"), nullptr); // no parent: nothing, and no error
    Entity* d = Find(loop, "d");
    ASSERT_NE(d, nullptr); // locked: Delete passes it by
    EXPECT_TRUE(d->IsLocked);
    EXPECT_EQ(d->Kind(), EntityKind::Basic);
    EXPECT_EQ(Find(loop, "@dee"), d);
    Entity* e = Find(loop, "d/e");
    ASSERT_NE(e, nullptr); // created under the alias
    EXPECT_EQ(e->Parent(), d);
    EXPECT_FALSE(MainWorld(loop).IsEnabled(e->Id())); // Erase took effect when the frame applied the moves
    EXPECT_EQ(Find(loop, "f"), nullptr); // Disused removes even a locked entity, when the frame applies it

    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: deleted"});
    EXPECT_EQ(Find(loop, "d"), nullptr);
    EXPECT_EQ(Find(loop, "d/e"), nullptr); // with its parent
}

TEST(BuiltinsEntities, ShowingAndHidingItemsUnderAChoiceStateStaysInPlace) {
    VmLoop loop(R"(
    Request("*", Erase);
    Request("button/MouseOver/*", Erase);
    log("hidden");
    WaitKey();
    Request("button/MouseOver/*", Enter);
    WaitKey();
)", "");
    World& world = MainWorld(loop);
    auto make = [&](const std::string& path) {
        auto t = world.ResolveForCreate(MainThread, path);
        world.Add(std::make_unique<BasicEntity>(t->Id, t->Parent), world.BasicEntities(), true);
    };
    make("button");
    make("button/MouseOver");
    auto* hover = AddItem<StillItem>(loop, "button/MouseOver/look");
    auto* plain = AddItem<StillItem>(loop, "plain");

    EXPECT_EQ(loop.Tick(), Events{"[VM]: hidden"});
    EXPECT_EQ(hover->Hidden, 1);
    EXPECT_TRUE(world.IsEnabled(hover->Id()));
    EXPECT_EQ(plain->Hidden, 0);
    EXPECT_FALSE(world.IsEnabled(plain->Id()));

    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    loop.Tick();
    EXPECT_EQ(hover->Hidden, 0);
}

TEST(BuiltinsThreads, CreatedThreadsRunAtOnceRestartOnStartAndObeyStopAndResume) {
    VmLoop loop(R"(
    CreateProcess("w", "worker");
    CreateProcess("nowhere", "no_such_chapter");
    CreateProcess("missing/w", "worker");
    log("created");
    Wait(100);
    Request("w", Start);
    Wait(100);
    Request("w", Stop);
    Wait(100);
    Request("w", Resume);
    WaitKey();
)", "", R"(
chapter worker {
    log("w: one");
    Wait(50);
    log("w: two");
    Wait(50);
    log("w: three");
}
)");
    EXPECT_EQ(loop.Tick(), (Events{"[VM]: w: one", "[VM]: created"})); // the worker runs once its creation is committed
    auto* w = dynamic_cast<VmThread*>(Find(loop, "w"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Target(), "worker");
    EXPECT_EQ(Find(loop, "nowhere"), nullptr);
    EXPECT_EQ(Find(loop, "missing/w"), nullptr);
    EXPECT_EQ(ThreadCount(loop), 2u);

    EXPECT_EQ(loop.Tick(100), (Events{"[VM]: w: two", "[VM]: w: one"})); // Start restarts it from the top
    EXPECT_EQ(ThreadCount(loop), 2u); // the restarted thread replaced the first
    EXPECT_EQ(loop.Tick(60), Events{"[VM]: w: two"});
    EXPECT_EQ(loop.Tick(45), Events{}); // stopped in the middle of its sleep
    EXPECT_EQ(loop.Tick(100), Events{"[VM]: w: three"}); // only Resume wakes it
    EXPECT_EQ(ThreadCount(loop), 1u);
    EXPECT_TRUE(w->IsIdle());
}

// A thread created by a script of one module and restarted from another still starts at its target.
TEST(BuiltinsThreads, ARestartFromAnotherModuleFindsTheTargetWhereTheThreadWasCreated) {
    // The restarter lives in a module that knows nothing of lib; it asks while lib's chapter, which made the
    // worker, still runs.
    VmLoop loop(R"(
    CreateProcess("r", "restarter");
    call_chapter lib;
    if (false) {
        call_chapter other;
    }
)", "", "", [](VmLoop& l, StartupServices&) {
        l.game.Write("content/kvs/lib.kvs", "chapter main {\n    CreateProcess(\"w\", \"worker\");\n"
                                            "    SetAlias(\"w\", \"@w\");\n    WaitKey();\n}\n"
                                            "chapter worker {\n    log(\"w: start\");\n    Wait(1000);\n}\n");
        l.game.Write("content/kvs/other.kvs", "chapter main {\n}\nchapter restarter {\n    Wait(100);\n"
                                              "    Request(\"@w\", Start);\n    WaitKey();\n}\n");
    });
    EXPECT_EQ(loop.Tick(), Events{"[VM]: w: start"});
    EXPECT_EQ(loop.Tick(100), Events{"[VM]: w: start"}); // restarted from other, which cannot reach "worker"
}

TEST(BuiltinsWaits, WaitActionEndsWithTheThreadOrItsTimeOut) {
    VmLoop loop(R"(
    CreateProcess("w", "worker");
    Request("w", Start);
    WaitAction("w", 0);
    log("worker idle");
    CreateProcess("s", "sleeper");
    Request("s", Start);
    WaitAction("s", 50);
    log("timed out");
    Wait(1000);
    log("slept");
)", "", R"(
chapter worker {
    Wait(100);
    log("w: done");
}
chapter sleeper {
    Wait(100000);
}
)");
    GameProcess& main = *loop.context->MainProcess();
    EXPECT_EQ(loop.Tick(), Events{});
    ASSERT_NE(main.FindWait(MainThread), nullptr);
    EXPECT_EQ(main.FindWait(MainThread)->ToString(),
              "WaitOperation { Thread = 1, Condition = EntityIdle, EntityQuery = w }");
    EXPECT_EQ(loop.Tick(100), Events{"[VM]: w: done"});
    EXPECT_EQ(loop.Tick(), Events{"[VM]: worker idle"});
    EXPECT_EQ(loop.Tick(30), Events{});
    EXPECT_EQ(loop.Tick(30), Events{"[VM]: timed out"}); // the sleeper still runs
    EXPECT_EQ(main.FindWait(MainThread), nullptr);   // the timed-out wait went with its suspension
    loop.window.Tap({SDLK_SPACE});
    EXPECT_EQ(loop.Tick(), Events{}); // a press does not end the plain sleep
}

TEST(BuiltinsWaits, AWaitRecordedRightAfterASleepEndsSurvivesTheSleepsEnd) {
    VmLoop loop(R"(
    Wait(50);
    WaitKey();
    log("key");
)", "");
    loop.Tick();
    EXPECT_EQ(loop.Tick(50), Events{}); // woken by its time-out, then waiting for a key in the same run
    ASSERT_NE(loop.context->MainProcess()->FindWait(MainThread), nullptr);
    loop.window.Tap({SDLK_SPACE});
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: key"});
}

TEST(BuiltinsAnimations, RequestsReachEveryMatchingItemAndTheDelayDecidesTheWait) {
    VmLoop loop(R"(
    Fade("item*", 200, 500, 0);
    log("no wait");
    Fade("item*", 200, 250, Axl1, 1);
    log("faded");
    Move("item", 100, 10, @20, Axl2, 40);
    log("slept");
    Zoom("item", 0, 2000, 500, null, 0);
    Rotate("item", 100, 0, 90, @5, null, 0);
    $curve = (0, 0) {1, 2} {3, 4} (5, 6);
    BezierMove("item", 300, $curve, null, false);
    log("posed");
    WaitMove("item");
    log("move seen");
    BezierMove("item", 300, $curve, null, true);
    log("bezier seen");
    Fade("nothing", 100, 0, 1);
    log("nothing to wait for");
    WaitKey();
)", "");
    auto* item = AddItem<AnimatedItem>(loop, "item");
    AddItem<StillItem>(loop, "item2"); // matched, but takes no requests

    EXPECT_EQ(loop.Tick(), Events{"[VM]: no wait"});
    EXPECT_EQ(item->calls, (Events{"Fade 0.5 200ms", "Fade 0.25 200ms ease 1"}));
    EXPECT_EQ(loop.Tick(), Events{}); // the fade runs
    item->active[AnimatedItem::FadeKind] = false;
    EXPECT_EQ(loop.Tick(), Events{}); // resumed at the end of this frame
    EXPECT_EQ(loop.Tick(), Events{"[VM]: faded"});
    EXPECT_EQ(item->calls.back(), "Move 10 @20 100ms ease 2");
    EXPECT_EQ(loop.Tick(30), Events{}); // a delay other than the duration is a plain sleep
    EXPECT_EQ(loop.Tick(), (Events{"[VM]: slept", "[VM]: posed"}));
    EXPECT_EQ(item->calls, (Events{"Fade 0.5 200ms", "Fade 0.25 200ms ease 1", "Move 10 @20 100ms ease 2",
                                   "Zoom 2 0.5 1 0ms", "Rotate 0 90 +5 100ms", "Bezier 1 300ms"}));

    EXPECT_EQ(loop.Tick(), Events{}); // WaitMove: the move still runs
    item->active[AnimatedItem::MoveKind] = false;
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: move seen"}); // the Bézier move with wait true waits for its end
    item->active[AnimatedItem::BezierKind] = false;
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{"[VM]: bezier seen"});
    EXPECT_EQ(loop.Tick(), Events{"[VM]: nothing to wait for"}); // a query that matches nothing: the next frame
}

TEST(BuiltinsAnimations, SkippingShortensDurationAndDelayOnce) {
    VmLoop loop(R"(
    $SYSTEM_skip = true;
    Wait(1);
    Fade("item", 1000, 0, 500);
    log("a");
)", "");
    auto* item = AddItem<AnimatedItem>(loop, "item");
    loop.Tick();
    EXPECT_EQ(loop.Tick(), Events{});
    ASSERT_TRUE(loop.context->IsSkipping());
    EXPECT_EQ(item->calls, Events{"Fade 0 100ms"});
    EXPECT_EQ(loop.Tick(30), Events{});
    EXPECT_EQ(loop.Tick(30), Events{"[VM]: a"}); // a tenth of the delay, 50 ms
}

TEST(BuiltinsAnimations, TransitionsTakeTheirMaskFromTheContentFolderOnly) {
    // A content manager over the game's content folder; a file beside that folder must stay out of reach.
    auto withContent = [](VmLoop& self, StartupServices& services) {
        self.game.Write("content/mask/wipe.png", "4 4");
        self.game.Write("outside.png", "4 4");
        services.CreateContentManager = [&self](platform::GraphicsDevice&, const GameProfile&) {
            return std::make_shared<content::ContentManager>((self.game.Path() / "content").string(),
                                                             std::make_unique<SizeLoader>());
        };
    };
    VmLoop loop(R"(
    DrawTransition("s*", 300, 1, 2, 3, Axl1, "mask/wipe.png", 0);
    log("wiped");
    DrawTransition("s", 300, 0, 0, 0, null, "../outside.png", 0);
    DrawTransition("s", 300, 0, 0, 0, null, "mask/none.png", 0);
    log("refused");
    WaitKey();
)", "", "", withContent);
    ASSERT_NE(loop.context->Content(), nullptr);
    auto* sprite = AddItem<TransitionItem>(loop, "s");
    AddItem<StillItem>(loop, "still");

    EXPECT_EQ(loop.Tick(), (Events{"[VM]: wiped", "[VM]: refused"}));
    EXPECT_EQ(sprite->calls, Events{"Transition 300ms 1 2 3 1 Asset 'mask/wipe.png'"});
    EXPECT_EQ(sprite->calls.size(), 1u); // paths outside the content folder and missing files start nothing
}

TEST(BuiltinsMisc, RandomDrawAndShake) {
    VmLoop loop(R"(
    log(Random(0));
    log(Random(1));
    log(Random(-3));
    $n = 0;
    $bad = 0;
    while ($n < 50) {
        $r = Random(3);
        if ($r < 0 || $r >= 3) { $bad = $bad + 1; }
        $n++;
    }
    log($bad);
    Draw();
    log("drawn");
    Shake("x", 100, 1, 2, 3, 4, 5, null, 100);
    log("shaken");
)", "");
    EXPECT_EQ(loop.Tick(), (Events{"[VM]: 0", "[VM]: 0", "[VM]: 0", "[VM]: 0"}));
    EXPECT_EQ(loop.Tick(), Events{"[VM]: drawn"}); // a sleep of a microsecond: the next frame
    EXPECT_EQ(loop.Tick(), Events{"[VM]: shaken"});
}

} // namespace
} // namespace kv::engine

// The World: identities, aliases, parents, groups, deferred moves and removals, queries and disposal.
#include "engine/World.h"

#include "common/Errors.h"
#include "engine/entities/VmThread.h"
#include "graphics/items/Choice.h"
#include "graphics/RenderItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kv::engine {
namespace {

using graphics::RenderItem;

// Drives one World per test through its public calls and compares its tables, results and order of
// disposal with expected ones. Entities enter through ResolveForCreate and Add; moves and deferred
// removals wait until FlushEntityCommands, so most checks come after a flush. Hand-written
// entities and script threads let a test decide what is busy or ended. This pointer names the list
// that disposed items write to; the fixture sets it before a test and clears it afterwards.
std::vector<std::string>* disposals = nullptr;

// A drawing entity whose business a test controls.
class Item final : public RenderItem {
public:
    Item(EntityId id, Entity* parent, std::int32_t priority) : RenderItem(std::move(id), parent, priority) {}
    EntityKind Kind() const override { return EntityKind::Sprite; }
    bool IsIdle() const override { return idle; }
    // Logs the path so that a test can read the order of disposal. BasicEntity objects do not log
    // here, which is why name-only parents are absent from the expected lists.
    void Dispose() override {
        if (disposals) disposals->push_back(Id().Path());
    }
    // While false, a requested removal stays pending and the end of a context passes the item by.
    bool idle = true;
};

struct FakeThread final : ScriptThreadHandle {
    explicit FakeThread(std::uint32_t id) : id(id) {}
    std::uint32_t ThreadId() const override { return id; }
    bool HasEnded() const override { return ended; }
    bool HasCallFrames() const override { return frames; }
    // Only counts the call. It does not set ended, so a test that needs a finished thread sets
    // that flag itself.
    void QueueTerminate() override { ++terminations; }
    void QueueSuspend() override {}
    void QueueResume() override {}
    std::uint32_t id;
    bool ended = false;
    bool frames = true;
    int terminations = 0;
};

// Records each requested target and keeps a shared pointer to the thread it hands out, so a test
// can compare the thread an entity holds with the last one made.
struct FakeVm final : ScriptThreadFactory {
    std::shared_ptr<ScriptThreadHandle> CreateThread(const std::string& target) override {
        targets.push_back(target);
        auto t = std::make_shared<FakeThread>(nextId++);
        threads.push_back(t);
        return t;
    }
    std::uint32_t nextId = 100;
    std::vector<std::string> targets;
    std::vector<std::shared_ptr<FakeThread>> threads;
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { disposals = &disposed; }
    // The World is emptied while the list and the VM still exist. Members are destroyed in reverse
    // order, vm and disposed before world, so an entity disposed as late as the World's own
    // destructor would otherwise log into a list that is gone.
    void TearDown() override {
        world.Dispose();
        disposals = nullptr;
    }

    // Returns a pointer to an item the World owns, valid until that item is destroyed or replaced,
    // or null when the path cannot be resolved, as with a missing parent. The active argument is a
    // wish: the item sits in the inactive bucket until the next flush.
    Item* AddItem(std::uint32_t context, std::string_view path, std::int32_t priority = 0, bool active = true) {
        auto target = world.ResolveForCreate(context, path);
        if (!target) return nullptr;
        return world.Add(std::make_unique<Item>(target->Id, target->Parent, priority), world.RenderItems(), active);
    }
    // Adds an entity that is only a name, in the BasicEntities group. It can serve as a parent or
    // as a choice state but never shows up among the render items.
    BasicEntity* AddName(std::uint32_t context, std::string_view path) {
        auto target = world.ResolveForCreate(context, path);
        if (!target) return nullptr;
        return world.Add(std::make_unique<BasicEntity>(target->Id, target->Parent), world.BasicEntities(), true);
    }
    Entity* At(std::uint32_t context, std::string_view path) { return world.GetByPath(context, path); }

    // Every table agrees with every other after each step.
    void CheckInvariants() {
        // Summed over the three groups and compared with EntityCount, so an entity left in a group
        // after removal, or missing from its group, shows up as a difference.
        std::size_t members = 0;
        auto countGroup = [&](auto& group) {
            members += group.ActiveCount() + group.InactiveCount();
            for (EntityBucket b : {EntityBucket::Active, EntityBucket::Inactive})
                for (std::size_t i = 0; i < group.Count(b); ++i) {
                    // The slot being visited must be the slot the record names. If a removal fills
                    // a gap with another member and does not update that member's record, this is
                    // where it fails.
                    Entity* e = group.At({b, static_cast<std::uint32_t>(i)});
                    const auto* rec = world.Record(e->Id());
                    // Inside the lambda a failed ASSERT returns from the lambda only, so the
                    // remaining groups are still checked.
                    ASSERT_NE(rec, nullptr) << e->Id().Path();
                    EXPECT_EQ(rec->Owned.get(), e);
                    EXPECT_EQ(rec->Location, (EntityLocation{b, static_cast<std::uint32_t>(i)})) << e->Id().Path();
                    EXPECT_EQ(rec->Group, &group);
                }
        };
        countGroup(world.BasicEntities());
        countGroup(world.VmThreads());
        countGroup(world.RenderItems());
        EXPECT_EQ(members, world.EntityCount());

        for (const EntityId& id : world.EntityIds()) {
            Entity* e = world.Get(id);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Id(), id);
            // Parent links are checked both ways: a living child needs a living parent, and must
            // stand in that parent's list exactly once.
            if (Entity* p = e->Parent()) {
                EXPECT_EQ(world.Get(p->Id()), p) << "parent of " << id.Path() << " is gone";
                EXPECT_EQ(std::ranges::count(p->Children(), e), 1) << id.Path();
            }
            for (Entity* c : e->Children()) EXPECT_EQ(c->Parent(), e);
            // Together with the ForEach below this makes aliases one to one: an entity's alias
            // leads back to it, and a table entry leads to an entity that carries that alias.
            if (!e->Alias().Empty()) {
                const EntityId* owner = world.Aliases().Find(e->Alias().Value());
                ASSERT_NE(owner, nullptr) << e->Alias().Value();
                EXPECT_EQ(*owner, id) << e->Alias().Value();
            }
            // The set may be missing for a living entity: DestroyContext drops the set while
            // locked or busy members live on.
            if (const auto* set = world.ContextSet(id.Context())) {
                EXPECT_TRUE(set->Contains(id)) << id.Path();
            }
        }
        world.Aliases().ForEach([&](const std::string& alias, const EntityId& target) {
            Entity* e = world.Get(target);
            ASSERT_NE(e, nullptr) << alias << " names a destroyed entity";
            EXPECT_EQ(e->Alias().Value(), alias);
        });
    }

    std::vector<std::string> SortedPaths() {
        std::vector<std::string> paths;
        for (RenderItem* r : world.RenderItems().SortedActive()) paths.push_back(r->Id().Path());
        return paths;
    }

    World world;
    std::vector<std::string> disposed;
    FakeVm vm;
};

// One World is carried through the whole test, so later steps rely on entities left by earlier
// ones, and the tables are checked again after most steps.
TEST_F(WorldTest, ScriptLikeScenario) {
    // Created active, drawn only after the next flush.
    Item* bg = AddItem(1, "bg", 5);
    AddItem(1, "fg", 1);
    AddItem(1, "bg2", 5);
    CheckInvariants();
    EXPECT_EQ(world.RenderItems().ActiveCount(), 0u);
    EXPECT_EQ(world.RenderItems().InactiveCount(), 3u);
    world.FlushEntityCommands();
    CheckInvariants();
    // Lower priorities come first, and equal ones keep their order of creation: fg has 1, while bg
    // and bg2 share 5.
    EXPECT_EQ(SortedPaths(), (std::vector<std::string>{"fg", "bg", "bg2"}));
    EXPECT_EQ(world.Record(bg->Id())->ToString(),
              "EntityRec { Entity = bg, Group = EntityGroup<RenderItem>, Location = EntityLocation { Bucket = Active, "
              "Index = 0 }, IsEnabled = True }");

    // A menu: its state children make it a choice, once.
    BasicEntity* menu = AddName(1, "menu");
    AddName(1, "menu/MouseOver");
    auto* choice = dynamic_cast<graphics::Choice*>(menu->GetUiElement());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->OverQuery().Text(), "menu/MouseOver/*");
    AddName(1, "menu/MouseClick");
    // A second state child must not build a new choice, or pointers to the first one would be left
    // behind.
    EXPECT_EQ(menu->GetUiElement(), choice);
    AddName(1, "plain");
    // State names are matched with their case, so this lower-case child leaves its parent without
    // a choice.
    AddName(1, "plain/mouseover");
    EXPECT_EQ(At(1, "plain")->GetUiElement(), nullptr);
    CheckInvariants();

    // Two boxes take the alias "@text1" in turn; deleting the first keeps the second reachable.
    AddItem(1, "box1");
    AddItem(1, "box1/page");
    AddItem(1, "box2");
    AddItem(1, "box2/page");
    EXPECT_TRUE(world.SetAlias(At(1, "box1/page")->Id(), "text1"));
    // Context 7 holds no entities. An alias is found whatever context asks for it, and the name is
    // accepted with or without its "@".
    EXPECT_EQ(At(7, "@text1"), At(1, "box1/page"));
    EXPECT_TRUE(world.SetAlias(At(1, "box2/page")->Id(), "@text1"));
    EXPECT_TRUE(At(1, "box1/page")->Alias().Empty());
    CheckInvariants();
    // Destroying box1 takes box1/page with it. That page had already lost the alias, so its
    // removal must leave the entry that now belongs to box2/page.
    world.Destroy(At(1, "box1")->Id());
    CheckInvariants();
    EXPECT_EQ(At(7, "@text1"), At(1, "box2/page"));
    // The alias part is replaced by its target's path and the context by the target's context, 1
    // instead of 7. The result need not exist: no "line" was created. "box2/page/" has 10
    // characters, so the name starts at 10.
    EXPECT_EQ(world.ResolvePath(7, "@text1/line").Path(), "box2/page/line");
    EXPECT_EQ(world.ResolvePath(7, "@text1/line").Context(), 1u);
    EXPECT_EQ(world.ResolvePath(7, "@text1/line").NameStart(), 10);
    EXPECT_FALSE(world.SetAlias(EntityId("nobody", 1), "@x"));

    // Nested parents go deepest first, aliases with them.
    AddName(2, "a");
    AddItem(2, "a/b");
    AddItem(2, "a/b/c");
    // A path whose parent does not exist gives no creation target, so parents must be added first.
    EXPECT_FALSE(world.ResolveForCreate(2, "a/missing/d"));
    world.SetAlias(At(2, "a/b/c")->Id(), "c");
    // Removing box1 has already logged entries, which would spoil the exact comparison below.
    disposed.clear();
    world.Destroy(At(2, "a")->Id());
    EXPECT_EQ(disposed, (std::vector<std::string>{"a/b/c", "a/b"}));
    EXPECT_EQ(At(9, "@c"), nullptr);
    EXPECT_EQ(At(2, "a"), nullptr);
    CheckInvariants();

    // Erase and Enter move between buckets at the flush; the member that filled the gap is re-recorded.
    world.RequestMove(bg->Id(), EntityBucket::Inactive);
    // The request alone changes nothing: the record still says Active until the flush.
    EXPECT_EQ(world.Record(bg->Id())->Location.Bucket, EntityBucket::Active);
    world.FlushEntityCommands();
    CheckInvariants();
    EXPECT_FALSE(world.IsEnabled(bg->Id()));
    EXPECT_EQ(std::ranges::count(SortedPaths(), "bg"), 0);
    world.RequestMove(bg->Id(), EntityBucket::Active);
    world.FlushEntityCommands();
    EXPECT_TRUE(world.IsEnabled(bg->Id()));
    CheckInvariants();

    // Disused while busy: retried at every flush until idle.
    Item* busy = AddItem(1, "busy");
    busy->idle = false;
    world.RequestDestroy(busy->Id());
    // A request for an id that was never added is dropped at the flush without an exception, which
    // is why one request, not two, is pending below.
    world.RequestDestroy(EntityId("never", 1));
    world.FlushEntityCommands();
    world.FlushEntityCommands();
    EXPECT_EQ(At(1, "busy"), busy);
    EXPECT_EQ(world.PendingDestroys().size(), 1u);
    // Asked again every frame (an item that is never idle): still one request, not a growing queue.
    for (int i = 0; i < 3; ++i) {
        world.RequestDestroy(busy->Id());
        world.FlushEntityCommands();
    }
    EXPECT_EQ(world.PendingDestroys().size(), 1u);
    busy->idle = true;
    world.FlushEntityCommands();
    EXPECT_EQ(At(1, "busy"), nullptr);
    EXPECT_TRUE(world.PendingDestroys().empty());
    CheckInvariants();

    // A thread's context ends: idle and unlocked entities go, locked and busy ones survive and stay destroyable.
    AddItem(3, "idle");
    Item* locked = AddItem(3, "locked");
    locked->IsLocked = true;
    Item* running = AddItem(3, "running");
    running->idle = false;
    auto thread = std::make_shared<FakeThread>(3);
    // The fake thread has not ended, so this entity counts as busy and outlives its context.
    auto* vmThread = world.Add(std::make_unique<VmThread>(EntityId("worker", 3), nullptr, vm, "loop", thread),
                               world.VmThreads(), true);
    world.FlushEntityCommands();
    world.DestroyContext(3);
    // The set is gone although three members survive. Destroying them afterwards must therefore
    // work without a context set, both directly and through a pending request.
    EXPECT_EQ(world.ContextSet(3), nullptr);
    EXPECT_EQ(At(3, "idle"), nullptr);
    EXPECT_EQ(At(3, "locked"), locked);
    EXPECT_EQ(At(3, "running"), running);
    EXPECT_EQ(At(3, "worker"), vmThread);
    CheckInvariants();
    EXPECT_NO_THROW(world.Destroy(locked->Id()));
    world.RequestDestroy(running->Id());
    running->idle = true;
    EXPECT_NO_THROW(world.FlushEntityCommands());
    thread->ended = true;
    world.DestroyContext(3);  // no set any more: nothing
    EXPECT_EQ(At(3, "worker"), vmThread);
    EXPECT_NO_THROW(world.Destroy(vmThread->Id()));
    EXPECT_EQ(thread->terminations, 0);  // an ended thread is not terminated again
    CheckInvariants();

    // Re-adding under a used id replaces the entity.
    Item* first = AddItem(1, "fg");
    EXPECT_EQ(At(1, "fg"), first);
    CheckInvariants();

    // Dispose empties everything, and the World takes new entities afterwards.
    world.RequestMove(first->Id(), EntityBucket::Inactive);
    // Leaves a move and a removal waiting, so that Dispose has queues to clear. If they stayed, a
    // later flush would act on ids that no longer exist.
    world.RequestDestroy(first->Id());
    world.Dispose();
    EXPECT_EQ(world.EntityCount(), 0u);
    EXPECT_TRUE(world.Aliases().Empty());
    EXPECT_TRUE(world.PendingMoves().empty());
    EXPECT_TRUE(world.PendingDestroys().empty());
    EXPECT_EQ(world.ContextSet(1), nullptr);
    EXPECT_TRUE(world.RenderItems().SortedActive().empty());
    CheckInvariants();
    AddItem(1, "again", 2);
    AddItem(1, "menu");
    world.FlushEntityCommands();
    // With priority 0 the new "menu" sorts before "again" with 2, although it was added later. Its
    // id was in use before Dispose and is free again.
    EXPECT_EQ(SortedPaths(), (std::vector<std::string>{"menu", "again"}));
    CheckInvariants();
}

TEST_F(WorldTest, DisposeDestroysInOrderAndSkipsChildrenAlreadyGone) {
    AddName(1, "r1");
    AddItem(1, "r1/x");
    AddItem(1, "r2");
    AddItem(1, "r1/y");
    world.Dispose();
    // r1 is destroyed first and takes both children with it, so r1/y precedes r2 although it was
    // added later. r1 itself logs nothing, and neither child is logged a second time when its own
    // turn comes.
    EXPECT_EQ(disposed, (std::vector<std::string>{"r1/x", "r1/y", "r2"}));
}

TEST_F(WorldTest, QueriesMatchOnePartPerLevel) {
    for (const char* p : {"a", "a/b", "a/bc", "a/b/c", "ab", "x"}) AddName(1, p);
    AddName(2, "a");
    AddName(2, "a/b");
    struct Case { std::uint32_t context; const char* query; std::vector<std::string> paths; };
    const Case cases[] = {
        {1, "a/*", {"a/b", "a/bc"}},
        {1, "a/b*", {"a/b", "a/bc"}},
        {1, "a/b", {"a/b"}},
        {1, "*", {"a", "ab", "x"}},
        {1, "a*", {"a", "ab"}},
        {1, "*/*/*", {"a/b/c"}},
        {1, "missing", {}},
        {2, "a/*", {"a/b"}},
        {1, "a/@b", {}},  // an alias part below the root is literal
        {1, "a//b", {}},  // an empty part names nothing and raises nothing
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        // The result is kept in a variable so that it outlives the loop over its span.
        auto results = world.Query(c.context, c.query);
        for (Entity* e : results.AsSpan()) got.push_back(e->Id().Path());
        EXPECT_EQ(got, c.paths) << c.query;
    }
}

TEST_F(WorldTest, AliasQueriesRunInTheTargetsContext) {
    AddItem(1, "box1");
    AddItem(1, "box1/t");
    AddItem(2, "box2");
    AddItem(2, "box2/t");
    AddItem(2, "box2/u");
    world.SetAlias(At(1, "box1")->Id(), "page1");
    world.SetAlias(At(2, "box2")->Id(), "page2");
    auto paths = [&](std::string_view q) {
        std::vector<std::string> got;
        auto results = world.Query(9, q);
        for (Entity* e : results.AsSpan()) got.push_back(e->Id().Path());
        return got;
    };
    EXPECT_EQ(paths("@page1"), (std::vector<std::string>{"box1"}));
    // The wildcard covers alias names as well. The rest of the path is then looked up below each
    // match in that match's own context, here 1 and 2, while the asking context 9 is empty.
    EXPECT_EQ(paths("@page*/t"), (std::vector<std::string>{"box1/t", "box2/t"}));
    EXPECT_EQ(paths("@page2/*"), (std::vector<std::string>{"box2/t", "box2/u"}));
    EXPECT_EQ(world.Query<RenderItem>(9, "@page*").size(), 2u);
}

TEST_F(WorldTest, DeletingThroughIdsSurvivesNestedResults) {
    AddItem(1, "box");
    AddItem(1, "box/page");
    world.SetAlias(At(1, "box")->Id(), "b1");
    world.SetAlias(At(1, "box/page")->Id(), "b2");
    // "@b*" finds the box and its own child; destroying the box frees the child before its turn.
    auto ids = world.QueryIds(1, "@b*");
    ASSERT_EQ(ids.size(), 2u);
    // Ids stay usable after their entity is gone, where a pointer would dangle. Get returns null
    // for a child that went with its parent, and that check keeps Destroy away from it.
    for (const EntityId& id : ids)
        if (world.Get(id)) world.Destroy(id);
    EXPECT_EQ(world.EntityCount(), 0u);
    CheckInvariants();
}

TEST_F(WorldTest, SortedRenderItemsAndTheirBuffer) {
    // Priorities fall from 9 to 1 as the items are created, so the sorted order is the reverse of
    // the order of creation and cannot come out right by chance.
    for (int i = 0; i < 9; ++i) AddItem(1, "i" + std::to_string(i), 9 - i);
    world.FlushEntityCommands();
    auto sorted = world.RenderItems().SortedActive();
    ASSERT_EQ(sorted.size(), 9u);
    EXPECT_TRUE(std::ranges::is_sorted(sorted, [](auto* a, auto* b) { return a->Key() < b->Key(); }));
    EXPECT_EQ(world.RenderItems().BufferLength(), 12u);  // 9 rounded up to a multiple of 4
}

TEST(EntityId, ContextsNeverCollideForOnePath) {
    std::set<std::int32_t> hashes;
    // One path in 20000 contexts must give 20000 different hashes, so the context has to enter the
    // hash without two values falling together.
    for (std::uint32_t c = 0; c < 20000; ++c) hashes.insert(EntityId("bg/sprite", c).Hash());
    EXPECT_EQ(hashes.size(), 20000u);
    EXPECT_FALSE(EntityId("a", 1) == EntityId("a", 2));
    EXPECT_TRUE(EntityId("a", 1) == EntityId("a", 1));
    EXPECT_FALSE(EntityId() == EntityId("", 0));
    EXPECT_EQ(EntityId("menu/MouseOver", 1).Name(), "MouseOver");
    EXPECT_EQ(EntityId("solo", 1).NameStart(), 0);
}

TEST(Entity, ChildrenKeepTheirOrder) {
    BasicEntity parent(EntityId("p", 1), nullptr);
    BasicEntity a(EntityId("p/a", 1), &parent), b(EntityId("p/b", 1), &parent), c(EntityId("p/c", 1), &parent);
    parent.AddChild(&a);
    parent.AddChild(&b);
    parent.AddChild(&c);
    parent.RemoveChild(&b);
    // Removing a child that is no longer in the list does nothing.
    parent.RemoveChild(&b);
    EXPECT_EQ(std::vector<Entity*>(parent.Children().begin(), parent.Children().end()), (std::vector<Entity*>{&a, &c}));
    // Two children remain at this point, and the first in order is returned.
    EXPECT_EQ(parent.GetSingleChild<BasicEntity>(), &a);
}

TEST_F(WorldTest, VmThreadRestartAndEndedThreads) {
    auto thread = std::make_shared<FakeThread>(5);
    VmThread t(EntityId("th", 1), nullptr, vm, "chapter1", thread);
    EXPECT_FALSE(t.IsIdle());
    // Restart terminates the running thread once, then asks the factory for a new one with the
    // stored target.
    t.Restart();
    EXPECT_EQ(thread->terminations, 1);
    EXPECT_EQ(vm.targets, (std::vector<std::string>{"chapter1"}));
    EXPECT_EQ(t.Thread(), vm.threads.back().get());

    // A record whose thread ended before the save binds to no thread: idle, disposes nothing, restarts afresh.
    VmThreadSaveData saved{{true, true, EntityId("th", 1), {}, {}}, 42, "chapter2"};
    // The null thread stands for id 42 no longer being alive. Target and lock are still restored,
    // which is what lets Restart create a thread for "chapter2".
    auto restored = VmThread::FromSaveData(saved, nullptr, vm, nullptr);
    EXPECT_TRUE(restored->IsIdle());
    EXPECT_TRUE(restored->IsLocked);
    restored->Dispose();
    restored->Restart();
    EXPECT_EQ(vm.targets.back(), "chapter2");
    EXPECT_FALSE(restored->IsIdle());
}

TEST_F(WorldTest, SaveDataAsksTheWorld) {
    AddName(1, "menu");
    AddName(1, "menu/MouseOver");
    world.FlushEntityCommands();
    AddItem(1, "menu/MouseOver/pic");
    Entity* pic = At(1, "menu/MouseOver/pic");
    EntitySaveData d = pic->ToSaveData(world);
    // The item was added after the last flush, so it is still in the inactive bucket and is saved
    // as not enabled.
    EXPECT_FALSE(d.IsEnabled);
    EXPECT_EQ(d.Parent, At(1, "menu/MouseOver")->Id());
    EXPECT_EQ(pic->ChoiceAncestor(), At(1, "menu"));
    EXPECT_TRUE(At(1, "menu")->ToSaveData(world).IsEnabled);
    BasicEntity stray(EntityId("stray", 1), nullptr);
    // The enabled state comes from the World's record and not from the entity, so an entity that
    // was never added cannot be saved.
    EXPECT_THROW(stray.ToSaveData(world), KeyNotFoundException);
}

} // namespace
} // namespace kv::engine

// A World to its save tables and back: byte layout, parents before children, buckets, aliases, threads, kinds that
// are not saved, and saves that must not load.
#include "engine/World.h"

#include "common/Errors.h"
#include "engine/entities/VmThread.h"
#include "engine/save/SaveContexts.h"
#include "engine/save/SaveTestSupport.h"
#include "engine/save/WorldSaveData.h"
#include "engine/support/FakeScriptMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kv::engine {
namespace {

using testing::FakeItem;
using testing::FakeItemHooks;
using testing::FakeProcess;

// Checks how a World becomes save tables and bytes and how it is rebuilt from them. The helpers
// below cover the steps: AddBasic fills a World, SaveBytes turns it into bytes through a saving
// context, ReadBytes parses them, and World::Load rebuilds the entities with the hooks and process
// set in a loading context. Some tests skip the bytes and fill WorldSaveData by hand with
// BasicRecord, which allows orders and broken links that a real World would not give. Kinds other
// than the built ones need hooks registered before they are saved, read or loaded.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Creates no threads, so a VmThread in these tests has only the handle passed to its constructor.
struct NoFactory final : ScriptThreadFactory {
    std::shared_ptr<ScriptThreadHandle> CreateThread(const std::string&) override { return nullptr; }
};

// Context 1 is also the one the tests pass to GetByPath, so the default lets both name the same
// entity.
EntityId Id(const std::string& path, std::uint32_t context = 1) { return EntityId(path, context); }

// The World owns the entity; the returned pointer is for use as a parent or in checks. The path
// does not set the parent, so a child needs both the full path and the parent pointer.
BasicEntity* AddBasic(World& world, const std::string& path, Entity* parent = nullptr, bool active = true) {
    return world.Add(std::make_unique<BasicEntity>(Id(path), parent), world.BasicEntities(), active);
}

// Makes a new saving context for each call, so textures collected by one save can't affect the
// bytes of the next.
std::vector<std::uint8_t> SaveBytes(const World& world, const EntitySaveHooks& hooks) {
    GameSavingContext context(world, hooks);
    return world.ToSaveData(context).Write();
}

WorldSaveData ReadBytes(const std::vector<std::uint8_t>& bytes, const EntitySaveHooks& hooks) {
    platform::MsgPackReader r(bytes);
    WorldSaveData data = WorldSaveData::Read(r, hooks);
    // Leftover bytes would mean that Read and Write disagree about the layout.
    EXPECT_TRUE(r.IsAtEnd());
    return data;
}

std::unique_ptr<IEntitySaveData> BasicRecord(const std::string& path, const std::string& parent, bool enabled = true) {
    EntitySaveData common;
    common.IsEnabled = enabled;
    common.Id = Id(path);
    // With an empty parent the record keeps its default parent id and stands for a root entity.
    if (!parent.empty()) common.Parent = Id(parent);
    return std::make_unique<BasicEntitySaveData>(common);
}

TEST(WorldSaveData, BytesFollowTheFieldOrder) {
    EntitySaveHooks hooks;
    World empty;
    // In MessagePack 0x9B opens an array of 11: the alias table and the ten entity tables. An
    // empty table is the single byte 0x90, so an empty World takes 12 bytes.
    std::vector<std::uint8_t> expected = Bytes({0x9B});
    for (int i = 0; i < 11; ++i) expected.push_back(0x90);
    EXPECT_EQ(SaveBytes(empty, hooks), expected);

    // One enabled entity "a" of context 0 with the alias "@a".
    World world;
    world.Add(std::make_unique<BasicEntity>(EntityId("a", 0), nullptr), world.BasicEntities(), true);
    world.FlushEntityCommands();
    ASSERT_TRUE(world.SetAlias(EntityId("a", 0), "@a"));
    // 0x91 to 0x95 open arrays of one to five elements, 0xA1 and 0xA2 strings of one and two
    // bytes; 0xC0 is nil, 0xC3 true and 0xC2 false. An id is a pair of context and path, so a
    // missing parent or focus neighbour is [0, nil]. Any change to these bytes makes existing
    // saves unreadable.
    expected = Bytes({0x9B,
                      0x91, 0x92, 0xA2, '@', 'a', 0x92, 0x00, 0xA1, 'a', // aliases
                      0x91, 0x95, 0x92, 0x00, 0xA1, 'a', 0x92, 0x00, 0xC0, 0xC3, 0xC2, // basic: id, parent, on, unlocked
                      0x94, 0x92, 0x00, 0xC0, 0x92, 0x00, 0xC0, 0x92, 0x00, 0xC0, 0x92, 0x00, 0xC0}); // focus ids
    // Aliases and basic entities are written above, which leaves nine empty tables to reach 11
    // fields.
    for (int i = 0; i < 9; ++i) expected.push_back(0x90);
    EXPECT_EQ(SaveBytes(world, hooks), expected);
}

TEST(WorldSaveData, EnumeratesTheTenTablesInFieldOrder) {
    WorldSaveData data;
    auto tables = data.EnumerateEntityTables();
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(tables.size(), WorldSaveTableKinds.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].Kind, WorldSaveTableKinds[i]);
        EXPECT_EQ(tables[i].Records, &data.TableOf(tables[i].Kind));
    }
    // The loop only compares the list with TableOf. These two checks tie positions 2 and 9 to
    // actual fields, so a mistake shared by both lookups would still show.
    EXPECT_EQ(tables[2].Records, &data.Images);
    EXPECT_EQ(tables[9].Records, &data.Cubes);
}

// Saves and reloads a World of every built kind and a hooked one; a second save of the rebuilt World gives the same
// bytes.
TEST(WorldSaveData, RoundTripRebuildsEntitiesBucketsLocksAliasesAndThreads) {
    EntitySaveHooks hooks;
    hooks.Register(EntityKind::Sprite, FakeItemHooks(EntityKind::Sprite));
    NoFactory factory;
    FakeProcess running(1, "main");
    // Thread 5 is alive when the save is made; thread 9 below has ended. The two show which
    // threads are bound again after a load.
    auto alive = running.AddThread(5);

    World world;
    BasicEntity* menu = AddBasic(world, "menu");
    menu->IsLocked = true;
    // Added inactive, to show that the load keeps this state and doesn't enable everything.
    AddBasic(world, "menu/MouseOver", menu, false);
    world.Add(std::make_unique<VmThread>(Id("t"), nullptr, factory, "chapter", alive), world.VmThreads(), true);
    auto ended = std::make_shared<testing::FakeThread>(9);
    ended->ended = true;
    world.Add(std::make_unique<VmThread>(Id("u"), nullptr, factory, std::nullopt, ended), world.VmThreads(), true);
    world.Add(std::make_unique<FakeItem>(Id("menu/bg"), menu, EntityKind::Sprite), world.RenderItems(), true);
    world.FlushEntityCommands();
    ASSERT_TRUE(world.SetAlias(Id("menu"), "@m"));
    const std::vector<std::uint8_t> saved = SaveBytes(world, hooks);

    FakeProcess restored(1, "restored");
    // The restored process must already have its threads when World::Load runs, because a VmThread
    // finds its handle there by id. Thread 9 is left out on purpose, as it had ended.
    restored.AddThread(5);
    GameLoadingContext loading;
    loading.Hooks = &hooks;
    loading.Process = &restored;
    std::shared_ptr<World> loaded = World::Load(ReadBytes(saved, hooks), loading);
    // The five are menu, menu/MouseOver, menu/bg, t and u.
    ASSERT_EQ(loaded->EntityCount(), 5u);

    Entity* m = loaded->Get(Id("menu"));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsLocked);
    EXPECT_NE(m->GetUiElement(), nullptr) << "a rebuilt state child makes its parent a choice again";
    Entity* over = loaded->Get(Id("menu/MouseOver"));
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->Parent(), m);
    EXPECT_EQ(loaded->GetByPath(1, "@m"), m);
    // An alias works as the first part of a longer path too, not only alone.
    EXPECT_EQ(loaded->GetByPath(1, "@m/bg"), loaded->Get(Id("menu/bg")));

    // Saved Active entities become Active at the next flush; an Inactive one stays Inactive.
    loaded->FlushEntityCommands();
    EXPECT_TRUE(loaded->IsEnabled(Id("menu")));
    EXPECT_FALSE(loaded->IsEnabled(Id("menu/MouseOver")));
    EXPECT_TRUE(loaded->IsEnabled(Id("menu/bg")));

    auto* t = dynamic_cast<VmThread*>(loaded->Get(Id("t")));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Thread(), nullptr);
    // The handle must come from the restored process. The running one also has a thread 5, so
    // comparing ids would not tell them apart.
    EXPECT_EQ(t->Thread(), restored.FindThread(5).get());
    EXPECT_EQ(t->Target(), std::optional<std::string>("chapter"));
    auto* u = dynamic_cast<VmThread*>(loaded->Get(Id("u")));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->Thread(), nullptr) << "a thread that ended before the save is not bound";
    EXPECT_TRUE(u->IsIdle());

    // Compared after the flush, when the enabled states are back. The entity u was saved with an
    // ended thread and now has none, so both must be written alike.
    EXPECT_EQ(SaveBytes(*loaded, hooks), saved);
}

TEST(WorldSaveData, ParentsAreRebuiltBeforeTheirChildren) {
    EntitySaveHooks hooks;
    hooks.Register(EntityKind::Sprite, FakeItemHooks(EntityKind::Sprite));
    WorldSaveData data;
    // A child listed before its parent in the same table, and one whose parent is in a later table.
    data.BasicEntities.push_back(BasicRecord("p/c/d", "p/c"));
    // The order here is grandchild, child, then root, so a load that simply went down the table
    // would not find the parents. "s/x" goes further: its parent is in the sprite table, which
    // comes after this one.
    data.BasicEntities.push_back(BasicRecord("p/c", "p"));
    data.BasicEntities.push_back(BasicRecord("s/x", "s"));
    data.BasicEntities.push_back(BasicRecord("p", ""));
    auto sprite = std::make_unique<testing::FakeItemRecord>();
    sprite->common.Id = Id("s");
    data.Sprites.push_back(std::move(sprite));

    GameLoadingContext loading;
    loading.Hooks = &hooks;
    std::shared_ptr<World> world = World::Load(data, loading);
    ASSERT_EQ(world->EntityCount(), 5u);
    Entity* p = world->Get(Id("p"));
    Entity* c = world->Get(Id("p/c"));
    ASSERT_TRUE(p && c);
    EXPECT_EQ(c->Parent(), p);
    EXPECT_EQ(world->Get(Id("p/c/d"))->Parent(), c);
    // "p/c/d" must hang under "p/c" alone, so p has exactly one child.
    ASSERT_EQ(p->Children().size(), 1u);
    EXPECT_EQ(world->Get(Id("s/x"))->Parent(), world->Get(Id("s")));
    EXPECT_EQ(world->Get(Id("s"))->Kind(), EntityKind::Sprite);
}

TEST(WorldSaveData, UnsavedKindsAndEntitiesOnTheirWayOutAreLeftOutWithTheirSubtrees) {
    EntitySaveHooks hooks;
    hooks.Register(EntityKind::Sprite, FakeItemHooks(EntityKind::Sprite));
    World world;
    // No hooks are registered for Scrollbar, yet the save must not throw: this kind is skipped,
    // unlike a sprite without hooks.
    auto* bar = world.Add(std::make_unique<FakeItem>(Id("bar"), nullptr, EntityKind::Scrollbar), world.RenderItems(), true);
    BasicEntity* under = AddBasic(world, "bar/knob", bar);
    // A sprite could be saved by itself, but here its ancestor is left out. Saving it would leave
    // a record whose parent can't be found on load.
    world.Add(std::make_unique<FakeItem>(Id("bar/knob/pic"), under, EntityKind::Sprite), world.RenderItems(), true);
    AddBasic(world, "kept");
    auto* busy = world.Add(std::make_unique<FakeItem>(Id("fading"), nullptr, EntityKind::Sprite), world.RenderItems(), true);
    AddBasic(world, "fading/label", busy);
    world.FlushEntityCommands();
    // Its removal waits until it is idle; the save leaves it out with its subtree rather than bring it back.
    busy->idle = false;
    world.RequestDestroy(Id("fading"));
    world.FlushEntityCommands();
    // Makes sure the item is still in the World. Had the flush removed it, its absence from the
    // save would prove nothing.
    ASSERT_NE(world.Get(Id("fading")), nullptr);
    ASSERT_TRUE(world.SetAlias(Id("bar/knob"), "@knob"));

    WorldSaveData data = ReadBytes(SaveBytes(world, hooks), hooks);
    // Of the basic entities only "kept" remains: "bar/knob" went with the scrollbar and
    // "fading/label" with the item waiting for removal.
    ASSERT_EQ(data.BasicEntities.size(), 1u);
    EXPECT_EQ(data.BasicEntities[0]->Common().Id, Id("kept"));
    EXPECT_TRUE(data.Sprites.empty());

    GameLoadingContext loading;
    loading.Hooks = &hooks;
    std::shared_ptr<World> loaded = World::Load(data, loading);
    EXPECT_EQ(loaded->EntityCount(), 1u);
    EXPECT_EQ(loaded->GetByPath(1, "@knob"), nullptr) << "an alias of an entity not rebuilt is skipped";
}

TEST(WorldSaveData, AKindWithoutHooksCannotBeSavedOrRead) {
    EntitySaveHooks none;
    World world;
    world.Add(std::make_unique<FakeItem>(Id("pic"), nullptr, EntityKind::Sprite), world.RenderItems(), true);
    GameSavingContext saving(world, none);
    // A kind that should be saved but has no hooks is an error, so its entities are never dropped
    // silently.
    EXPECT_THROW(world.ToSaveData(saving), NotSupportedException);

    EntitySaveHooks hooks;
    hooks.Register(EntityKind::Sprite, FakeItemHooks(EntityKind::Sprite));
    const std::vector<std::uint8_t> bytes = SaveBytes(world, hooks);
    platform::MsgPackReader r(bytes);
    // The bytes are valid and were written with hooks; only the reading side lacks them. Read must
    // refuse, since it can't tell how such a record is laid out.
    EXPECT_THROW(WorldSaveData::Read(r, none), NotSupportedException);
}

// One row of the table below: build fills empty save data, and expect receives the load as a
// callable and checks which exception it throws.
struct BadLoad {
    const char* name;
    std::function<void(WorldSaveData&)> build;
    std::function<void(const std::function<void()>&)> expect;
};

template <typename E>
std::function<void(const std::function<void()>&)> Throws() {
    // EXPECT_THROW needs its type at compile time. Wrapping it here lets rows with different
    // exception types share one function type. An exception derived from E passes as well.
    return [](const std::function<void()>& f) { EXPECT_THROW(f(), E); };
}

TEST(WorldSaveData, BadSavesFailToLoad) {
    const std::vector<BadLoad> cases = {
        {"missing parent", [](WorldSaveData& d) { d.BasicEntities.push_back(BasicRecord("a/b", "a")); },
         Throws<KeyNotFoundException>()},
        {"own parent", [](WorldSaveData& d) { d.BasicEntities.push_back(BasicRecord("a", "a")); },
         Throws<FormatException>()},
        {"parent cycle",
         [](WorldSaveData& d) {
             // Each names the other as parent, so both parents exist but neither entity can be
             // built first. The error differs from the one for a missing parent.
             d.BasicEntities.push_back(BasicRecord("a", "b"));
             d.BasicEntities.push_back(BasicRecord("b", "a"));
         },
         Throws<FormatException>()},
        {"alias with a wildcard",
         [](WorldSaveData& d) {
             d.BasicEntities.push_back(BasicRecord("a", ""));
             d.Aliases.emplace_back("@a*", Id("a"));
         },
         Throws<ArgumentException>()},
        {"nesting beyond the limit",
         [](WorldSaveData& d) {
             // Builds a chain from e0 to e1099, each under the one before. All the parents exist,
             // so it is the depth of 1100 alone that must be refused.
             d.BasicEntities.push_back(BasicRecord("e0", ""));
             for (int i = 1; i < 1100; ++i)
                 d.BasicEntities.push_back(BasicRecord("e" + std::to_string(i), "e" + std::to_string(i - 1)));
         },
         Throws<FormatException>()},
        {"sprite without hooks",
         [](WorldSaveData& d) {
             auto sprite = std::make_unique<testing::FakeItemRecord>();
             sprite->common.Id = Id("s");
             d.Sprites.push_back(std::move(sprite));
         },
         Throws<NotSupportedException>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorldSaveData data;
        c.build(data);
        GameLoadingContext loading;
        // No case has hooks. Basic entities load without them, so only the sprite case fails for
        // that reason.
        EntitySaveHooks none;
        loading.Hooks = &none;
        c.expect([&] { World::Load(data, loading); });
    }
}

// The type of exception is left open here; what counts is that no malformed input yields a result.
TEST(WorldSaveData, MalformedBytesAreReadErrors) {
    EntitySaveHooks hooks;
    std::vector<std::uint8_t> good = SaveBytes(World(), hooks);
    // In the last entry 0xDD opens an array with a four-byte count, here 0x7FFFFFFF = 2147483647,
    // and no elements follow. The read must end in an exception in spite of that count.
    std::vector<std::vector<std::uint8_t>> bad = {
        Bytes({0x9A, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}), // ten fields
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),                   // truncated
        Bytes({0x9B, 0x91, 0x92, 0xA2, '@', 'a', 0x92, 0x00, 0xA3, 'a', '/', '*'}), // alias target with a wildcard
        Bytes({0x9B, 0x90, 0xDD, 0x7F, 0xFF, 0xFF, 0xFF}),                          // a count far beyond the bytes
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        platform::MsgPackReader r(bad[i]);
        EXPECT_ANY_THROW(WorldSaveData::Read(r, hooks)) << i;
    }
}

} // namespace
} // namespace kv::engine

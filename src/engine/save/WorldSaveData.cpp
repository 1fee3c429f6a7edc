/*
 * Converts a saved World to and from a MessagePack array holding the aliases and then one table
 * per entity kind. A table carries no kind of its own: its position alone tells which records it
 * holds. Basic and script thread records have their readers built in, while the other kinds are
 * read through the hooks that their layers register.
 */
#include "engine/save/WorldSaveData.h"

#include "common/Errors.h"

namespace kv::engine {

using platform::MsgPackReader;
using platform::MsgPackWriter;

namespace {

// Used for the error messages of ReadTable, not for the saved data.
const char* TableName(EntityKind kind) {
    switch (kind) {
    case EntityKind::Basic: return "basic entities";
    case EntityKind::VmThread: return "script thread entities";
    case EntityKind::Image: return "images";
    case EntityKind::ColorSource: return "colour sources";
    case EntityKind::AlphaMask: return "alpha masks";
    case EntityKind::DialogueBox: return "dialogue boxes";
    case EntityKind::DialoguePage: return "dialogue pages";
    case EntityKind::TextBlock: return "text blocks";
    case EntityKind::Sprite: return "sprites";
    case EntityKind::Cube: return "cubes";
    default: return "entities";
    }
}

void WriteTable(MsgPackWriter& w, const EntitySaveTable& table) {
    w.WriteArrayHeader(static_cast<std::uint32_t>(table.size()));
    for (const auto& record : table) record->Write(w);
}

// Records are read one by one, never reserved for the count: a count is bounded only by the bytes that follow.
EntitySaveTable ReadTable(MsgPackReader& r, EntityKind kind, const EntitySaveHooks& hooks) {
    const std::uint32_t count = r.ReadArrayHeader();
    EntitySaveTable table;
    // Returned before a reader is looked for, so a save without cubes loads even when no hook for
    // cubes is registered.
    if (count == 0) return table;
    std::unique_ptr<IEntitySaveData> (*native)(MsgPackReader&) = nullptr;
    if (kind == EntityKind::Basic) native = &BasicEntitySaveData::Read;
    else if (kind == EntityKind::VmThread) native = &VmThreadRecord::Read;
    // Hooks are asked only about kinds without a built-in reader; one registered for basic or
    // script thread entities is not used here.
    const EntityKindSaveHooks* hook = native ? nullptr : hooks.Find(kind);
    if (!native && (!hook || !hook->Read))
        throw NotSupportedException(std::string("The save holds ") + TableName(kind) +
                                    ", which this build cannot restore.");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<IEntitySaveData> record = native ? native(r) : hook->Read(r);
        // Refusing null here means the tables that are read hold none, and code such as
        // ReserveSavedThreadIds dereferences their records without a test.
        if (!record) throw FormatException(std::string("A saved record of ") + TableName(kind) + " could not be read.");
        table.push_back(std::move(record));
    }
    return table;
}

} // namespace

// The entries point into this object, so the array must not be used after the object is gone. Its
// order is the order in which Write lays out the tables.
std::array<WorldSaveData::Table, 10> WorldSaveData::EnumerateEntityTables() const {
    return {{{EntityKind::Basic, &BasicEntities},
             {EntityKind::VmThread, &VmThreads},
             {EntityKind::Image, &Images},
             {EntityKind::ColorSource, &ColorSources},
             {EntityKind::AlphaMask, &AlphaMasks},
             {EntityKind::DialogueBox, &DialogueBoxes},
             {EntityKind::DialoguePage, &DialoguePages},
             {EntityKind::TextBlock, &TextBlocks},
             {EntityKind::Sprite, &Sprites},
             {EntityKind::Cube, &Cubes}}};
}

// Gives the table itself for filling. A new kind needs a case here as well as an entry in
// EnumerateEntityTables, or reading it ends in the error below.
EntitySaveTable& WorldSaveData::TableOf(EntityKind kind) {
    switch (kind) {
    case EntityKind::Basic: return BasicEntities;
    case EntityKind::VmThread: return VmThreads;
    case EntityKind::Image: return Images;
    case EntityKind::ColorSource: return ColorSources;
    case EntityKind::AlphaMask: return AlphaMasks;
    case EntityKind::DialogueBox: return DialogueBoxes;
    case EntityKind::DialoguePage: return DialoguePages;
    case EntityKind::TextBlock: return TextBlocks;
    case EntityKind::Sprite: return Sprites;
    case EntityKind::Cube: return Cubes;
    default: throw ArgumentOutOfRangeException("kind", "No table of a saved World holds this kind of entity.");
    }
}

void WorldSaveData::Write(MsgPackWriter& w) const {
    // One element for the aliases and ten for the tables. A change to the number of tables must
    // change this count and the one in Read.
    w.WriteArrayHeader(11);
    w.WriteArrayHeader(static_cast<std::uint32_t>(Aliases.size()));
    for (const auto& [alias, target] : Aliases) {
        w.WriteArrayHeader(2);
        w.WriteString(alias);
        WriteEntityId(w, target);
    }
    for (const Table& table : EnumerateEntityTables()) WriteTable(w, *table.Records);
}

std::vector<std::uint8_t> WorldSaveData::Write() const {
    MsgPackWriter w;
    Write(w);
    return w.TakeBuffer();
}

WorldSaveData WorldSaveData::Read(MsgPackReader& r, const EntitySaveHooks& hooks) {
    // A save with another number of elements is refused at once, before any table could be given
    // to the wrong reader.
    r.ExpectArrayHeader(11);
    WorldSaveData data;
    const std::uint32_t aliases = r.ReadArrayHeader();
    for (std::uint32_t i = 0; i < aliases; ++i) {
        r.ExpectArrayHeader(2);
        // Alias and target are read in separate statements because the order of evaluating two
        // arguments in one call is not fixed, and the alias comes first in the bytes.
        std::string alias = r.ReadString();
        EntityId target = ReadEntityId(r);
        data.Aliases.emplace_back(std::move(alias), std::move(target));
    }
    // WorldSaveTableKinds must list the kinds in the order of EnumerateEntityTables; otherwise the
    // bytes of one kind would reach the reader of another.
    for (EntityKind kind : WorldSaveTableKinds) data.TableOf(kind) = ReadTable(r, kind, hooks);
    return data;
}

} // namespace kv::engine

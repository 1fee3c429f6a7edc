// Golden bytes and round trips of entity ids and the common entity records.
#include "common/Errors.h"
#include "engine/entities/Entity.h"
#include "engine/entities/EntitySaveData.h"
#include "engine/entities/VmThread.h"

#include "support/MsgPackBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::engine {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::ReadBack;
using testing::Written;

// Checks saved entity ids and records against hand-written MessagePack bytes in both directions: a
// record is written and compared with the bytes, then the same bytes are read back and compared
// with the record. Records nest as arrays, an id being a pair of context and path, so one wrong
// header shifts what follows it. The last test feeds broken ids to the readers and expects
// exceptions. The bytes here are a default id: context 0, with nil for the path.
const Bytes noId{0x92, 0x00, 0xC0};

TEST(EntityRecords, EntitySaveDataGoldenBytes) {
    EntitySaveData d;
    d.IsEnabled = true;
    d.IsLocked = false;
    // Context 300 is too large for one byte, so it is written as 0xCD 0x01 0x2C (1 × 256 + 44).
    // The path has 14 characters, which gives the string header 0xA0 + 14 = 0xAE.
    d.Id = EntityId("menu/MouseOver", 300);
    d.Parent = EntityId("menu", 300);
    d.FocusData[2] = EntityId("b", 5);
    const Bytes id = Cat({{0x92, 0xCD, 0x01, 0x2C, 0xAE}, Bytes{'m', 'e', 'n', 'u', '/', 'M', 'o', 'u', 's', 'e', 'O', 'v', 'e', 'r'}});
    const Bytes parent{0x92, 0xCD, 0x01, 0x2C, 0xA4, 'm', 'e', 'n', 'u'};
    // Both ids precede the two flags on the wire, although the struct lists the flags first. The
    // four focus slots follow as an array, unset ones included.
    const Bytes bytes = Cat({{0x95}, id, parent, {0xC3, 0xC2, 0x94}, noId, noId, {0x92, 0x05, 0xA1, 'b'}, noId});
    EXPECT_EQ(Written(d), bytes);

    EntitySaveData back = ReadBack<EntitySaveData>(bytes);
    EXPECT_EQ(back, d);
    // The name start survives the load, so the entity is still a choice state child.
    EXPECT_EQ(back.Id.NameStart(), 5);
    EXPECT_EQ(back.Id.Name(), "MouseOver");
    EXPECT_EQ(back.Id.Hash(), d.Id.Hash());
    EXPECT_TRUE(back.FocusData[0].IsDefault());

    BasicEntity menu(back.Parent, nullptr);
    BasicEntity state(back.Id, &menu);
    EXPECT_NE(menu.GetUiElement(), nullptr);  // a loaded menu is still a choice
}

TEST(EntityRecords, VmThreadSaveDataGoldenBytes) {
    VmThreadSaveData d{{false, true, EntityId("t", 1), {}, {}}, 70000, "ch1"};
    const Bytes common = Cat({{0x95, 0x92, 0x01, 0xA1, 't'}, noId, {0xC2, 0xC3, 0x94}, noId, noId, noId, noId});
    // 70000 is 0x00011170, hence the four-byte form.
    const Bytes bytes = Cat({{0x93}, common, {0xCE, 0x00, 0x01, 0x11, 0x70, 0xA3, 'c', 'h', '1'}});
    EXPECT_EQ(Written(d), bytes);
    EXPECT_EQ(ReadBack<VmThreadSaveData>(bytes), d);

    // An unset target still takes its place as nil, so the array header stays at three.
    d.Target.reset();
    d.ThreadId = 9;
    const Bytes noTarget = Cat({{0x93}, common, {0x09, 0xC0}});
    EXPECT_EQ(Written(d), noTarget);
    EXPECT_EQ(ReadBack<VmThreadSaveData>(noTarget), d);
}

TEST(EntityRecords, MalformedRecordsAreRefused) {
    struct Case { const char* what; Bytes bytes; };
    const Case cases[] = {
        {"id of 3", {0x93, 0x00, 0xA1, 'a', 0xC0}},
        {"negative context", {0x92, 0xFF, 0xA1, 'a'}},
        {"context past 32 bits", {0x92, 0xCF, 0, 0, 0, 1, 0, 0, 0, 0, 0xA1, 'a'}},
        {"path not a string", {0x92, 0x00, 0x05}},
        {"truncated", {0x92, 0x00, 0xA3, 'a'}},
    };
    for (const auto& c : cases) EXPECT_THROW(ReadBack<EntitySaveData>(Cat({{0x95}, c.bytes})), Exception) << c.what;

    struct PathCase { Bytes bytes; const char* message; };
    const PathCase paths[] = {
        {{0x92, 0x01, 0xA2, 'a', '*'}, "An EntityPath, unlike a regularEntityQuery, cannot contain wildcard characters."},
        {{0x92, 0x01, 0xA4, 'a', '/', '@', 'b'}, "Only the root of an EntityPathmay refer to an alias."},
    };
    for (const auto& c : paths) {
        try {
            platform::MsgPackReader r(c.bytes);
            ReadEntityId(r);
            // Reached only if the reader accepts the path. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << c.message;
        } catch (const ArgumentException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

} // namespace
} // namespace kv::engine

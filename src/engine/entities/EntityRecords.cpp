// MessagePack forms of entity ids and the common entity records.
#include "engine/entities/EntitySaveData.h"
#include "engine/entities/VmThread.h"
#include "script/primitives/EntityPath.h"

namespace kv::engine {

using platform::MsgPackReader;
using platform::MsgPackWriter;

// The array has two elements even for the default id, whose path is written as nil. An id with an
// empty path writes an empty string, so the two stay distinct.
void WriteEntityId(MsgPackWriter& w, const EntityId& id) {
    w.WriteArrayHeader(2);
    w.WriteUInt(id.Context());
    if (id.IsDefault()) w.WriteNil();
    else w.WriteString(id.Path());
}

EntityId ReadEntityId(MsgPackReader& r) {
    r.ExpectArrayHeader(2);
    std::uint32_t context = r.ReadUInt32();
    // The context read above is dropped here: a nil path yields the default id, with context 0.
    if (r.TryReadNil()) return {};
    // Parsing raises the path errors of a wildcard or an alias below the root; the parse gives the name start.
    script::EntityPath path = script::EntityPath::Parse(r.ReadStringView());
    return EntityId(path.Value(), path.NameStart(), context);
}

// Fields carry no names, so their order and the two array sizes must change together with Read.
void EntitySaveData::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(5);
    WriteEntityId(w, Id);
    WriteEntityId(w, Parent);
    w.WriteBool(IsEnabled);
    w.WriteBool(IsLocked);
    w.WriteArrayHeader(4);
    for (const EntityId& f : FocusData) WriteEntityId(w, f);
}

EntitySaveData EntitySaveData::Read(MsgPackReader& r) {
    r.ExpectArrayHeader(5);
    EntitySaveData d;
    d.Id = ReadEntityId(r);
    d.Parent = ReadEntityId(r);
    d.IsEnabled = r.ReadBool();
    d.IsLocked = r.ReadBool();
    r.ExpectArrayHeader(4);
    // Replaces each of the four ids in stored order; a neighbour that was not set comes back as
    // the default id.
    for (EntityId& f : d.FocusData) f = ReadEntityId(r);
    return d;
}

void VmThreadSaveData::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(3);
    Common.Write(w);
    w.WriteUInt(ThreadId);
    if (Target) w.WriteString(*Target);
    else w.WriteNil();
}

// A nil target leaves the optional empty, which is not the same as an empty string.
VmThreadSaveData VmThreadSaveData::Read(MsgPackReader& r) {
    r.ExpectArrayHeader(3);
    VmThreadSaveData d;
    d.Common = EntitySaveData::Read(r);
    d.ThreadId = r.ReadUInt32();
    if (!r.TryReadNil()) d.Target = r.ReadString();
    return d;
}

} // namespace kv::engine

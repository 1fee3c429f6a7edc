/*
 * Writes and reads save records as nested MessagePack arrays, from a process down through its
 * threads, frames and stack values to curves and coordinates. Each writer has a reader that takes
 * the same elements in the same order. A field is known only by its position, so a change to one
 * side needs the same change on the other. Fixed-size records go through ExpectArray and must have
 * the exact count, while a coordinate may carry extra elements.
 */
#include "script/vm/SavedScriptState.h"

#include "common/Errors.h"
#include "platform/msgpack/MsgPackRecords.h"

#include <bit>
#include <cmath>

namespace kv::script {

using platform::MsgPackReader;
using platform::MsgPackWriter;
using platform::WriteOptional;

void ThrowBadSave(const std::string& what) { throw FormatException("Invalid saved script state: " + what + "."); }

namespace {

// Records are read element by element without reserving for the counts: a count is only bounded by the bytes
// left, and one byte per element would still let a small save ask for a large allocation.
std::uint32_t ExpectArray(MsgPackReader& r, std::uint32_t count, const char* what) {
    // Taken before the header is read, so the message points at the array itself and not at its
    // first element.
    const auto at = r.Position();
    const auto n = r.ReadArrayHeader();
    if (n != count)
        ThrowBadSave(std::string(what) + " at offset " + std::to_string(at) + " has " + std::to_string(n) +
                     " fields instead of " + std::to_string(count));
    return n;
}

} // namespace

// The layouts are [0, value, relative], [1, alignment, anchor] and [2]. ReadCoordinate switches on
// the same literals, so these numbers belong to the save format and do not follow the numbering of
// KvCoordinateKind.
void WriteCoordinate(MsgPackWriter& w, const KvCoordinate& c) {
    switch (c.Kind()) {
    case KvCoordinateKind::Value:
        w.WriteArrayHeader(3);
        w.WriteInt(0);
        w.WriteFloat(c.Value());
        w.WriteBool(c.IsRelative());
        break;
    case KvCoordinateKind::Alignment:
        w.WriteArrayHeader(3);
        w.WriteInt(1);
        // Unlike the kind, this is the enum's own number, so renumbering KvAlignment would change
        // the meaning of existing saves.
        w.WriteInt(static_cast<std::int32_t>(c.Alignment()));
        w.WriteFloat(c.Anchor());
        break;
    case KvCoordinateKind::Inherit:
        w.WriteArrayHeader(1);
        w.WriteInt(2);
        break;
    }
}

KvCoordinate ReadCoordinate(MsgPackReader& r) {
    const auto count = r.ReadArrayHeader();
    if (count < 1) ThrowBadSave("a coordinate has no kind");
    const auto kind = r.ReadInt32();
    KvCoordinate result;
    // Counts the elements consumed so far, the kind included; each case that reads fields raises
    // it to its own total.
    std::uint32_t used = 1;
    switch (kind) {
    case 0: {
        if (count < 3) ThrowBadSave("a value coordinate lacks its fields");
        const float value = r.ReadFloat();
        const bool relative = r.ReadBool();
        result = KvCoordinate::FromValue(value, relative);
        used = 3;
        break;
    }
    case 1: {
        if (count < 3) ThrowBadSave("an alignment coordinate lacks its fields");
        const auto alignment = r.ReadInt32();
        // Checked before the cast, so no number outside 0 to 4 becomes a KvAlignment.
        if (alignment < 0 || alignment > 4) ThrowBadSave("unknown alignment " + std::to_string(alignment));
        const float anchor = r.ReadFloat();
        result = KvCoordinate::FromAlignment(static_cast<KvAlignment>(alignment), anchor);
        used = 3;
        break;
    }
    case 2: result = KvCoordinate::Inherit(); break;
    default: ThrowBadSave("unknown coordinate kind " + std::to_string(kind));
    }
    // Leftover elements would otherwise be read as the field that follows the coordinate. With a
    // count of 5 and kind 0, used is 3 and two elements are skipped.
    for (; used < count; ++used) r.Skip();
    return result;
}

// A curve is an array of segments, each an array of four points, each point an [X, Y] pair of
// coordinates. The header takes its count from Size(), which must equal the number of segments the
// loop writes, or the reader loses its place.
void WriteCompositeBezier(MsgPackWriter& w, const CompositeBezier& curve) {
    w.WriteArrayHeader(static_cast<std::uint32_t>(curve.Size()));
    for (const auto& s : curve.Segments()) {
        w.WriteArrayHeader(4);
        for (const auto* p : {&s.P0, &s.P1, &s.P2, &s.P3}) {
            w.WriteArrayHeader(2);
            WriteCoordinate(w, p->X);
            WriteCoordinate(w, p->Y);
        }
    }
}

// Mirrors the writer level by level. A count of zero is accepted and gives a curve built from no
// segments.
CompositeBezier ReadCompositeBezier(MsgPackReader& r) {
    const auto count = r.ReadArrayHeader();
    std::vector<CubicBezierSegment> segments;
    for (std::uint32_t i = 0; i < count; ++i) {
        ExpectArray(r, 4, "a curve segment");
        CubicBezierSegment s;
        for (auto* p : {&s.P0, &s.P1, &s.P2, &s.P3}) {
            ExpectArray(r, 2, "a control point");
            p->X = ReadCoordinate(r);
            p->Y = ReadCoordinate(r);
        }
        segments.push_back(s);
    }
    return CompositeBezier(std::move(segments));
}

// The tag is the number of the BuiltInType, so renumbering that enum would break existing saves.
// ReadConstantValue expects one element for Uninitialized and Null and two for the rest, so a type
// moved between these cases must be moved there as well.
void WriteConstantValue(MsgPackWriter& w, const ConstantValue& v) {
    switch (v.Type()) {
    case BuiltInType::Uninitialized:
    case BuiltInType::Null:
        w.WriteArrayHeader(1);
        w.WriteInt(static_cast<std::int32_t>(v.Type()));
        return;
    case BuiltInType::String:
        w.WriteArrayHeader(2);
        w.WriteInt(static_cast<std::int32_t>(v.Type()));
        w.WriteString(v.Text());
        return;
    case BuiltInType::BezierCurve:
        w.WriteArrayHeader(2);
        w.WriteInt(static_cast<std::int32_t>(v.Type()));
        // A value without a curve is saved as an empty one, so after loading it holds an empty
        // curve and the difference is lost.
        WriteCompositeBezier(w, v.Curve() ? *v.Curve() : CompositeBezier());
        return;
    default:
        w.WriteArrayHeader(2);
        w.WriteInt(static_cast<std::int32_t>(v.Type()));
        // The payload goes out as its 32 raw bits in a signed integer, so a number comes back bit
        // for bit, with no rounding and with -0 and NaN kept.
        w.WriteInt(std::bit_cast<std::int32_t>(v.RawPayload()));
        return;
    }
}

ConstantValue ReadConstantValue(MsgPackReader& r) {
    const auto count = r.ReadArrayHeader();
    if (count < 1) ThrowBadSave("a value has no type");
    const auto tag = r.ReadInt32();
    // The range test comes before the cast because both the expected count and the switch below
    // rely on a known type.
    if (tag < 0 || tag > 7) ThrowBadSave("unknown value type " + std::to_string(tag));
    const auto type = static_cast<BuiltInType>(tag);
    const std::uint32_t expected = type == BuiltInType::Uninitialized || type == BuiltInType::Null ? 1 : 2;
    // Exact in both directions: a Null with a payload is refused just like a String without one.
    if (count != expected) ThrowBadSave("a value of type " + std::string(BuiltInTypeName(type)) + " has " +
                                        std::to_string(count) + " elements");
    switch (type) {
    case BuiltInType::Uninitialized: return ConstantValue::FromRawPayload(BuiltInType::Uninitialized, 0);
    case BuiltInType::Null: return ConstantValue::Null();
    case BuiltInType::String: return ConstantValue::String(r.ReadString());
    case BuiltInType::BezierCurve: return ConstantValue::BezierCurve(ReadCompositeBezier(r));
    case BuiltInType::Boolean: {
        const auto payload = r.ReadInt32();
        if (payload != 0 && payload != 1) ThrowBadSave("a truth value of " + std::to_string(payload));
        return ConstantValue::Boolean(payload != 0);
    }
    case BuiltInType::BuiltInConstant: {
        const auto payload = r.ReadInt32();
        // Bounded before the cast, so the largest code accepted is BuiltInConstantCount - 1.
        if (payload < 0 || payload >= BuiltInConstantCount) ThrowBadSave("unknown constant " + std::to_string(payload));
        return ConstantValue::BuiltInConstant(static_cast<BuiltInConstant>(payload));
    }
    default: {
        // Undoes the writer's bit cast: 1065353216 is 0x3F800000, which becomes 1.0f. A type that
        // is not Numeric is taken as DeltaNumeric here, so a new type needs its own case above and
        // a wider tag range.
        const auto bits = std::bit_cast<std::uint32_t>(r.ReadInt32());
        const float f = std::bit_cast<float>(bits);
        return type == BuiltInType::Numeric ? ConstantValue::Numeric(f) : ConstantValue::DeltaNumeric(f);
    }
    }
}

void CallFrameDump::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(3);
    w.WriteString(ModuleName);
    w.WriteUInt(ProgramCounter);
    w.WriteUInt(SubroutineIndex);
}

CallFrameDump CallFrameDump::Read(MsgPackReader& r) {
    ExpectArray(r, 3, "a call frame");
    CallFrameDump d;
    d.ModuleName = r.ReadString();
    d.ProgramCounter = r.ReadUInt32();
    d.SubroutineIndex = r.ReadInteger<std::uint16_t>();
    return d;
}

// The header promises ten elements, and each statement or array below must supply exactly one. An
// absent optional still takes its place, as a nil, so that the later fields keep their positions.
// A new field means raising the count here and in Read.
void KvScriptThreadDump::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(10);
    w.WriteUInt(Id);
    w.WriteUInt(CreatorId);
    WriteOptional(w, ModuleName, [&](const std::string& s) { w.WriteString(s); });
    w.WriteArrayHeader(static_cast<std::uint32_t>(Frames.size()));
    for (const auto& f : Frames) f.Write(w);
    w.WriteArrayHeader(static_cast<std::uint32_t>(Stack.size()));
    for (const auto& v : Stack) WriteConstantValue(w, v);
    WriteOptional(w, SuspendedAtMilliseconds, [&](double d) { w.WriteDouble(d); });
    WriteOptional(w, SleepMilliseconds, [&](double d) { w.WriteDouble(d); });
    WriteOptional(w, DialoguePage, [&](const std::string& s) { w.WriteString(s); });
    w.WriteBool(SelectFlag);
    WriteOptional(w, JoinedById, [&](std::uint32_t id) { w.WriteUInt(id); });
}

KvScriptThreadDump KvScriptThreadDump::Read(MsgPackReader& r) {
    ExpectArray(r, 10, "a thread");
    KvScriptThreadDump d;
    d.Id = r.ReadUInt32();
    d.CreatorId = r.ReadUInt32();
    // A nil leaves the optional empty; otherwise the value is still unread and the typed read
    // takes it. The other optionals work the same way.
    if (!r.TryReadNil()) d.ModuleName = r.ReadString();
    const auto frames = r.ReadArrayHeader();
    for (std::uint32_t i = 0; i < frames; ++i) d.Frames.push_back(CallFrameDump::Read(r));
    const auto values = r.ReadArrayHeader();
    for (std::uint32_t i = 0; i < values; ++i) d.Stack.push_back(ReadConstantValue(r));
    if (!r.TryReadNil()) d.SuspendedAtMilliseconds = r.ReadDouble();
    if (!r.TryReadNil()) d.SleepMilliseconds = r.ReadDouble();
    if (!r.TryReadNil()) d.DialoguePage = r.ReadString();
    d.SelectFlag = r.ReadBool();
    if (!r.TryReadNil()) d.JoinedById = r.ReadUInt32();
    return d;
}

void KvScriptProcessDump::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(4);
    w.WriteUInt(Id);
    w.WriteDouble(ClockMilliseconds);
    w.WriteArrayHeader(static_cast<std::uint32_t>(Threads.size()));
    for (const auto& t : Threads) t.Write(w);
    w.WriteUInt(MainThreadId);
}

// Reads the threads in their saved order. The ids are taken as they come: whether MainThreadId
// names one of Threads is a question for the restore.
KvScriptProcessDump KvScriptProcessDump::Read(MsgPackReader& r) {
    ExpectArray(r, 4, "a process");
    KvScriptProcessDump d;
    d.Id = r.ReadUInt32();
    d.ClockMilliseconds = r.ReadDouble();
    const auto threads = r.ReadArrayHeader();
    for (std::uint32_t i = 0; i < threads; ++i) d.Threads.push_back(KvScriptThreadDump::Read(r));
    d.MainThreadId = r.ReadUInt32();
    return d;
}

// The pair list sits inside an outer array of one element, so an empty table is [[]]. Each pair is
// [name or nil, value].
void VariableDump::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(1);
    w.WriteArrayHeader(static_cast<std::uint32_t>(Pairs.size()));
    for (const auto& [name, value] : Pairs) {
        w.WriteArrayHeader(2);
        WriteOptional(w, name, [&](const std::string& s) { w.WriteString(s); });
        WriteConstantValue(w, value);
    }
}

VariableDump VariableDump::Read(MsgPackReader& r) {
    ExpectArray(r, 1, "a variable table");
    const auto count = r.ReadArrayHeader();
    VariableDump d;
    for (std::uint32_t i = 0; i < count; ++i) {
        ExpectArray(r, 2, "a variable");
        std::optional<std::string> name;
        if (!r.TryReadNil()) name = r.ReadString();
        // The name is read in its own statement above because the evaluation order of call
        // arguments is unspecified, and the name comes first in the stream. Order and duplicate
        // names are kept as saved.
        d.Pairs.emplace_back(std::move(name), ReadConstantValue(r));
    }
    return d;
}

} // namespace kv::script

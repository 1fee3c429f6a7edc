// MessagePack forms of the animation records.
#include "engine/SaveRecords.h"
#include "engine/animations/Animation.h"
#include "engine/animations/AnimationSaveData.h"

#include "common/Errors.h"

namespace kv::engine {

using platform::MsgPackReader;
using platform::MsgPackWriter;

// The record is positional: the four values go out in the order Read takes them back, so both must
// change together. HasStarted and IsCompleted are not written; ApplyTo derives the first from
// Elapsed.
void AnimationSaveData::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(4);
    w.WriteFloat(DurationMilliseconds);
    w.WriteInt(Easing);
    w.WriteBool(Repeat);
    w.WriteFloat(Elapsed);
}

AnimationSaveData AnimationSaveData::Read(MsgPackReader& r) {
    r.ExpectArrayHeader(4);
    AnimationSaveData d;
    // Taken with the plain float read because the conversion below does the checking. Its result
    // is discarded; it is called only to throw for NaN, infinities and durations whose tick count
    // does not fit 64 bits.
    d.DurationMilliseconds = r.ReadFloat();
    // A duration that is not a number is the overflow of a time span, as when the animation is rebuilt.
    AnimationWithDuration::DurationFromMilliseconds(d.DurationMilliseconds);
    d.Easing = r.ReadInt32();
    d.Repeat = r.ReadBool();
    // A NaN here would stay NaN through every addition of dt, and IsFinished would compare false
    // forever, so the animation could never end.
    d.Elapsed = ReadFiniteFloat(r);
    return d;
}

void FloatAnimationSaveData::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(3);
    // The common state is nested as an array of its own, so it counts as one element of the three.
    Animation.Write(w);
    w.WriteFloat(Start);
    w.WriteFloat(End);
}

FloatAnimationSaveData FloatAnimationSaveData::Read(MsgPackReader& r) {
    r.ExpectArrayHeader(3);
    FloatAnimationSaveData d;
    d.Animation = AnimationSaveData::Read(r);
    d.Start = ReadFiniteFloat(r);
    d.End = ReadFiniteFloat(r);
    return d;
}

void Vector3AnimationSaveData::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(3);
    Animation.Write(w);
    WriteVector3(w, Start);
    WriteVector3(w, End);
}

Vector3AnimationSaveData Vector3AnimationSaveData::Read(MsgPackReader& r) {
    r.ExpectArrayHeader(3);
    Vector3AnimationSaveData d;
    d.Animation = AnimationSaveData::Read(r);
    d.Start = ReadVector3(r);
    d.End = ReadVector3(r);
    return d;
}

void BezierAnimationSaveData::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(2);
    Animation.Write(w);
    // The curve is stored as a bare array of segments, each an array of four points, with no
    // wrapper for the curve itself.
    w.WriteArrayHeader(static_cast<std::uint32_t>(Curve.Segments.size()));
    for (const auto& s : Curve.Segments) {
        w.WriteArrayHeader(4);
        for (Vector2 p : {s.P0, s.P1, s.P2, s.P3}) WriteVector2(w, p);
    }
}

BezierAnimationSaveData BezierAnimationSaveData::Read(MsgPackReader& r) {
    r.ExpectArrayHeader(2);
    BezierAnimationSaveData d;
    d.Animation = AnimationSaveData::Read(r);
    std::uint32_t n = r.ReadArrayHeader();  // bounded by the bytes left
    d.Curve.Segments.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        r.ExpectArrayHeader(4);
        // The points are read in separate statements because their order in the data is fixed: P0,
        // P1, P2, P3, as the loop in Write emits them.
        ProcessedBezierSegment s;
        s.P0 = ReadVector2(r);
        s.P1 = ReadVector2(r);
        s.P2 = ReadVector2(r);
        s.P3 = ReadVector2(r);
        d.Curve.Segments.push_back(s);
    }
    // A record with zero segments is well-formed MessagePack, so it gets this far; it is refused
    // here with the same error the BezierMoveAnimation constructor would raise.
    d.Curve.ThrowIfEmpty();
    return d;
}

void TransitionAnimationSaveData::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(4);
    Animation.Write(w);
    w.WriteString(MaskPath);
    w.WriteFloat(Start);
    w.WriteFloat(End);
}

TransitionAnimationSaveData TransitionAnimationSaveData::Read(MsgPackReader& r) {
    r.ExpectArrayHeader(4);
    TransitionAnimationSaveData d;
    d.Animation = AnimationSaveData::Read(r);
    d.MaskPath = r.ReadString();
    d.Start = ReadFiniteFloat(r);
    d.End = ReadFiniteFloat(r);
    return d;
}

} // namespace kv::engine

// Pieces that save records share on top of the writer: vectors as arrays of their floats, and optional fields that
// are written as nil when absent.
#pragma once

#include "common/Vector.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <optional>

namespace kv::platform {

inline void WriteVector2(MsgPackWriter& w, Vector2 v) {
    w.WriteArrayHeader(2);
    w.WriteFloat(v.X);
    w.WriteFloat(v.Y);
}

inline void WriteVector3(MsgPackWriter& w, Vector3 v) {
    w.WriteArrayHeader(3);
    w.WriteFloat(v.X);
    w.WriteFloat(v.Y);
    w.WriteFloat(v.Z);
}

inline void WriteVector4(MsgPackWriter& w, Vector4 v) {
    w.WriteArrayHeader(4);
    w.WriteFloat(v.X);
    w.WriteFloat(v.Y);
    w.WriteFloat(v.Z);
    w.WriteFloat(v.W);
}

// `write` writes a present value; an absent one is nil.
template <typename T, typename Write>
void WriteOptional(MsgPackWriter& w, const std::optional<T>& value, Write&& write) {
    if (value) write(*value);
    else w.WriteNil();
}

} // namespace kv::platform

// Shared pieces of save records: vectors as arrays of floats, optional integers, and checked float reads.
#pragma once

#include "common/Vector.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackRecords.h"
#include "platform/msgpack/MsgPackWriter.h"
#include "script/primitives/KvColor.h"

#include <cstdint>
#include <optional>

namespace kv::engine {

using platform::WriteVector2;
using platform::WriteVector3;
using platform::WriteVector4;
Vector2 ReadVector2(platform::MsgPackReader& r);
Vector3 ReadVector3(platform::MsgPackReader& r);
Vector4 ReadVector4(platform::MsgPackReader& r);

// A 32-bit signed integer in its shortest form, or nil when absent.
void WriteOptionalInt(platform::MsgPackWriter& w, std::optional<std::int32_t> value);
std::optional<std::int32_t> ReadOptionalInt(platform::MsgPackReader& r);

// A float that must be finite: saved records are outside input and NaN or infinity would reach conversions.
float ReadFiniteFloat(platform::MsgPackReader& r);

// An RGBA byte colour as (R/255, G/255, B/255, 1); the colour's own alpha is ignored.
Vector4 ColorToVector(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
Vector4 ColorToVector(const script::KvColor& color);
// Stores and returns the colour with its alpha replaced.
Vector4 ColorWithAlpha(Vector4& color, float alpha);

} // namespace kv::engine

// Walks arbitrary bytes as MessagePack: every read must either succeed within the buffer or throw FormatException.
#include "platform/msgpack/MsgPackReader.h"

#include <cstddef>
#include <cstdint>

using kv::platform::MsgPackReader;
using kv::platform::MsgPackType;

namespace {
// Reads one value through the typed calls, descending at most `depth` levels; deeper containers are skipped.
void Walk(MsgPackReader& r, int depth) {
    switch (r.PeekType()) {
    case MsgPackType::Nil: r.ReadNil(); break;
    case MsgPackType::Boolean: r.ReadBool(); break;
    case MsgPackType::Integer:
        // An unsigned value above 2^63 - 1 does not fit ReadInt64, so it is tried again as
        // unsigned. A second FormatException leaves Walk and ends the walk.
        try {
            r.ReadInt64();
        } catch (const kv::FormatException&) {
            r.ReadUInt64();
        }
        break;
    case MsgPackType::Float:
        try {
            r.ReadFloat();
        } catch (const kv::FormatException&) {
            r.Skip();
        }
        break;
    case MsgPackType::String: r.ReadStringView(); break;
    case MsgPackType::Binary: r.ReadBinary(); break;
    case MsgPackType::Array:
        // The walk starts at depth 16, so sixteen nested containers are opened and a seventeenth
        // is skipped whole. That bounds the recursion and still consumes one complete value, which
        // keeps the parent's element count in step.
        if (depth == 0) {
            r.Skip();
            break;
        }
        for (std::uint32_t n = r.ReadArrayHeader(); n > 0; --n) Walk(r, depth - 1);
        break;
    case MsgPackType::Map:
        if (depth == 0) {
            r.Skip();
            break;
        }
        // A map header counts pairs, so a count of 2 consumes four values. Keys go through Walk
        // too and may be of any type.
        for (std::uint32_t n = r.ReadMapHeader(); n > 0; --n) {
            Walk(r, depth - 1);
            Walk(r, depth - 1);
        }
        break;
    case MsgPackType::Extension: r.Skip(); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MsgPackReader skipper({data, size});
    try {
        while (!skipper.IsAtEnd()) skipper.Skip();
    } catch (const kv::FormatException&) {
    }
    // A second reader starts again at the first byte, so input that stops the skipper is still
    // walked.
    MsgPackReader walker({data, size});
    try {
        while (!walker.IsAtEnd()) Walk(walker, 16);
    } catch (const kv::FormatException&) {
    }
    if (walker.Position() > size || skipper.Position() > size) __builtin_trap();
    return 0;
}

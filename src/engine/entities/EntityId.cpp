/*
 * Builds the hash that lets ids be compared and looked up quickly, from the path's text and the
 * mixed context. The text hash starts from a random seed, so values hold only within one run.
 */
#include "engine/entities/EntityId.h"

#include <random>

namespace kv::engine {

namespace {
// Drawn once, on first use; a second draw would make equal paths hash differently.
std::uint32_t ProcessSeed() {
    static const std::uint32_t seed = [] {
        std::random_device rd;
        return static_cast<std::uint32_t>(rd());
    }();
    return seed;
}
} // namespace

std::uint32_t EntityId::HashText(std::string_view text) {
    std::uint32_t h = 2166136261u ^ ProcessSeed();
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::uint32_t EntityId::MixContext(std::uint32_t x) {
    // A bijection of 32-bit values: xor-shifts and odd multipliers are each invertible.
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return x;
}

EntityId::EntityId(std::string path, std::int32_t nameStart, std::uint32_t context)
    : path_(std::move(path)), context_(context), hasPath_(true) {
    // A start equal to the size is allowed and gives an empty name; anything outside falls back to
    // 0, which keeps Name's substr in range.
    nameStart_ = nameStart >= 0 && static_cast<std::size_t>(nameStart) <= path_.size() ? nameStart : 0;
    hash_ = static_cast<std::int32_t>(HashText(path_) ^ MixContext(context_));
}

// For "a/b" the slash is at 1, so the name starts at 2. The hash ignores the start, so setting it
// afterwards is fine.
EntityId::EntityId(std::string path, std::uint32_t context) : EntityId(std::move(path), 0, context) {
    auto slash = path_.rfind('/');
    nameStart_ = slash == std::string::npos ? 0 : static_cast<std::int32_t>(slash + 1);
}

} // namespace kv::engine

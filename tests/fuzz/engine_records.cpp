// Feeds arbitrary bytes to the readers of entity and animation save records.
#include "engine/animations/AnimationSaveData.h"
#include "engine/entities/EntitySaveData.h"
#include "engine/entities/VmThread.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {
// Uses the first input byte to pick a save record type and parses the rest as MessagePack with
// that type's Read. Try drops the record and swallows kv::Exception, so rejected input counts as a
// normal run, while other exceptions escape to the fuzzer.
template <typename R>
void Try(std::span<const std::uint8_t> data) {
    try {
        kv::platform::MsgPackReader r(data);
        (void)R::Read(r);
    } catch (const kv::Exception&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a selector byte, size - 1 would wrap around to a huge length.
    if (size == 0) return 0;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 7) {
    case 0: Try<kv::engine::EntitySaveData>(bytes); break;
    case 1: Try<kv::engine::VmThreadSaveData>(bytes); break;
    case 2: Try<kv::engine::AnimationSaveData>(bytes); break;
    case 3: Try<kv::engine::FloatAnimationSaveData>(bytes); break;
    case 4: Try<kv::engine::Vector3AnimationSaveData>(bytes); break;
    case 5: Try<kv::engine::BezierAnimationSaveData>(bytes); break;
    default: Try<kv::engine::TransitionAnimationSaveData>(bytes); break;
    }
    return 0;
}

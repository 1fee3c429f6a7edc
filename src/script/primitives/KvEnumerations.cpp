/*
 * Maps built-in constant codes to the narrower enumerations that script arguments use. The
 * functions are independent and keep no state; they differ mainly in how they treat a constant
 * outside their set. Most throw, while the entity action conversion falls back to a catch-all
 * member.
 */
#include "script/primitives/KvEnumerations.h"

#include "common/Errors.h"
#include "common/ThrowHelper.h"

namespace kv::script {

using C = BuiltInConstant;

KvEaseFunction ToKvEaseFunction(BuiltInConstant constant) {
    // Tested on its own because the range check below covers just Axl1 to DxlAxl.
    if (constant == C::_None) return KvEaseFunction::None;
    // Axl1 ... DxlAxl are consecutive codes in the member order.
    int offset = static_cast<int>(constant) - static_cast<int>(C::Axl1);
    // The added 1 makes room for None at 0: Axl1 has offset 0 and gives 1, DxlAxl has offset 9 and
    // gives 10. Inserting or reordering a constant in that run, or a member of KvEaseFunction,
    // shifts the results without a compile error.
    if (offset >= 0 && offset <= static_cast<int>(C::DxlAxl) - static_cast<int>(C::Axl1))
        return static_cast<KvEaseFunction>(offset + 1);
    throw ArgumentException("Unexpected value.", "val");
}

KvAudioKind ToKvAudioKind(BuiltInConstant constant) {
    switch (constant) {
    case C::BGM: return KvAudioKind::BackgroundMusic;
    case C::SE: return KvAudioKind::SoundEffect;
    case C::Voice: return KvAudioKind::Voice;
    default: throw ArgumentException("Unexpected value.", "val");
    }
}

// A new action needs its own case here; without one it silently becomes Other, since this
// conversion never throws.
KvEntityAction ToKvEntityAction(BuiltInConstant constant) noexcept {
    using A = KvEntityAction;
    switch (constant) {
    case C::Lock: return A::Lock;
    case C::Unlock: return A::Unlock;
    case C::Disused: return A::Disused;
    case C::Erase: return A::Erase;
    case C::Enter: return A::Enter;
    case C::Start: return A::Start;
    case C::Stop: return A::Stop;
    case C::Pause: return A::Pause;
    case C::Resume: return A::Resume;
    case C::AddRender: return A::AddRender;
    case C::SubRender: return A::SubRender;
    case C::MulRender: return A::MulRender;
    case C::Smoothing: return A::Smoothing;
    case C::Play: return A::Play;
    case C::PushText: return A::PushText;
    default: return A::Other;
    }
}

// Constants name directions and members name sides, so Up becomes Top and LeftDown becomes
// BottomLeft.
KvOutlineOffset ToKvOutlineOffset(BuiltInConstant constant) {
    using O = KvOutlineOffset;
    switch (constant) {
    case C::Left: return O::Left;
    case C::Right: return O::Right;
    case C::Up: return O::Top;
    case C::Down: return O::Bottom;
    case C::LeftUp: return O::TopLeft;
    case C::RightUp: return O::TopRight;
    case C::LeftDown: return O::BottomLeft;
    case C::RightDown: return O::BottomRight;
    case C::LightDown: return O::Unspecified;
    case C::Around: return O::Center;
    // The empty argument only selects the type named in the error. The helper must not return,
    // because no value follows it.
    default: ThrowHelper::UnexpectedValue(KvOutlineOffset{});
    }
}

KvFocusDirection ToKvFocusDirection(BuiltInConstant constant) {
    switch (constant) {
    case C::Left: return KvFocusDirection::Left;
    case C::Up: return KvFocusDirection::Up;
    case C::Right: return KvFocusDirection::Right;
    case C::Down: return KvFocusDirection::Down;
    default: ThrowHelper::UnexpectedValue(KvFocusDirection{});
    }
}

KvScrollDirection ToKvScrollDirection(BuiltInConstant constant) {
    switch (constant) {
    case C::Vertical: return KvScrollDirection::Vertical;
    case C::Horizon: return KvScrollDirection::Horizontal;
    default: ThrowHelper::UnexpectedValue(KvScrollDirection{});
    }
}

} // namespace kv::script

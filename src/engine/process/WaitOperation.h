// A script thread suspended until a condition holds, and its save record.
#pragma once

#include "engine/entities/VmThread.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"
#include "script/primitives/EntityQuery.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kv::engine {

enum class WaitCondition : std::int32_t {
    None = 0,
    UserInput = 1,
    MoveCompleted = 2,
    ZoomCompleted = 3,
    RotateCompleted = 4,
    FadeCompleted = 5,
    BezierMoveCompleted = 6,
    TransitionCompleted = 7,
    EntityIdle = 8,
    LineRead = 9,
};

std::string_view WaitConditionName(WaitCondition condition) noexcept;

struct WaitOperation {
    std::shared_ptr<ScriptThreadHandle> Thread;
    WaitCondition Condition = WaitCondition::None;
    std::optional<script::EntityQuery> EntityQuery;
    // Order of recording within the process; not saved.
    std::uint64_t Serial = 0;

    // "WaitOperation { Thread = 3, Condition = FadeCompleted, EntityQuery = bg/* }"
    std::string ToString() const;
};

// [thread id, condition, query text or nil]
struct WaitOperationSaveData {
    std::uint32_t ThreadId = 0;
    WaitCondition Condition = WaitCondition::None;
    std::optional<std::string> EntityQuery;

    void Write(platform::MsgPackWriter& w) const;
    // A condition outside 0..9 is a format error; the query text must parse as a query.
    static WaitOperationSaveData Read(platform::MsgPackReader& r);
    friend bool operator==(const WaitOperationSaveData&, const WaitOperationSaveData&) = default;
};

} // namespace kv::engine

/*
 * Turns a suspended thread's wait into readable text, and its save record into MessagePack and
 * back. The record is a fixed array of three, without field names, so the writing and reading
 * order must match. Reading rejects a condition or query text that could not be used later.
 */
#include "engine/process/WaitOperation.h"

#include "common/Errors.h"

#include <array>

namespace kv::engine {

namespace {

// Indexed by the enum's number, so the order must follow WaitCondition from 0 to 9.
constexpr std::array<std::string_view, 10> ConditionNames{
    "None",          "UserInput",           "MoveCompleted",       "ZoomCompleted", "RotateCompleted",
    "FadeCompleted", "BezierMoveCompleted", "TransitionCompleted", "EntityIdle",    "LineRead",
};

} // namespace

std::string_view WaitConditionName(WaitCondition condition) noexcept {
    auto i = static_cast<std::int32_t>(condition);
    // A number outside the table gives an empty view instead of an error; ToString then prints the
    // number itself, so 12 appears as "12".
    if (i < 0 || i >= static_cast<std::int32_t>(ConditionNames.size())) return {};
    return ConditionNames[static_cast<std::size_t>(i)];
}

std::string WaitOperation::ToString() const {
    std::string name(WaitConditionName(Condition));
    if (name.empty()) name = std::to_string(static_cast<std::int32_t>(Condition));
    return "WaitOperation { Thread = " + (Thread ? std::to_string(Thread->ThreadId()) : std::string()) +
           ", Condition = " + name + ", EntityQuery = " + (EntityQuery ? EntityQuery->Text() : std::string()) + " }";
}

void WaitOperationSaveData::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(3);
    w.WriteUInt(ThreadId);
    w.WriteInt(static_cast<std::int32_t>(Condition));
    if (EntityQuery) w.WriteString(*EntityQuery);
    else w.WriteNil();
}

WaitOperationSaveData WaitOperationSaveData::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(3);
    WaitOperationSaveData data;
    data.ThreadId = r.ReadUInt32();
    std::int32_t condition = r.ReadInt32();
    if (condition < 0 || condition > static_cast<std::int32_t>(WaitCondition::LineRead))
        throw FormatException("Unknown wait condition " + std::to_string(condition) + ".");
    data.Condition = static_cast<WaitCondition>(condition);
    // Nil stands for a wait without a query. Otherwise the text is parsed only as a check and kept
    // as text.
    if (!r.TryReadNil()) {
        data.EntityQuery = r.ReadString();
        (void)script::EntityQuery::Parse(*data.EntityQuery); // raises the query's own errors
    }
    return data;
}

} // namespace kv::engine

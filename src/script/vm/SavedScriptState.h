// The saved form of script processes, threads and variables: MessagePack arrays written and read field by field.
// Readers check the shape and the ranges of tags, codes and kinds; what the values mean is checked on restore.
#pragma once

#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"
#include "script/primitives/CompositeBezier.h"
#include "script/primitives/ConstantValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::script {

struct CallFrameDump {
    std::string ModuleName;
    std::uint32_t ProgramCounter = 0;
    std::uint16_t SubroutineIndex = 0;

    void Write(platform::MsgPackWriter& w) const;
    static CallFrameDump Read(platform::MsgPackReader& r);
    friend bool operator==(const CallFrameDump&, const CallFrameDump&) = default;
};

struct KvScriptThreadDump {
    std::uint32_t Id = 0;
    std::uint32_t CreatorId = 0;
    std::optional<std::string> ModuleName; // of the top frame
    std::vector<CallFrameDump> Frames;     // bottom first
    std::vector<ConstantValue> Stack;      // bottom first
    std::optional<double> SuspendedAtMilliseconds;
    std::optional<double> SleepMilliseconds;
    std::optional<std::string> DialoguePage;
    bool SelectFlag = false;
    // The thread waiting for this one to end (its joined-by thread).
    std::optional<std::uint32_t> JoinedById;

    void Write(platform::MsgPackWriter& w) const;
    static KvScriptThreadDump Read(platform::MsgPackReader& r);
};

struct KvScriptProcessDump {
    std::uint32_t Id = 0;
    double ClockMilliseconds = 0;
    std::vector<KvScriptThreadDump> Threads; // in thread-list order
    std::uint32_t MainThreadId = 0;

    void Write(platform::MsgPackWriter& w) const;
    static KvScriptProcessDump Read(platform::MsgPackReader& r);
};

struct VariableDump {
    std::vector<std::pair<std::optional<std::string>, ConstantValue>> Pairs;

    void Write(platform::MsgPackWriter& w) const;
    static VariableDump Read(platform::MsgPackReader& r);
};

// A value as [tag] or [tag, payload]; the slot is not saved (a read value has none).
void WriteConstantValue(platform::MsgPackWriter& w, const ConstantValue& value);
ConstantValue ReadConstantValue(platform::MsgPackReader& r);
void WriteCompositeBezier(platform::MsgPackWriter& w, const CompositeBezier& curve);
CompositeBezier ReadCompositeBezier(platform::MsgPackReader& r);
void WriteCoordinate(platform::MsgPackWriter& w, const KvCoordinate& c);
// Extra elements after those of the kind are skipped; fewer raise.
KvCoordinate ReadCoordinate(platform::MsgPackReader& r);

// The error of a save whose shape or values are wrong.
[[noreturn]] void ThrowBadSave(const std::string& what);

} // namespace kv::script

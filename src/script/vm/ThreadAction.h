#pragma once

#include "script/vm/TimeSpan.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kv::script {

class KvScriptThread;

enum class ThreadActionKind : std::uint8_t { Create = 0, Terminate = 1, Suspend = 2, Join = 3, Resume = 4 };

// A change to a process's threads, applied at the process's next commit.
struct ThreadAction {
    ThreadActionKind Kind = ThreadActionKind::Create;
    std::shared_ptr<KvScriptThread> Thread;
    std::shared_ptr<KvScriptThread> JoinTarget; // join: the thread waited for
    std::optional<TimeSpan> Timeout;            // suspend
};

} // namespace kv::script

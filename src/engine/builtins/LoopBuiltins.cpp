/*
 * Puts the calling script thread to sleep, for a set time or until input, and forwards exit and
 * reset requests to the game context. Both kinds of wait find the caller through the VM and queue
 * its suspension on the script process. They differ on the game process: a timed sleep ends the
 * thread's earlier wait there, while a key wait adds one.
 */
#include "engine/builtins/LoopBuiltins.h"

#include "common/Errors.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "engine/process/VmScriptMachine.h"
#include "script/vm/KvScriptVM.h"

namespace kv::engine {

namespace {

struct Caller {
    std::shared_ptr<script::KvScriptProcess> Process;
    std::shared_ptr<script::KvScriptThread> Thread;
};

Caller CurrentCaller(const script::BuiltInFunctions& builtIns) {
    script::KvScriptVM* vm = builtIns.VM();
    // Throws instead of returning empty pointers, so callers can dereference both members
    // unchecked.
    if (!vm || !vm->CurrentProcess() || !vm->CurrentProcess()->CurrentThread())
        throw InvalidOperationException("A built-in was called outside a script run.");
    return {vm->CurrentProcess(), vm->CurrentProcess()->CurrentThread()};
}

} // namespace

void LoopBuiltins::Wait(script::TimeSpan delay) {
    if (delay.Ticks <= 0) return;
    // Integer division: 95 ticks become 9, and fewer than 10 become 0, which still suspends
    // because the zero test came first.
    if (context_.IsSkipping()) delay.Ticks /= 10;
    Caller caller = CurrentCaller(*this);
    // A plain sleep is a new suspension: any wait the thread still had is over.
    if (std::shared_ptr<GameProcess> process = context_.ActiveProcess()) process->EndWait(caller.Thread->Id);
    caller.Process->QueueSuspend(caller.Thread, delay);
}

void LoopBuiltins::WaitKey() { SuspendForInput(std::nullopt); }

void LoopBuiltins::WaitKey(script::TimeSpan timeout) { SuspendForInput(timeout); }

void LoopBuiltins::SuspendForInput(std::optional<script::TimeSpan> timeout) {
    Caller caller = CurrentCaller(*this);
    caller.Process->QueueSuspend(caller.Thread, timeout);
    if (std::shared_ptr<GameProcess> process = context_.ActiveProcess())
        process->AddWait(VmScriptMachine::ThreadHandle(caller.Thread), WaitCondition::UserInput, std::nullopt);
}

void LoopBuiltins::Exit() { context_.RequestExit(); }

void LoopBuiltins::Reset() { context_.Reset(); }

} // namespace kv::engine

#include "script/vm/KvScriptVM.h"

#include "common/Errors.h"
#include "script/format/ByteReader.h"
#include "script/vm/KvxModule.h"
#include "script/format/Opcode.h"
#include "script/vm/ScriptErrors.h"
#include "script/vm/VariableSlot.h"

#include <cstdio>
#include <string>

namespace kv::script {

namespace {

void WriteStdout(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Runaway recursion ends with this error instead of growing the call stack until memory runs out.
[[noreturn]] [[gnu::noinline]] void ThrowCallDepth(const std::string& subroutine, const KvxModule& module) {
    throw InvalidOperationException("Script calls nest deeper than " + std::to_string(MaxCallDepth) + " frames (in subroutine '" +
                                    subroutine + "' of module '" + module.Name() + "').");
}

[[noreturn]] void SymbolNotFound(std::string_view name, std::string_view module) {
    throw ArgumentException("Symbol '" + std::string(name) + "' not found in module '" + std::string(module) + "'");
}

} // namespace

KvScriptVM::KvScriptVM(KvxModuleLocator& locator, std::span<const std::uint8_t> globals, const Clock& clock)
    : clock_(&clock), modules_(locator), globals_(GlobalTableSize), flags_(FlagTableSize),
      dispatcher_(globals_, flags_), names_(globals), system_(names_), console_(WriteStdout) {
    presentProcessSlot_ = system_.Slot(SystemVariable::PresentProcess);
}

ConstantValue& KvScriptVM::GetGlobalRef(std::uint16_t slot) {
    if (slot >= globals_.size()) throw IndexOutOfRangeException();
    auto& v = globals_[slot];
    if (v.Type() == BuiltInType::Uninitialized) v = ConstantValue::Numeric(0.0f);
    return v;
}

ConstantValue& KvScriptVM::GetFlagRef(std::uint16_t slot) {
    if (slot >= flags_.size()) throw IndexOutOfRangeException();
    auto& v = flags_[slot];
    if (v.Type() == BuiltInType::Uninitialized) v = ConstantValue::Numeric(0.0f);
    return v;
}

std::shared_ptr<KvScriptProcess> KvScriptVM::CreateProcess(std::string_view moduleName,
                                                           std::string_view subroutineName) {
    const auto id = ++lastProcessId_;
    const auto& module = GetModule(moduleName);
    const auto index = module.FindSubroutine(subroutineName);
    if (!index) SymbolNotFound(subroutineName, moduleName);
    auto process = std::make_shared<KvScriptProcess>(id, *clock_);
    auto thread = std::make_shared<KvScriptThread>(++lastThreadId_, process, 0);
    thread->CallStack.Push({&module, 0, *index});
    process->SetMainThread(std::move(thread));
    return process;
}

std::shared_ptr<KvScriptThread> KvScriptVM::CreateThread(KvScriptProcess& process, CallFrame frame) {
    const auto& creator = process.CurrentThread();
    auto thread = std::make_shared<KvScriptThread>(++lastThreadId_, process.weak_from_this(), creator ? creator->Id : 0);
    thread->CallStack.Push(frame);
    process.QueueCreate(thread);
    return thread;
}

std::shared_ptr<KvScriptThread> KvScriptVM::CreateThread(KvScriptProcess& process, std::string_view moduleName,
                                                         std::string_view subroutineName) {
    const auto& module = GetModule(moduleName);
    if (auto index = module.FindSubroutine(subroutineName)) return CreateThread(process, {&module, 0, *index});
    for (const auto& import : module.ImportNames()) {
        const auto& imported = GetModule(import);
        if (auto index = imported.FindSubroutine(subroutineName)) return CreateThread(process, {&imported, 0, *index});
    }
    return nullptr;
}

std::shared_ptr<KvScriptThread> KvScriptVM::CreateThread(KvScriptProcess& process, const DialogueBlockToken& token) {
    if (!token.Module) throw ArgumentNullException("token");
    auto thread = CreateThread(process, {token.Module, token.BlockCodeOffset, token.SubroutineIndex});
    thread->DialoguePage = EntityPath::Parse("@" + token.BlockName);
    return thread;
}

RunResult KvScriptVM::Run(const std::shared_ptr<KvScriptProcess>& processRef, BuiltInFunctions& implementation,
                          std::stop_token cancellation) {
    // Held for the whole run: a built-in may dispose the process (reset, load) while it executes.
    const std::shared_ptr<KvScriptProcess> process = processRef;
    implementation.SetVM(this);
    implementation_ = &implementation;
    current_ = process;
    cancellation_ = cancellation;
    process->UpdateSuspendedThreads();

    struct ClearWaiting {
        KvScriptProcess& P;
        ~ClearWaiting() {
            for (const auto& t : P.Threads()) t->WaitingThisFrame = false;
        }
    } clearWaiting{*process};

    // The pass walks its own strong copy of the list, taken again only when the list changed.
    std::vector<std::shared_ptr<KvScriptThread>> pass;
    std::uint64_t passVersion = ~std::uint64_t{0};
    bool stopped = false;
    while (process->IsRunning() && !stopped) {
        if (process->Threads().empty() && !process->HasPendingActions()) break;
        process->CommitPendingThreadActions();
        bool progress = false;
        if (passVersion != process->ThreadListVersion()) {
            pass.assign(process->Threads().begin(), process->Threads().end());
            passVersion = process->ThreadListVersion();
        }
        // A pass costs as much as its threads: a chapter that keeps calling itself makes ever longer ones.
        if (pollCountdown_ <= pass.size()) PollInterrupt();
        else pollCountdown_ -= static_cast<std::uint32_t>(pass.size());
        for (std::size_t i = 0; i < pass.size(); ++i) {
            const std::shared_ptr<KvScriptThread>& thread = pass[i];
            if (thread->Suspended || thread->WaitingThisFrame) continue;
            for (;;) {
                if (cancellation.stop_requested()) throw OperationCanceledException();
                if (--pollCountdown_ == 0) [[unlikely]] PollInterrupt();
                process->SetCurrentThread(thread);
                int result;
                try {
                    // Alone in the pass, the thread would run again right after a yield that changes nothing
                    // else: after calls, returns and built-in calls Execute then goes on by itself (see RunOn).
                    runOn_ = pass.size() == 1 ? RunOnState{process.get(), passVersion, &cancellation} : RunOnState{};
                    result = Execute(*thread);
                    runOn_ = {};
                } catch (...) {
                    runOn_ = {};
                    CaptureStackTrace(*thread);
                    throw;
                }
                // An ended thread is queued out even when the clock stopped, so that no frameless thread is kept
                // (or saved) to be run again.
                if (!thread->HasFrames()) {
                    if (thread->JoinedBy) process->QueueResume(thread->JoinedBy);
                    process->QueueTerminate(thread);
                }
                if (!process->IsRunning()) {
                    stopped = true;
                    break;
                }
                if (result == 1) thread->WaitingThisFrame = true;
                progress = true;
                // Alone in the pass with nothing to commit, the thread would be the next pass's only execution:
                // run it again here, without the pass's bookkeeping.
                if (result != 0 || pass.size() != 1 || thread->Suspended || process->HasPendingActions() ||
                    passVersion != process->ThreadListVersion())
                    break;
            }
            if (stopped) break;
        }
        if (!progress) break;
    }
    return {process->CreatedThreadIds(), process->TerminatedThreadIds()};
}

void KvScriptVM::PollInterrupt() {
    pollCountdown_ = InterruptPollInterval;
    if ((interruptPoll_ && interruptPoll_()) || cancellation_.stop_requested()) throw OperationCanceledException();
}

void KvScriptVM::CaptureStackTrace(const KvScriptThread& thread) {
    lastTrace_.clear();
    const auto frames = thread.CallStack.Items();
    // A runaway recursion leaves a stack too deep to read: its innermost and outermost frames tell where it went.
    omittedTraceFrames_ = frames.size() > 2 * TraceFramesKeptAtEachEnd ? frames.size() - 2 * TraceFramesKeptAtEachEnd : 0;
    for (std::size_t i = frames.size(); i-- > 0;) {
        if (omittedTraceFrames_ != 0 && i == frames.size() - TraceFramesKeptAtEachEnd - 1) i = TraceFramesKeptAtEachEnd - 1;
        const auto& f = frames[i];
        ScriptStackFrame out;
        out.ProgramCounter = f.ProgramCounter;
        if (f.Module) {
            out.Module = f.Module->Name();
            if (f.SubroutineIndex < f.Module->SubroutineCount())
                out.Subroutine = f.Module->GetRuntimeInfo(f.SubroutineIndex).Name;
        }
        lastTrace_.push_back(std::move(out));
    }
}

std::string KvScriptVM::FormatLastStackTrace() const {
    std::string text;
    for (std::size_t i = 0; i < lastTrace_.size(); ++i) {
        if (omittedTraceFrames_ != 0 && i == TraceFramesKeptAtEachEnd)
            text += "   ... " + std::to_string(omittedTraceFrames_) + " more frames ...\n";
        const auto& f = lastTrace_[i];
        text += "   at " + f.Module + "." + f.Subroutine + " + " + std::to_string(f.ProgramCounter) + "\n";
    }
    return text;
}

int KvScriptVM::Execute(KvScriptThread& thread) {
    // Each round executes the top frame; a call, a return or a built-in call that the run loop would follow at
    // once with the next execution of this thread continues with the next round instead of returning (RunOn).
    for (;;) {
    CallFrame& frame = thread.CallStack.Peek();
    const KvxModule& module = *frame.Module;
    const std::uint16_t subIndex = frame.SubroutineIndex;
    const Subroutine& sub = module.GetSubroutineCode(subIndex);
    const std::uint8_t* const code = sub.Code.data();
    auto subName = [&]() -> const std::string& { return module.GetRuntimeInfo(subIndex).Name; };

    // The module checked this code when it loaded: every operand lies inside it, every jump lands on an
    // instruction and the last instruction never falls through. Only the entry point is left to check.
    if (!sub.IsInstructionStart(frame.ProgramCounter)) {
        if (frame.ProgramCounter >= sub.Code.size())
            throw InvalidOperationException("Execution ran past the end of subroutine '" + subName() + "' in module '" +
                                            module.Name() + "'.");
        throw InvalidOperationException("Execution entered the middle of an instruction of subroutine '" + subName() +
                                        "' in module '" + module.Name() + "'.");
    }

    // Operands are read through macros rather than lambdas, so that `ip` and `top` never have their address taken
    // and can stay in registers.
    const std::uint8_t* ip = code + frame.ProgramCounter; // just past the opcode inside a handler
    auto offsetOf = [code](const std::uint8_t* at) { return static_cast<std::uint32_t>(at - code); };
#define KV_U8() (*ip++)
#define KV_U16() (ip += 2, static_cast<std::uint16_t>(ip[-2] | (ip[-1] << 8)))
#define KV_F32()                                                                                                       \
    (ip += 4, std::bit_cast<float>(static_cast<std::uint32_t>(ip[-4]) | static_cast<std::uint32_t>(ip[-3]) << 8 |     \
                                   static_cast<std::uint32_t>(ip[-2]) << 16 | static_cast<std::uint32_t>(ip[-1]) << 24))
    // Jumps count from the jump's opcode byte, three bytes before the end of the instruction.
#define KV_JUMP(offset) (ip = ip - 3 + (offset))
    auto pageOf = [&thread]() { return thread.DialoguePage.value_or(EntityPath()); };

    // The operand stack's top lives in a local while the code runs; KV_SYNC hands it back before anything outside
    // this function can see the stack, KV_RELOAD takes it again. Bottom and end stay in the stack.
    auto& stack = thread.Stack;
    ConstantValue* top = stack.RawTop();
#define KV_SYNC() stack.SetRawTop(top)
#define KV_RELOAD() (top = stack.RawTop())
#define KV_PUSH(...)                                                                                                   \
    do {                                                                                                               \
        if (top == stack.RawEnd()) [[unlikely]] {                                                                      \
            KV_SYNC();                                                                                                 \
            stack.Push(ConstantValue(__VA_ARGS__));                                                                    \
            KV_RELOAD();                                                                                               \
        } else {                                                                                                       \
            ::new (static_cast<void*>(top)) ConstantValue(__VA_ARGS__);                                                \
            ++top;                                                                                                     \
        }                                                                                                              \
    } while (0)
#define KV_CHECK_NOT_EMPTY()                                                                                           \
    do {                                                                                                               \
        if (top == stack.RawBase()) [[unlikely]] ThrowStackEmpty();                                                    \
    } while (0)
#define KV_PEEK() (*(top == stack.RawBase() ? (ThrowStackEmpty(), top) : top - 1))
#define KV_DROP_TOP() (--top, top->~ConstantValue())
#define KV_POP_INTO(target)                                                                                            \
    do {                                                                                                               \
        KV_CHECK_NOT_EMPTY();                                                                                          \
        --top;                                                                                                         \
        (target) = std::move(*top);                                                                                    \
        top->~ConstantValue();                                                                                         \
    } while (0)
#define KV_POP(name)                                                                                                   \
    KV_CHECK_NOT_EMPTY();                                                                                              \
    --top;                                                                                                             \
    const ConstantValue name(std::move(*top));                                                                         \
    top->~ConstantValue()
    // A yield leaves the frame after the instruction and the stack as the code left it.
    auto leave = [&](int result) {
        KV_SYNC();
        frame.ProgramCounter = offsetOf(ip);
        return result;
    };
    bool handedOver = false;

    // One indirect jump per handler instead of the one shared by a switch: each handler's jump learns what
    // usually follows it. Bytes without an opcode are one-byte no-ops, as the load check reads them.
#define KV_NOP &&op_Nop
#define KV_NOP4 KV_NOP, KV_NOP, KV_NOP, KV_NOP
#define KV_NOP16 KV_NOP4, KV_NOP4, KV_NOP4, KV_NOP4
    static const void* const Dispatch[] = {
        KV_NOP16, // 0-15
        &&op_PushZero, &&op_PushOne, &&op_PushTrue, &&op_PushFalse, &&op_PushNull, &&op_PushEmptyString,
        &&op_PushImmediate, &&op_LoadGlobal, &&op_StoreGlobal, &&op_LoadFlag, &&op_StoreFlag, &&op_Increment,
        &&op_Decrement, &&op_Negate, &&op_Not, &&op_Delta, &&op_Equal, &&op_NotEqual, &&op_Binary, // 16-34
        KV_NOP4, KV_NOP4, KV_NOP4, KV_NOP, // 35-47
        &&op_Jump, &&op_JumpIfTrue, &&op_JumpIfFalse, &&op_CallBuiltIn, &&op_Call, &&op_CallFar, &&op_CallChapter,
        &&op_Return, // 48-55
        KV_NOP4, KV_NOP4, // 56-63
        &&op_SelectStart, &&op_IsPressed, &&op_SelectLoop, &&op_SelectEnd, &&op_BezierStart, &&op_BezierSegment,
        &&op_BezierEnd, // 64-70
        KV_NOP4, KV_NOP4, KV_NOP, // 71-79
        &&op_DialogueBlock, &&op_BeginLine, &&op_DisplayMarkup, &&op_AwaitLine, // 80-83
        KV_NOP4, KV_NOP4, KV_NOP4, // 84-95
        KV_NOP16, KV_NOP16, KV_NOP16, KV_NOP16, KV_NOP16, KV_NOP16, KV_NOP16, KV_NOP16, KV_NOP16, KV_NOP16, // 96-255
    };
#undef KV_NOP16
#undef KV_NOP4
#undef KV_NOP
    static_assert(std::size(Dispatch) == 256);
    static_assert(static_cast<int>(Opcode::PushZero) == 16 && static_cast<int>(Opcode::Binary) == 34 &&
                  static_cast<int>(Opcode::Jump) == 48 && static_cast<int>(Opcode::Return) == 55 &&
                  static_cast<int>(Opcode::SelectStart) == 64 && static_cast<int>(Opcode::BezierEnd) == 70 &&
                  static_cast<int>(Opcode::DialogueBlock) == 80 && static_cast<int>(Opcode::AwaitLine) == 83);

#define KV_NEXT() goto* Dispatch[*ip++]

    try {
        KV_NEXT();

    op_Nop:
        KV_NEXT();
    op_PushZero:
        KV_PUSH(ConstantValue::Numeric(0.0f));
        KV_NEXT();
    op_PushOne:
        KV_PUSH(ConstantValue::Numeric(1.0f));
        KV_NEXT();
    op_PushTrue:
        KV_PUSH(ConstantValue::Boolean(true));
        KV_NEXT();
    op_PushFalse:
        KV_PUSH(ConstantValue::Boolean(false));
        KV_NEXT();
    op_PushNull:
        KV_PUSH(ConstantValue::Null());
        KV_NEXT();
    op_PushEmptyString:
        KV_PUSH(ConstantValue::String({}));
        KV_NEXT();
    op_PushImmediate: {
        const auto type = KV_U8();
        switch (static_cast<ImmediateType>(type)) {
        case ImmediateType::Numeric: KV_PUSH(ConstantValue::Numeric(KV_F32())); break;
        case ImmediateType::DeltaNumeric: KV_PUSH(ConstantValue::DeltaNumeric(KV_F32())); break;
        case ImmediateType::String: KV_PUSH(ConstantValue::String(module.GetString(KV_U16()))); break;
        case ImmediateType::BuiltInConstant: {
            const auto c = KV_U8();
            if (c >= BuiltInConstantCount) throw ArgumentOutOfRangeException("constant");
            KV_PUSH(ConstantValue::BuiltInConstant(static_cast<BuiltInConstant>(c)));
            break;
        }
        default: throw InvalidOperationException("Unexpected immediate value type.");
        }
        KV_NEXT();
    }
    op_LoadGlobal: {
        // Slots were checked against the table sizes when the module loaded.
        const auto slot = KV_U16();
        auto& v = globals_[slot];
        if (slot == presentProcessSlot_) [[unlikely]] v = ConstantValue::String(subName());
        else if (v.Type() == BuiltInType::Uninitialized) [[unlikely]] v = ConstantValue::Numeric(0.0f);
        KV_PUSH(v, VariableSlot::Encode(GlobalTableKind::Globals, slot));
        KV_NEXT();
    }
    op_StoreGlobal:
        KV_POP_INTO(globals_[KV_U16()]);
        KV_NEXT();
    op_LoadFlag: {
        const auto slot = KV_U16();
        auto& v = flags_[slot];
        if (v.Type() == BuiltInType::Uninitialized) [[unlikely]] v = ConstantValue::Numeric(0.0f);
        KV_PUSH(v, VariableSlot::Encode(GlobalTableKind::Flags, slot));
        KV_NEXT();
    }
    op_StoreFlag:
        KV_POP_INTO(flags_[KV_U16()]);
        KV_NEXT();
    op_Increment: {
        auto& t = KV_PEEK();
        const auto n = t.Type() == BuiltInType::Numeric ? std::optional(t.NumericValue()) : t.AsNumber();
        if (!n) ThrowMissingValue();
        t = ConstantValue::Numeric(*n + 1.0f);
        KV_NEXT();
    }
    op_Decrement: {
        auto& t = KV_PEEK();
        const auto n = t.Type() == BuiltInType::Numeric ? std::optional(t.NumericValue()) : t.AsNumber();
        if (!n) ThrowMissingValue();
        t = ConstantValue::Numeric(*n - 1.0f);
        KV_NEXT();
    }
    op_Negate: {
        auto& t = KV_PEEK();
        if (t.Type() != BuiltInType::Numeric) throw InvalidOperationException();
        t = ConstantValue::Numeric(-t.NumericValue());
        KV_NEXT();
    }
    op_Not: {
        auto& t = KV_PEEK();
        const auto b = t.AsBool();
        if (!b) ThrowMissingValue();
        t = ConstantValue::Boolean(!*b);
        KV_NEXT();
    }
    op_Delta: {
        auto& t = KV_PEEK();
        if (const auto n = t.AsNumber()) t = ConstantValue::DeltaNumeric(*n);
        else if (t.Type() == BuiltInType::String) t = ConstantValue::Concatenate("@", t.Text());
        else t = ConstantValue::String("@");
        KV_NEXT();
    }
    // Popped operands live in an inner block: an indirect jump must not leave the scope of a value that still
    // has to be destroyed.
    op_Equal:
    {
        KV_POP(left);
        KV_POP(right);
        KV_PUSH(ConstantValue::Boolean(left.Equals(right)));
    }
        KV_NEXT();
    op_NotEqual:
    {
        KV_POP(left);
        KV_POP(right);
        KV_PUSH(ConstantValue::Boolean(!left.Equals(right)));
    }
        KV_NEXT();
    op_Binary: {
        const auto oper = KV_U8();
        // Numbers on both sides: computed in place, without the general operators' copies.
        if (top - stack.RawBase() >= 2) {
            auto& l = top[-1];
            auto& r = top[-2];
            if (l.Type() == BuiltInType::Numeric && r.Type() == BuiltInType::Numeric) {
                const float a = l.NumericValue(), b = r.NumericValue();
                bool handled = true;
                switch (static_cast<BinaryOperatorByte>(oper)) {
                case BinaryOperatorByte::Multiply: r = ConstantValue::Numeric(a * b); break;
                case BinaryOperatorByte::Divide: r = ConstantValue::Numeric(a / b); break;
                case BinaryOperatorByte::Add: r = ConstantValue::Numeric(a + b); break;
                case BinaryOperatorByte::Subtract: r = ConstantValue::Numeric(a - b); break;
                case BinaryOperatorByte::LessThan: r = ConstantValue::Boolean(a < b); break;
                case BinaryOperatorByte::LessThanOrEqual: r = ConstantValue::Boolean(a <= b); break;
                case BinaryOperatorByte::GreaterThan: r = ConstantValue::Boolean(a > b); break;
                case BinaryOperatorByte::GreaterThanOrEqual: r = ConstantValue::Boolean(a >= b); break;
                default: handled = false; break;
                }
                if (handled) {
                    KV_DROP_TOP();
                    KV_NEXT();
                }
            }
        }
        {
        KV_POP(left);
        KV_POP(right);
        switch (static_cast<BinaryOperatorByte>(oper)) {
        case BinaryOperatorByte::Multiply: KV_PUSH(ConstantValue::Multiply(left, right)); break;
        case BinaryOperatorByte::Divide: KV_PUSH(ConstantValue::Divide(left, right)); break;
        case BinaryOperatorByte::Remainder: KV_PUSH(ConstantValue::Remainder(left, right)); break;
        case BinaryOperatorByte::Add: KV_PUSH(ConstantValue::Add(left, right)); break;
        case BinaryOperatorByte::Subtract: KV_PUSH(ConstantValue::Subtract(left, right)); break;
        case BinaryOperatorByte::LessThanOrEqual: KV_PUSH(ConstantValue::LessThanOrEqual(left, right)); break;
        case BinaryOperatorByte::GreaterThanOrEqual: KV_PUSH(ConstantValue::GreaterThanOrEqual(left, right)); break;
        case BinaryOperatorByte::LessThan: KV_PUSH(ConstantValue::LessThan(left, right)); break;
        case BinaryOperatorByte::GreaterThan: KV_PUSH(ConstantValue::GreaterThan(left, right)); break;
        case BinaryOperatorByte::And: KV_PUSH(ConstantValue::ShortCircuitAnd(left, right)); break;
        case BinaryOperatorByte::Or: KV_PUSH(ConstantValue::ShortCircuitOr(left, right)); break;
        default: throw InvalidOperationException("Unexpected binary operator " + std::to_string(oper) + ".");
        }
        }
        KV_NEXT();
    }
    op_Jump: {
        const auto offset = static_cast<std::int16_t>(KV_U16());
        // A loop that never yields still answers a stop; cut off here, the thread resumes at this jump.
        if (offset < 0 && --pollCountdown_ == 0) [[unlikely]] PollInterrupt();
        KV_JUMP(offset);
        KV_NEXT();
    }
    op_JumpIfTrue: {
        const auto offset = static_cast<std::int16_t>(KV_U16());
        const auto b = KV_PEEK().AsBool();
        // Polled before the drop, so that a thread cut off here resumes at this jump with its condition.
        if (b && *b && offset < 0 && --pollCountdown_ == 0) [[unlikely]] PollInterrupt();
        KV_DROP_TOP();
        if (!b) ThrowMissingValue();
        if (*b) KV_JUMP(offset);
        KV_NEXT();
    }
    op_JumpIfFalse: {
        const auto offset = static_cast<std::int16_t>(KV_U16());
        const auto b = KV_PEEK().AsBool();
        // Polled before the drop, so that a thread cut off here resumes at this jump with its condition.
        if (b && !*b && offset < 0 && --pollCountdown_ == 0) [[unlikely]] PollInterrupt();
        KV_DROP_TOP();
        if (!b) ThrowMissingValue();
        if (!*b) KV_JUMP(offset);
        KV_NEXT();
    }
    op_CallBuiltIn: {
        const auto function = KV_U8();
        const auto count = KV_U8();
        // From here on the stack itself is the truth, also for the error path.
        KV_SYNC();
        handedOver = true;
        frame.ProgramCounter = offsetOf(ip);
        // Too few values for the arguments: the built-in is not run on a shorter list.
        if (count > stack.Count()) {
            stack.Clear();
            ThrowStackEmpty();
        }
        const auto args = stack.Top(count);
        switch (static_cast<BuiltInFunction>(function)) {
        case BuiltInFunction::log: {
            // Each pops the one value it shows; the caller's values below are not theirs to take.
            if (args.empty()) ThrowStackEmpty();
            const std::string text = args.front().ConvertToString();
            WriteLine("[VM]: " + text);
            stack.Drop(count);
            break;
        }
        case BuiltInFunction::fail:
            WriteLine(subName() + " + " + std::to_string(offsetOf(ip) - 1) + ": test failed.");
            stack.Drop(count);
            break;
        case BuiltInFunction::fail_msg: {
            if (args.empty()) ThrowStackEmpty();
            const std::string text = args.front().ToString();
            WriteLine(subName() + " + " + std::to_string(offsetOf(ip) - 1) + ": " + text + ".");
            stack.Drop(count);
            break;
        }
        default: {
            if (!implementation_) throw InvalidOperationException("No built-in implementation is running.");
            auto result =
                dispatcher_.Invoke(*implementation_, static_cast<BuiltInFunction>(function), args, &module);
            stack.Drop(count);
            if (result) stack.Push(std::move(*result));
            break;
        }
        }
        if (RunOn(thread)) continue;
        return 0;
    }
    op_Call: {
        // The index was checked against the module when it loaded.
        const auto index = KV_U16();
        ++ip; // the argument count
        if (thread.CallStack.Count() >= MaxCallDepth) [[unlikely]] ThrowCallDepth(subName(), module);
        const int result = leave(0); // before the push: growing the call stack moves `frame`
        thread.CallStack.Push({&module, 0, index});
        if (RunOn(thread)) continue;
        return result;
    }
    op_CallFar: {
        const auto import = KV_U16();
        const auto index = KV_U16();
        ++ip; // the argument count
        if (import >= module.ImportNames().size()) throw IndexOutOfRangeException();
        const auto& target = GetModule(module.ImportNames()[import]);
        if (index >= target.SubroutineCount()) throw IndexOutOfRangeException();
        if (thread.CallStack.Count() >= MaxCallDepth) [[unlikely]] ThrowCallDepth(subName(), module);
        KV_SYNC();
        frame.ProgramCounter = offsetOf(ip);
        if (const auto process = thread.Process.lock(); process && process->MainThread().get() == &thread)
            WriteLine(std::string(thread.CallStack.Count(), ' ') + "far: " + target.GetRuntimeInfo(index).Name);
        thread.CallStack.Push({&target, 0, index});
        if (RunOn(thread)) continue;
        return 0;
    }
    op_CallChapter: {
        const auto import = KV_U16();
        const auto index = KV_U16();
        if (import >= module.ImportNames().size()) throw IndexOutOfRangeException();
        const auto& target = GetModule(module.ImportNames()[import]);
        if (index >= target.SubroutineCount()) throw IndexOutOfRangeException();
        KV_SYNC();
        frame.ProgramCounter = offsetOf(ip);
        const auto process = thread.Process.lock();
        if (!process) throw InvalidOperationException("The thread's process no longer exists.");
        auto self = process->CurrentThread();
        auto child = CreateThread(*process, {&target, 0, index});
        process->QueueJoin(self, child);
        process->QueueResume(child);
        return 0;
    }
    op_Return:
        KV_SYNC();
        thread.CallStack.Pop();
        if (RunOn(thread)) continue;
        return 0;
    op_SelectStart:
        thread.SelectFlag = false;
        KV_NEXT();
    op_IsPressed: {
        const auto& name = module.GetString(KV_U16());
        if (!implementation_) throw InvalidOperationException("No built-in implementation is running.");
        KV_SYNC();
        const bool pressed = implementation_->IsChoiceSelected(EntityPath::Parse(name));
        KV_RELOAD();
        thread.SelectFlag = thread.SelectFlag || pressed;
        KV_PUSH(ConstantValue::Boolean(pressed));
        KV_NEXT();
    }
    op_SelectLoop:
        KV_PUSH(ConstantValue::Boolean(thread.SelectFlag));
        return leave(1);
    op_SelectEnd:
        if (!implementation_) throw InvalidOperationException("No built-in implementation is running.");
        KV_SYNC();
        implementation_->EndSelect();
        KV_RELOAD();
        KV_NEXT();
    op_BezierStart:
        thread.PendingBezier.clear();
        KV_NEXT();
    op_BezierSegment: {
        KvCoordinate c[8];
        for (int i = 7; i >= 0; --i) {
            KV_POP(value);
            c[i] = KvCoordinate::FromConstantValue(value);
        }
        thread.PendingBezier.push_back({{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}});
        KV_NEXT();
    }
    op_BezierEnd:
        KV_PUSH(ConstantValue::BezierCurve(CompositeBezier(thread.PendingBezier)));
        KV_NEXT();
    op_DialogueBlock: {
        const auto index = KV_U16();
        const auto& blocks = module.GetRuntimeInfo(subIndex).DialogueBlocks;
        if (index >= blocks.size()) throw IndexOutOfRangeException();
        SystemVariableRef(SystemVariable::PresentPreprocess) = ConstantValue::String(blocks[index].first);
        SystemVariableRef(SystemVariable::PresentText) = ConstantValue::String("@" + blocks[index].second);
        KV_NEXT();
    }
    op_BeginLine:
        if (!implementation_) throw InvalidOperationException("No built-in implementation is running.");
        KV_SYNC();
        implementation_->ClearDialoguePage(pageOf());
        KV_RELOAD();
        KV_NEXT();
    op_DisplayMarkup: {
        const auto& text = module.GetString(KV_U16());
        if (!implementation_) throw InvalidOperationException("No built-in implementation is running.");
        KV_SYNC();
        implementation_->AppendDialogue(pageOf(), text);
        KV_RELOAD();
        KV_NEXT();
    }
    op_AwaitLine:
        if (!implementation_) throw InvalidOperationException("No built-in implementation is running.");
        KV_SYNC();
        frame.ProgramCounter = offsetOf(ip);
        implementation_->AwaitDialogueLine(pageOf());
        return 0;
    } catch (...) {
        // The stack as the failing instruction left it, and the frame at that instruction, so that the stack trace
        // names it: the last instruction start at or before the byte being decoded.
        if (!handedOver) KV_SYNC();
        if (!thread.CallStack.Empty() && &thread.CallStack.Peek() == &frame) {
            std::uint32_t at = offsetOf(ip) - 1;
            while (at > 0 && !sub.InstructionStarts[at]) --at;
            frame.ProgramCounter = at;
        }
        throw;
    }
    } // each round
#undef KV_NEXT
#undef KV_U8
#undef KV_U16
#undef KV_F32
#undef KV_JUMP
#undef KV_SYNC
#undef KV_RELOAD
#undef KV_PUSH
#undef KV_CHECK_NOT_EMPTY
#undef KV_PEEK
#undef KV_DROP_TOP
#undef KV_POP_INTO
#undef KV_POP
}

} // namespace kv::script

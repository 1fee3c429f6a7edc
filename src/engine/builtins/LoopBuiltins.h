// The built-ins the main loop itself serves: waiting for time and for a key, ending the run and starting over.
// The other built-ins keep the interface's defaults until the engine's full set replaces this class.
#pragma once

#include "script/vm/BuiltInFunctions.h"

namespace kv::engine {

class GameContext;

class LoopBuiltins : public script::BuiltInFunctions {
public:
    explicit LoopBuiltins(GameContext& context) : context_(context) {}

    // Sleeps the calling thread; a tenth of the time while skipping; nothing for zero or less.
    void Wait(script::TimeSpan delay) override;
    // Suspends the calling thread until Advance is pressed (or skipping is on), or the time-out passes.
    void WaitKey() override;
    void WaitKey(script::TimeSpan timeout) override;
    void Exit() override;
    void Reset() override;

private:
    void SuspendForInput(std::optional<script::TimeSpan> timeout);

    GameContext& context_;
};

} // namespace kv::engine

/*
 * Default versions of the two variable methods that only throw, so a machine whose variables are
 * to be saved must override both.
 */
#include "engine/process/ScriptMachine.h"

#include "common/Errors.h"

namespace kv::engine {

script::VariableDump ScriptMachine::DumpVariables(script::GlobalTableKind) const {
    throw NotImplementedException("This script machine keeps no variables to save.");
}

void ScriptMachine::RestoreVariables(script::GlobalTableKind, const script::VariableDump&) {
    throw NotImplementedException("This script machine keeps no variables to restore.");
}

} // namespace kv::engine

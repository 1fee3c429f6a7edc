// A built-in argument of a type its reader does not accept.
#pragma once

#include "common/Errors.h"
#include "script/primitives/BuiltInType.h"

#include <cstdint>

namespace kv::script {

class KvxCallDispatchException : public Exception {
public:
    KvxCallDispatchException(std::int32_t argumentIndex, BuiltInType argumentType)
        : Exception("Error while dispatching a built-in function call: unexpected argument type."),
          ArgumentIndex(argumentIndex), ArgumentType(argumentType) {}

    std::int32_t ArgumentIndex;
    BuiltInType ArgumentType;
};

} // namespace kv::script

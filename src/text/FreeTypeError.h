// FreeType error codes as FreeTypeException.
#pragma once

#include <string>

namespace kv::text {

// FreeType's text for an error code as a sentence: "Invalid argument.".
std::string FreeTypeErrorText(int error);

// "FreeType error: " followed by the text of the code.
[[noreturn]] void ThrowFreeTypeError(int error);

inline void CheckFreeType(int error) {
    if (error != 0) ThrowFreeTypeError(error);
}

} // namespace kv::text

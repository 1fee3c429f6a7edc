// The unqualified name of a type, as the error texts show it.
#pragma once

#include <string_view>

namespace kv {

template <typename T>
constexpr std::string_view TypeName() {
    std::string_view p = __PRETTY_FUNCTION__;
    // g++: "... TypeName() [with T = kv::Foo; std::string_view = ...]"; clang: "... TypeName() [T = kv::Foo]"
    auto start = p.find("T = ");
    if (start == std::string_view::npos) return "object";
    start += 4;
    auto end = p.find_first_of(";]", start);
    std::string_view full = p.substr(start, end - start);
    auto colon = full.rfind("::");
    if (colon != std::string_view::npos) full.remove_prefix(colon + 2);
    if (full == "float") return "Single";
    if (full == "double") return "Double";
    if (full == "int") return "Int32";
    return full;
}

} // namespace kv

// One visitor from several lambdas, for std::visit.
#pragma once

namespace kv {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out: clang before 17 does not deduce an aggregate's template arguments from its initialiser.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace kv

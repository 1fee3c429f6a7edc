// A stand-in for the machine's SYSTEM_* variables: a set of declared names and the values written to them.
#pragma once

#include "script/vm/SystemVariableAccess.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::testing {

// Holds one slot per declared name, so code under test can read and write variables while the test
// inspects the outcome. Set rejects names that were not declared at construction and logs the
// accepted writes in order; Bool and Bools turn the slots into optional Booleans that compare
// directly with expected values. InputVariableNames supplies the names for tests of input code.
class FakeSystemVariables final : public script::SystemVariableAccess {
public:
    explicit FakeSystemVariables(std::vector<std::string> declared) {
        for (auto& n : declared) slots_[n] = script::ConstantValue{};
    }
    const script::ConstantValue* Find(std::string_view name) const override {
        auto it = slots_.find(std::string(name));
        return it == slots_.end() ? nullptr : &it->second;
    }
    void Set(std::string_view name, script::ConstantValue value) override {
        auto it = slots_.find(std::string(name));
        if (it == slots_.end()) throw std::logic_error("write to an undeclared variable " + std::string(name));
        it->second = std::move(value);
        // Reached only for declared names. Repeated writes to one name are each logged, so the
        // list shows order and count, not just the final state.
        writes.emplace_back(name);
    }

    // The Boolean stored in a variable; none when it is undeclared, unset or not a Boolean.
    std::optional<bool> Bool(const std::string& name) const {
        const script::ConstantValue* v = Find(name);
        if (!v || v->Type() != script::BuiltInType::Boolean) return std::nullopt;
        return v->AsBool();
    }
    std::map<std::string, std::optional<bool>> Bools() const {
        std::map<std::string, std::optional<bool>> out;
        // Every declared name gets an entry, unset ones included with no value, so a missing write
        // shows up when maps are compared.
        for (const auto& [name, value] : slots_) out[name] = Bool(name);
        return out;
    }

    std::vector<std::string> writes;

private:
    std::map<std::string, script::ConstantValue, std::less<>> slots_;
};

inline const std::vector<std::string>& InputVariableNames() {
    static const std::vector<std::string> names = {
        "SYSTEM_r_button_down", "SYSTEM_XBOX360_button_start_down", "SYSTEM_XBOX360_button_a_down",
        "SYSTEM_XBOX360_button_b_down", "SYSTEM_XBOX360_button_y_down", "SYSTEM_XBOX360_button_left_down",
        "SYSTEM_XBOX360_button_down_down", "SYSTEM_XBOX360_button_right_down", "SYSTEM_XBOX360_button_up_down",
        "SYSTEM_XBOX360_button_lb_down", "SYSTEM_XBOX360_button_rb_down",
    };
    return names;
}

} // namespace kv::testing

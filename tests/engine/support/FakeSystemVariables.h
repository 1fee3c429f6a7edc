// A stand-in for the machine's SYSTEM_* variables: a set of declared names and the values written to them.
#pragma once

#include "script/vm/SystemVariableAccess.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kv::testing {

class FakeSystemVariables final : public script::SystemVariableAccess {
public:
    explicit FakeSystemVariables(std::vector<std::string> declared) {
        for (auto& n : declared) values[n] = std::nullopt;
    }
    bool IsDeclared(std::string_view name) const override { return values.count(std::string(name)) != 0; }
    void SetBoolean(std::string_view name, bool value) override {
        auto it = values.find(std::string(name));
        if (it == values.end()) throw std::logic_error("write to an undeclared variable " + std::string(name));
        it->second = value;
        writes.emplace_back(name);
    }

    std::map<std::string, std::optional<bool>> values;
    std::vector<std::string> writes;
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

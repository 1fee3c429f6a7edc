/*
 * Resolves the script name of each system variable to its '$' slot when the lookup is built. The
 * enum value is the index into both the name table and the slots, so the enum, the names and the
 * two counts must change together.
 */
#include "script/vm/SystemVariableLookup.h"

#include "common/Errors.h"

#include <string>

namespace kv::script {
namespace {

// In enum order: Skip is 24, and so is "SYSTEM_skip". A name too few would still compile and leave
// an empty entry at the end.
constexpr std::string_view Names[SystemVariableCount] = {
    "SYSTEM_save_path", "SYSTEM_present_preprocess", "SYSTEM_present_text", "SYSTEM_present_process",
    "SYSTEM_r_button_down", "SYSTEM_XBOX360_button_start_down", "SYSTEM_XBOX360_button_a_down",
    "SYSTEM_XBOX360_button_b_down", "SYSTEM_XBOX360_button_y_down", "SYSTEM_XBOX360_button_left_down",
    "SYSTEM_XBOX360_button_up_down", "SYSTEM_XBOX360_button_right_down", "SYSTEM_XBOX360_button_down_down",
    "SYSTEM_XBOX360_button_lb_down", "SYSTEM_XBOX360_button_rb_down", "SYSTEM_backlog_enable",
    "SYSTEM_backlog_row_max", "SYSTEM_backlog_position_x", "SYSTEM_backlog_position_y", "SYSTEM_backlog_row_interval",
    "SYSTEM_backlog_character_width", "SYSTEM_position_x_text_icon", "SYSTEM_position_y_text_icon",
    "SYSTEM_last_text", "SYSTEM_skip", "SYSTEM_text_auto", "SYSTEM_text_auto_lock", "SYSTEM_menu_lock",
    "SYSTEM_skip_lock", "SYSTEM_backlog_lock",
};

} // namespace

std::string_view SystemVariableName(SystemVariable variable) noexcept { return Names[static_cast<std::size_t>(variable)]; }

SystemVariableLookup::SystemVariableLookup(const GlobalsLookupTable& globals) {
    for (std::size_t i = 0; i < SystemVariableCount; ++i) {
        const auto slot = globals.FindSystem(GlobalTableKind::Globals, Names[i]);
        // Indexes 0 to 19 must exist. From 20, "SYSTEM_backlog_character_width", a missing name
        // gets -1, which sends Get to the scratch value.
        if (!slot && i < RequiredSystemVariableCount)
            throw KeyNotFoundException("The given key '" + std::string(Names[i]) + "' was not present in the dictionary.");
        slots_[i] = slot ? *slot : -1;
    }
}

} // namespace kv::script

// Pieces of the scripts a test game folder needs before the engine will start it.
#pragma once

namespace kv::testing {

// The variables every game's startup script declares for the engine.
inline const char* RequiredVariables = R"(    $SYSTEM_save_path = "";
    $SYSTEM_present_preprocess = "";
    $SYSTEM_present_text = "";
    $SYSTEM_present_process = "";
    $SYSTEM_r_button_down = false;
    $SYSTEM_XBOX360_button_start_down = false;
    $SYSTEM_XBOX360_button_a_down = false;
    $SYSTEM_XBOX360_button_b_down = false;
    $SYSTEM_XBOX360_button_y_down = false;
    $SYSTEM_XBOX360_button_left_down = false;
    $SYSTEM_XBOX360_button_up_down = false;
    $SYSTEM_XBOX360_button_right_down = false;
    $SYSTEM_XBOX360_button_down_down = false;
    $SYSTEM_XBOX360_button_lb_down = false;
    $SYSTEM_XBOX360_button_rb_down = false;
    $SYSTEM_backlog_enable = true;
    $SYSTEM_backlog_row_max = 50;
    $SYSTEM_backlog_position_x = 100;
    $SYSTEM_backlog_position_y = 80;
    $SYSTEM_backlog_row_interval = 4;
)";

} // namespace kv::testing

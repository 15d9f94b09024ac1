// The binding capture shared by the binding row and the run loop's feed.
#pragma once

#include "imgui.h"

struct ModCapture {
    ImGuiID id = 0; // the "##binding" id of the row capturing; 0: none
    int slot = 0;
    int frame = 0; // the frame the row was last drawn
    bool wheel = false;
    char text[32] = {}; // empty until an input arrives
};
ModCapture &mod_capture(void);
bool mod_capture_window_focused(void);

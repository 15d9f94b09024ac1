// State shared by the view-mode and presented-picture files.
#pragma once

struct CycViewState {
    int mode;
    int custom_width; // 0: none; wins over the mode
    int drawable_w, drawable_h;
    int width; // presented width
    bool deferred;
    int pending_width;
    bool pending;
};

extern CycViewState cyc_view_state;

// RAM-view state shared with the capture log; not part of the public header.
#pragma once
#include <cstdint>

// Decided at each cyc_ramview_reset: work-RAM code has slots (the board's
// banking is one views support), and the live board is the disk system.
extern uint8_t cyc_ramview_wram_allowed;
extern uint8_t cyc_ramview_disk_system;

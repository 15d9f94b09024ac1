// PPU scheduler entry points used by the bus cycle and the fast-mode credit.
// Every half-dot currently runs the general path, so the state is only ever
// unknown (decide at the next half-dot) or general, no stretch is estimated
// as idle and no credit is granted on the PPU's account.
#include "ppu_internal.h"

int cyc_ppu_render_cycle(int) { return 0; }

uint32_t cyc_ppu_idle_estimate() {
    const CycPpu& p = cyc_ppu;
    switch (cyc_ppu_sched.state) {
    case CYC_PPU_SCHED_IDLE:
        return p.dot <= 333 ? (337u - p.dot) / 3 : 0;
    case CYC_PPU_SCHED_RENDER:
        if (cyc_cart.mapper == 4 && p.bg_table && !cyc_cart.a12) return 0;
        return p.dot <= 248 ? (249u - p.dot) / 3 : 0;
    default:
        return 0;
    }
}

// The 3n dots of n CPU cycles, as the ticks would have run them.
void cyc_ppu_catch_up(uint32_t n, int align) {
    for (uint32_t i = 0; i < 3 * n; i++) {
        if (align == 0 || align == 1) {
            cyc_ppu_half_dot_second();
            cyc_ppu_half_dot_first();
        } else {
            cyc_ppu_half_dot_first();
            cyc_ppu_half_dot_second();
        }
    }
}

int cyc_ppu_sched_reason() {
    const CycPpu& p = cyc_ppu;
    uint8_t state = cyc_ppu_sched.state;
    if (state == CYC_PPU_SCHED_IDLE) return p.dot >= 334 ? 3 : 6;
    if (cyc_cart.mapper == 4 && p.bg_table && !cyc_cart.a12) return 4;
    switch (state) {
    case CYC_PPU_SCHED_RENDER: return p.dot > 246 ? 5 : 6;
    case CYC_PPU_SCHED_BLANK: return 0;
    case CYC_PPU_SCHED_GENERAL: return 1;
    default: return 2;
    }
}

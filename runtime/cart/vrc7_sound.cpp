// The VRC7 board's side of its FM core: the core's life cycle (made at
// power-on of mapper 85, dropped for every other board), the pacing that
// makes one core step every 72 clocks of the 3,579,545 Hz sound clock, the
// register filter, the in-memory image of snapshots and the rebuild after a
// state load, and the board's share of the machine hash and dump.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cyc_cart.h"
#include "cyc_vrc7.h"
#include "cart_internal.h"

static CycVrc7 *board_core;

// 11 x 3579545 per CPU cycle against 6 x 236250000: 3579545 / 72 core
// steps a second at the NTSC CPU clock.
enum : uint64_t {
    PHASE_STEP = 39374995,
    PHASE_WRAP = 1417500000,
};

CycVrc7 *cyc_vrc7_board_core(void)
{
    return board_core;
}

// The registers that reach the core; the board drops the others (rhythm
// mode, channels 6-8).
int cart_vrc7_register_valid(uint8_t r)
{
    return r <= 0x07 || r == 0x0F || (r >= 0x10 && r <= 0x15) || (r >= 0x20 && r <= 0x25) ||
           (r >= 0x30 && r <= 0x35);
}

void cyc_vrc7_core_reset(int create)
{
    CycCart *c = &cyc_cart;
    uint32_t pm_phase = 0;
    if (create) {
        cyc_vrc7_free(board_core);
        board_core = nullptr;
        if (c->mapper != 85)
            return;
        board_core = cyc_vrc7_create(3579545, 49716);
        if (!board_core) {
            fputs("Unable to allocate VRC7 sound core\n", stderr);
            exit(1);
        }
    } else if (board_core) {
        pm_phase = board_core->pm_phase;
    }
    c->vrc7_address = 0;
    c->vrc7_output = 0;
    memset(c->vrc7_reg, 0, sizeof c->vrc7_reg);
    CycVrc7 *core = board_core;
    if (!core)
        return;
    cyc_vrc7_set_chip_type(core, 1);
    cyc_vrc7_reset(core);
    cyc_vrc7_reset_patches(core, 1);
    // Channels 6-8 and the rhythm outputs are not wired on the board.
    cyc_vrc7_set_mask(core, 0x3FC0);
    core->step_in = core->step_out;
    core->pm_phase = pm_phase;
}

// $9030: the data port, after the filter.
void cart_vrc7_data_write(uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (!cart_vrc7_register_valid(c->vrc7_address))
        return;
    c->vrc7_reg[c->vrc7_address] = value;
    cyc_vrc7_write_register(board_core, c->vrc7_address, value);
}

// One CPU cycle, before the IRQ counter. `ctrl` bit 6 holds the sound in
// reset: the tremolo stays at its start and the output at 0.
void cart_vrc7_sound_clock(void)
{
    CycCart *c = &cyc_cart;
    CycVrc7 *core = board_core;
    if (c->header.submapper == 1 || !core)
        return;
    if (c->vrc7_phase + PHASE_STEP <= PHASE_WRAP - 1) {
        c->vrc7_phase += PHASE_STEP;
        return;
    }
    c->vrc7_phase = c->vrc7_phase + PHASE_STEP - PHASE_WRAP;
    const bool held = (c->ctrl & 0x40) != 0;
    if (held) {
        core->am_phase = 0;
        core->am_level = 0;
    }
    const int16_t s = cyc_vrc7_calc(core);
    c->vrc7_output = (held || (c->vrc7_reg[0x0F] & 4)) ? 0 : s;
}

double cart_vrc7_sound_level(void)
{
    return -cyc_cart.vrc7_output * 0.000030517578125;
}

// ---- snapshots and state loads ---------------------------------------------

uint32_t cyc_vrc7_state_size(void)
{
    return board_core ? (uint32_t)sizeof(CycVrc7) : 0;
}

void cyc_vrc7_state_save(uint8_t *buffer)
{
    if (board_core && buffer)
        memcpy(buffer, board_core, sizeof(CycVrc7));
}

// The image holds indices, not addresses, so it restores into whichever core
// the board has now (a power-on in between re-creates it); the live core's
// converter stays. Refused without a core or with an index out of range.
int cyc_vrc7_state_load(const uint8_t *buffer)
{
    return board_core ? cyc_vrc7_image_load(board_core, buffer) : 0;
}

// Save-state files carry the register file, not the core: the core restarts
// and takes the registers again, so its phases and envelopes start over
// (and the machine hash of a VRC7 board differs from before the save).
void cyc_vrc7_reload_registers(void)
{
    CycCart *c = &cyc_cart;
    if (c->mapper != 85 || !board_core)
        return;
    uint8_t regs[64];
    memcpy(regs, c->vrc7_reg, sizeof regs);
    const uint8_t address = c->vrc7_address;
    const int16_t output = c->vrc7_output;
    const uint64_t phase = c->vrc7_phase;
    cyc_vrc7_core_reset(0);
    memcpy(c->vrc7_reg, regs, sizeof regs);
    c->vrc7_address = address;
    c->vrc7_output = output;
    c->vrc7_phase = phase;
    for (unsigned r = 0; r < 64; r++)
        if (cart_vrc7_register_valid((uint8_t)r))
            cyc_vrc7_write_register(board_core, r, regs[r]);
}

// ---- hash and dump -----------------------------------------------------------

uint64_t cart_vrc7_hash(uint64_t h)
{
    const CycCart *c = &cyc_cart;
    h = h * 131u + c->vrc7_address;
    h = h * 131u + c->vrc7_phase;
    h = h * 131u + (uint16_t)c->vrc7_output;
    for (uint8_t v : c->vrc7_reg)
        h = h * 131u + v;
    const CycVrc7 *core = board_core;
    if (!core)
        return h;
    h = h * 131u + core->pm_phase;
    h = h * 131u + (uint32_t)core->am_phase;
    h = h * 131u + core->env_counter;
    h = h * 131u + core->noise;
    for (int i = 0; i < 12; i++) {
        const CycVrc7Slot &s = core->slot[i];
        h = h * 131u + s.phase;
        h = h * 131u + s.env_level;
        h = h * 131u + s.env_state;
        h = h * 131u + (uint32_t)s.output[0];
        h = h * 131u + (uint32_t)s.output[1];
        h = h * 131u + s.key_on;
        h = h * 131u + s.pending;
    }
    return h;
}

void cart_vrc7_dump_text(FILE *f)
{
    const CycCart *c = &cyc_cart;
    fprintf(f, "cart.vrc7.address %02X\ncart.vrc7.phase %llu\ncart.vrc7.output %d\n", c->vrc7_address,
            (unsigned long long)c->vrc7_phase, c->vrc7_output);
    for (unsigned r = 0; r < 64; r++)
        fprintf(f, "cart.vrc7.reg%02X %02X\n", r, c->vrc7_reg[r]);
}

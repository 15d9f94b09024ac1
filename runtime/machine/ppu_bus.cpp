// The PPU memory bus (nametables, pattern memory, palette RAM through the
// modelled address/data lines and strobes) and the $2007 data port.
#include "ppu_internal.h"

// Nametable RAM page (0, 0x400, or up to 0xC00 with four-screen VRAM) for a bus value.
static unsigned nametable_page(uint16_t bus)
{
    // A board with its own nametable map wins over four-screen VRAM, which wins over the mirroring
    // setting.
    if (ppu_env_board(CYC_BOARD_NAMETABLE_MAP))
        return ppu_env_nametable_map(bus);
    if (ppu_env_four_screen())
        return bus & 0xC00;
    switch (ppu_env_mirroring()) {
    // Bus bit 11 picks the page: $2400 gives 0 and $2800 gives 0x400. Case 1 takes bit 10 instead,
    // so there $2400 gives 0x400.
    case 0: return (bus >> 1) & 0x400;
    case 1: return bus & 0x400;
    case 2: return 0;
    default: return 0x400;
    }
}

// Offset of a pattern address in the CHR buffer, or -1 when it lies outside it.
static int64_t chr_offset(unsigned a, unsigned page)
{
    int64_t off;
    if (ppu_env_board(CYC_BOARD_CHR_MAP)) {
        off = ppu_env_chr_address(a & 0x1FFF);
    } else {
        int32_t entry = ppu_env_chr_off(page);
        if (entry < 0 || (entry & 0x40000000))
            return -1;
        // The OR works as an addition only while the entry's low ten bits are clear: entry 0x1400
        // with address $0C35 gives 0x1435.
        off = (int64_t)(uint32_t)(entry | (a & 0x3FF));
        uint32_t size = ppu_env_chr_size();
        // CHR RAM wraps at its size; testing the size first avoids a division by zero.
        if (ppu_env_chr_is_ram() && size)
            off %= size;
    }
    if (off < 0 || (uint64_t)off >= ppu_env_chr_buffer_size())
        return -1;
    return off;
}

// Resolves the 1 KB page first: one mapped to nametable memory stores there, a CHR RAM page stores
// in the CHR buffer, and for other pages the byte is dropped.
static void pattern_store(unsigned a, uint8_t value)
{
    unsigned page = (a & 0x1FFF) >> 10;
    if ((ppu_env_ciram_mask() >> page) & 1) {
        cyc_ppu.nametable[((a & 0x3FF) | (ppu_env_chr_off(page) & 0xFFFF)) & 0xFFF] = value;
    } else if (ppu_env_chr_page_ram(page)) {
        int64_t off = chr_offset(a, page);
        if (off >= 0)
            ppu_env_chr_data()[off] = value;
    }
}

// The low bus byte carries address and data in turn, so the low address comes from octal_latch,
// which must be loaded beforehand. With vbus $2345 and latch $45, fetching $9A leaves vbus at
// $239A while the latch keeps $45.
uint8_t cyc_ppu_bus_access()
{
    CycPpu &p = cyc_ppu;
    unsigned a = (p.vbus & 0x3F00) | p.octal_latch;
    uint8_t before = p.vbus & 0xFF;
    uint8_t result;
    if (p.vbus & 0x2000) {
        uint8_t answer = before;
        if (ppu_env_fetch_hook(a, p.rd != 0, &answer))
            result = answer;
        else
            result = p.nametable[(p.vbus & 0x300) | p.octal_latch | nametable_page(p.vbus)];
    } else {
        unsigned page = (a & 0x1FFF) >> 10;
        if ((ppu_env_ciram_mask() >> page) & 1) {
            unsigned i = ((a & 0x3FF) | (ppu_env_chr_off(page) & 0xFFFF)) & 0xFFF;
            // The old byte is fetched before the store below, so with both strobes up the result
            // is what the cell held before.
            result = p.rd ? p.nametable[i] : before;
            if (p.wr)
                p.nametable[i] = before;
        } else {
            result = p.rd ? ppu_env_chr_read(a & 0x1FFF) : before;
            if (p.wr && ppu_env_chr_page_ram(page)) {
                int64_t off = chr_offset(a, page);
                if (off >= 0)
                    ppu_env_chr_data()[off] = before;
            }
        }
    }
    p.vbus = (uint16_t)((p.vbus & 0xFF00) | result);
    return result;
}

void cyc_ppu_increment_y()
{
    CycPpu &p = cyc_ppu;
    if (p.copy_v) {
        // A vertical step racing the delayed $2006 copy ANDs the two addresses.
        p.v = p.w2006_old_v & p.w2006_value & 0x7FFF;
        return;
    }
    if ((p.v & 0x7000) != 0x7000) {
        p.v = (p.v + 0x1000) & 0x7FFF;
        return;
    }
    unsigned v = p.v & 0x0FFF;
    unsigned coarse_y = (v >> 5) & 31;
    // Row 29 is the last tile row, so it wraps into the other vertical nametable: v $73A0 becomes
    // $0800. Row 31 wraps without the switch, and row 30 simply goes on to 31.
    if (coarse_y == 29) {
        coarse_y = 0;
        v ^= 0x800;
    } else if (coarse_y == 31) {
        coarse_y = 0;
    } else {
        coarse_y++;
    }
    p.v = (uint16_t)((v & ~0x3E0u) | (coarse_y << 5));
}

// Column 31 wraps to 0 and flips the horizontal nametable bit: $041F becomes $0000.
void ppu_step_coarse_x()
{
    CycPpu &p = cyc_ppu;
    if ((p.v & 0x1F) == 31)
        p.v = (uint16_t)(((p.v & ~0x1Fu) ^ 0x400) & 0x7FFF);
    else
        p.v = (p.v + 1) & 0x7FFF;
}

// Data port, at the strobe point of the first half-dot.
void cyc_ppu_port_first_half()
{
    CycPpu &p = cyc_ppu;
    bool idle = cyc_ppu_sched.port_idle;
    if (!idle) {
        // Even stages move here and odd ones in the second half, each inverting the one before, so
        // rest is 0,1,0,1,0. A read request raises rd_ale on its second dot and pd_rb on its
        // fourth.
        p.rl[0] = p.rd_sr;
        p.rl[2] = !p.rl[1];
        p.rl[4] = !p.rl[3];
        if (p.rl[1] && !p.rl[3]) {
            p.pd_rb = 1;
            p.rd_ale = 0;
            p.rd = 1;
        } else {
            p.pd_rb = 0;
            p.rd_ale = !p.rl[1] && p.rl[3];
        }
    }
    // This comes before the idle return so that the board is still updated while the port rests.
    if (ppu_env_board(CYC_BOARD_PORT_WATCH) || ppu_env_pattern_pending())
        ppu_env_chr_latch_update(p.rd);
    if (idle)
        return;
    p.wl[0] = p.wr_sr;
    p.wl[2] = !p.wl[1];
    p.wl[4] = !p.wl[3];
    p.wr_ale = p.wl[3] && !p.wl[1];
    p.tstep_latch = p.db_par;
    if (p.rd_ale || p.wr_ale) {
        p.ale = 1;
        if (!p.rd) {
            p.vbus = p.v;
            p.octal_latch = p.v & 0xFF;
        }
    }
}

// Data port, later in the first half-dot: the read-buffer load.
void cyc_ppu_port_buffer_load()
{
    CycPpu &p = cyc_ppu;
    if (cyc_ppu_sched.port_idle || !p.pd_rb)
        return;
    p.read_buffer = cyc_ppu_bus_access();
    if (p.ale)
        p.octal_latch = p.vbus & 0xFF;
}

// The write chain's store, at the bus address and the octal latch.
static inline void port_store(CycPpu &p)
{
    // The next first half copies db_par into tstep_latch, which makes v step one dot after the
    // store.
    p.db_par = 1;
    p.wr = !p.pal_enable;
    uint16_t m = p.vbus;
    unsigned a = (m & 0x3F00) | p.octal_latch;
    if ((m & 0x3FFF) >= 0x3F00) {
        p.palette[ppu_palette_index(m)] = p.write_data & 0x3F;
    } else if (m & 0x2000) {
        if (!ppu_env_nametable_write(a, p.write_data))
            p.nametable[(m & 0x300) | p.octal_latch | nametable_page(m)] = p.write_data;
    } else if (!p.pal_enable) {
        pattern_store(a, p.write_data);
    }
}

bool ppu_port_write_starts(const CycPpu &p)
{
    return !cyc_ppu_sched.port_idle && p.wr_sr && !p.wl[0] && p.wl[1] && !p.wl[2] && p.wl[3] && !p.wl[4] &&
           !p.db_par && !p.tstep_latch && !p.wr_ale && !p.rd_sr && !p.rl[0] && p.rl[1] && !p.rl[2] && p.rl[3] &&
           !p.rl[4] && !p.pd_rb && !p.rd_ale;
}

// Stands in for the address phase the bulk path skips, hence the latch and pal_enable are set
// here. The store goes to vbus, so the caller must have vbus equal to v.
void ppu_port_write_store()
{
    CycPpu &p = cyc_ppu;
    p.octal_latch = p.v & 0xFF;
    p.pal_enable = (p.v & 0x3F00) == 0x3F00;
    port_store(p);
}

void ppu_port_write_rest()
{
    CycPpu &p = cyc_ppu;
    p.wr_sr = 0;
    p.wl[0] = p.wl[2] = p.wl[4] = 0;
    p.wl[1] = p.wl[3] = 1;
    p.db_par = 0;
    p.tstep_latch = 0;
    p.wr_ale = 0;
    p.ale = 0;
    p.wr = 0;
    cyc_ppu_sched.port_idle = 1;
}

void cyc_ppu_port_second_half()
{
    CycPpu &p = cyc_ppu;
    if (cyc_ppu_sched.port_idle) {
        p.ale = 0;
        p.wr = 0;
        return;
    }
    if (p.pd_rb || p.tstep_latch) {
        if (p.blnk_latch)
            p.v = (p.v + (p.inc32 ? 32 : 1)) & 0x7FFF;
        else
            cyc_ppu_increment_y(); // during rendering the port steps v vertically
        // ale has to be current before the bus access, as it decides whether the latch follows the
        // fetched byte.
        p.ale = p.rd_ale || p.wr_ale;
        if (p.pd_rb) {
            p.read_buffer = cyc_ppu_bus_access();
            if (p.ale)
                p.octal_latch = p.vbus & 0xFF;
        }
    } else {
        p.ale = p.rd_ale || p.wr_ale;
    }
    p.rl[1] = !p.rl[0];
    p.rl[3] = !p.rl[2];
    if (p.rl[2])
        p.rd_sr = 0;
    p.wl[1] = !p.wl[0];
    p.wl[3] = !p.wl[2];
    if (!p.wl[2]) {
        p.db_par = 0;
        p.wr = 0;
    } else {
        p.wr_sr = 0;
        // On a write's second dot wl[0] is still set and nothing is stored; on the third it has
        // dropped and the store happens.
        if (p.wl[0]) {
            p.db_par = 0;
            p.wr = 0;
        } else {
            port_store(p);
        }
    }
    // Later half-dots skip the chains once port_idle is set, so every stage must be back at its
    // resting value or a step would be lost.
    bool rest = !p.rd_sr && !p.wr_sr && !p.rl[0] && !p.rl[2] && !p.rl[4] && !p.wl[0] && !p.wl[2] && !p.wl[4] &&
                !p.pd_rb && !p.rd_ale && !p.wr_ale && !p.db_par && !p.tstep_latch && p.rl[1] && p.rl[3] && p.wl[1] &&
                p.wl[3];
    if (rest)
        cyc_ppu_sched.port_idle = 1;
}

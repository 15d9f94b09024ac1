// MMC1 and MMC1A (mappers 1 and 155): the serial port, the bank layout and
// the work-RAM rules of the SxROM boards.
#include "cyc_cart.h"
#include "cart_internal.h"

void cart_mmc1_power_on(void)
{
    CycCart *c = &cyc_cart;
    c->shift = 0;
    c->shift_count = 0;
    c->ctrl = 0x0C;
    c->chr0 = c->chr1 = c->prg = 0;
    c->write_cycle = 0;
    c->a12 = 0;
    cyc_cart_mmc1_update();
}

void cart_mmc1_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    const uint64_t now = cart_cpu_cycles();
    // The chip ignores the second of two writes on consecutive cycles (the
    // dummy write and the real write of a read-modify-write instruction).
    if (now == c->write_cycle + 1)
        return;
    c->write_cycle = now;
    if (value & 0x80) {
        c->ctrl |= 0x0C;
        c->shift = 0;
        c->shift_count = 0;
        cyc_cart_mmc1_update();
        return;
    }
    c->shift = (uint8_t)((c->shift >> 1) | ((value & 1) << 4));
    if (++c->shift_count < 5)
        return;
    const uint8_t v = c->shift & 0x1F;
    switch ((addr >> 13) & 3) {
    case 0: c->ctrl = v; break;
    case 1: c->chr0 = v; break;
    case 2: c->chr1 = v; break;
    default: c->prg = v; break;
    }
    c->shift = 0;
    c->shift_count = 0;
    cyc_cart_mmc1_update();
}

void cyc_cart_mmc1_update(void)
{
    CycCart *c = &cyc_cart;
    static const uint8_t mirror_of_ctrl[4] = {2, 3, 1, 0};
    const uint32_t P = c->prg_pages, K = c->chr_pages, W = c->wram_size;
    const uint32_t sub = c->header.submapper;
    const int mmc1a = c->mapper == 155 || (c->mapper == 1 && sub == 3);
    // The CHR register that drives the outer PRG bank and work-RAM lines.
    const uint8_t d = ((c->ctrl & 0x10) && c->a12) ? c->chr1 : c->chr0;

    c->mirroring = sub == 7 ? c->header.vertical : mirror_of_ctrl[c->ctrl & 3];

    const uint32_t outer = P > 64 ? (d & 0x10u) : 0u;
    uint32_t low_fixed = 0, high_fixed = 15;
    if (mmc1a && (c->prg & 0x10)) {
        low_fixed = c->prg & 8u;
        high_fixed = (c->prg & 8u) | 7u;
    }
    const uint32_t b = (c->prg & 0x0Fu) | outer;
    const uint32_t pmask = P - 1;
    uint32_t page[8];
    if (sub == 5) {
        for (uint32_t n = 0; n < 8; n++)
            page[n] = n;
    } else if (!(c->ctrl & 0x08)) {
        for (uint32_t n = 0; n < 8; n++)
            page[n] = (b >> 1) * 8 + n;
    } else if ((c->ctrl & 0x0C) == 0x08) {
        for (uint32_t n = 0; n < 4; n++) {
            page[n] = (low_fixed | outer) * 4 + n;
            page[4 + n] = b * 4 + n;
        }
    } else {
        for (uint32_t n = 0; n < 4; n++) {
            page[n] = b * 4 + n;
            page[4 + n] = (high_fixed | outer) * 4 + n;
        }
    }
    // An image whose PRG size is not a power of two (multi-program test
    // cartridges, 80 KB for instance) has its vectors in its last 16 KB: the
    // fixed bank past the end is that last bank, and any other page number
    // past the end wraps onto a page of the image.
    const uint32_t real = (c->prg_size + 0xFFFu) >> 12;
    if (real != P && real != 0) {
        const bool fixed_past_end = sub != 5 && (c->ctrl & 0x0C) == 0x0C && page[4] >= real;
        const uint32_t last = real >= 4 ? real - 4 : 0;
        for (uint32_t n = 0; n < 8; n++)
            page[n] = (fixed_past_end && n >= 4 ? last + (n - 4) : page[n]) % real;
    }
    for (int n = 0; n < 8; n++)
        c->prg_off[n] = (int32_t)((page[n] & pmask) << 12);

    const uint32_t kmask = K ? K - 1 : 0;
    for (uint32_t n = 0; n < 8; n++) {
        uint32_t k;
        if (c->ctrl & 0x10)
            k = n < 4 ? c->chr0 * 4u + n : c->chr1 * 4u + (n - 4);
        else
            k = (c->chr0 >> 1) * 8u + n;
        c->chr_off[n] = (int32_t)((k & kmask) << 10);
    }

    if (K > 8)
        c->wram_offset = (W >= 16384 && (d & 0x10)) ? 8192 : 0;
    else if (W == 32768)
        c->wram_offset = ((d >> 2) & 3u) * 8192;
    else if (W == 16384)
        c->wram_offset = ((d >> 3) & 1u) * 8192;
    else
        c->wram_offset = 0;

    // SNROM-style boards disable the 8 KB RAM through CHR line 4 as well.
    const int snrom = K <= 8 && P <= 64 && W == 8192;
    uint8_t e;
    if (mmc1a)
        e = snrom ? !(d & 0x10) : 1;
    else
        e = !(c->prg & 0x10) && !(snrom && (d & 0x10));
    c->wram_readable = c->wram_writable = e;
}

void cart_mmc1_bus_watch(uint16_t addr)
{
    CycCart *c = &cyc_cart;
    const uint8_t level = (addr >> 12) & 1;
    if (level == c->a12)
        return;
    c->a12 = level;
    if ((c->ctrl & 0x10) && ((c->chr0 ^ c->chr1) & 0x1C))
        cyc_cart_mmc1_update();
}

bool cart_mmc1_state_ok(const CycCart *c)
{
    return c->shift <= 0x1F && c->shift_count < 5 && c->ctrl <= 0x1F && c->chr0 <= 0x1F && c->chr1 <= 0x1F &&
           c->prg <= 0x1F && c->a12 <= 1;
}

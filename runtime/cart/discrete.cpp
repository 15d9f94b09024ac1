// Boards built from a few logic chips: BNROM and NINA-001 (34).
#include "cyc_cart.h"
#include "cart_internal.h"

// NINA-001 when the header says so (submapper 1, or more than 8 KB of CHR
// ROM under submapper 0); without a header, more than 8 KB of CHR.
static bool nina001(const CycCart *c)
{
    const CycInesHeader *h = &c->header;
    if (h->prg_size == 0)
        return c->chr_pages > 8;
    return h->submapper == 1 || (h->submapper == 0 && h->chr_size > 8192);
}

// Four 1 KB pattern pages from 4 KB CHR bank b, starting at page n.
static void set_chr4(unsigned n, uint32_t b)
{
    const uint32_t kmask = cyc_cart.chr_pages ? cyc_cart.chr_pages - 1 : 0;
    for (unsigned i = 0; i < 4; i++)
        cyc_cart.chr_off[n + i] = (int32_t)(((b * 4 + i) & kmask) << 10);
}

void cart_discrete_write(uint16_t addr, uint8_t value)
{
    CycCart *c = &cyc_cart;
    if (c->mapper != 34)
        return;
    if (addr >= 0x8000) {
        if (nina001(c))
            return;
        c->latch = value;
        cyc_cart_set_prg32(value);
        return;
    }
    if (!nina001(c))
        return;
    switch (addr) {
    case 0x7FFD: cyc_cart_set_prg32(value & 1u); break;
    case 0x7FFE: set_chr4(0, value & 0x0Fu); break;
    case 0x7FFF: set_chr4(4, value & 0x0Fu); break;
    default: break;
    }
}

// PRG and CHR bank setters shared by the board families. Every 4 KB page
// number is masked by prg_pages - 1, every 1 KB page by chr_pages - 1.
#include "cyc_cart.h"

static inline int32_t prg_page(uint32_t page)
{
    return (int32_t)((page & (cyc_cart.prg_pages - 1)) << 12);
}

void cyc_cart_set_prg32(uint32_t bank)
{
    for (uint32_t n = 0; n < 8; n++)
        cyc_cart.prg_off[n] = prg_page(bank * 8 + n);
}

void cyc_cart_set_prg16_low(uint32_t bank)
{
    for (uint32_t n = 0; n < 4; n++)
        cyc_cart.prg_off[n] = prg_page(bank * 4 + n);
}

void cyc_cart_set_prg16_high(uint32_t bank)
{
    for (uint32_t n = 0; n < 4; n++)
        cyc_cart.prg_off[4 + n] = prg_page(bank * 4 + n);
}

void cyc_cart_default_banks(void)
{
    const uint32_t last = (cyc_cart.prg_pages - 1) & ~3u;
    for (uint32_t n = 0; n < 4; n++) {
        cyc_cart.prg_off[n] = prg_page(n);
        cyc_cart.prg_off[4 + n] = prg_page(last + n);
    }
    const uint32_t kmask = cyc_cart.chr_pages ? cyc_cart.chr_pages - 1 : 0;
    for (uint32_t n = 0; n < 8; n++)
        cyc_cart.chr_off[n] = (int32_t)((n & kmask) << 10);
}

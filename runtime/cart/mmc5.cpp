// MMC5 (mapper 5): PRG, CHR and work-RAM banking, exram, split screen,
// the scanline IRQ and the multiplier.
// Not built yet: the loader refuses these boards, so no register write,
// power-on or saved record reaches them; the board issues fill this file in.
#include "cyc_cart.h"
#include "cart_internal.h"

void cart_mmc5_power_on(void) {}

void cart_mmc5_write(uint16_t addr, uint8_t value)
{
    (void)addr;
    (void)value;
}

// A saved record of a board this family has not built is refused.
bool cart_mmc5_state_ok(const CycCart *saved)
{
    (void)saved;
    return false;
}

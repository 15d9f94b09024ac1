// Bandai boards: FCG / LZ93D50 (16, 159), Datach (157), BA-JUMP2 (153),
// the 74161/7432 boards (70, 152) and Oeka Kids (96).
// Not built yet: the loader refuses these boards, so no register write,
// power-on or saved record reaches them; the board issues fill this file in.
#include "cyc_cart.h"
#include "cart_internal.h"

void cart_bandai_power_on(void) {}

void cart_bandai_write(uint16_t addr, uint8_t value)
{
    (void)addr;
    (void)value;
}

// A saved record of a board this family has not built is refused.
bool cart_bandai_state_ok(const CycCart *saved)
{
    (void)saved;
    return false;
}

// Namco 163 / 175 / 340 (19, 210), Jaleco SS88006 (18) and Irem G-101 /
// H3001 (32, 65).
// Not built yet: the loader refuses these boards, so no register write,
// power-on or saved record reaches them; the board issues fill this file in.
#include "cyc_cart.h"
#include "cart_internal.h"

void cart_namco_jaleco_irem_power_on(void) {}

void cart_namco_jaleco_irem_write(uint16_t addr, uint8_t value)
{
    (void)addr;
    (void)value;
}

// A saved record of a board this family has not built is refused.
bool cart_namco_jaleco_irem_state_ok(const CycCart *saved)
{
    (void)saved;
    return false;
}

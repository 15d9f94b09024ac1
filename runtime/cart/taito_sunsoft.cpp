// Taito TC0190 / TC0690 / X1-005 / X1-017 (33, 48, 80, 207, 82, 552) and
// Sunsoft-1 to -4 and FME-7 (184, 89, 93, 67, 68, 69).
// Not built yet: the loader refuses these boards, so no register write,
// power-on or saved record reaches them; the board issues fill this file in.
#include "cyc_cart.h"
#include "cart_internal.h"

void cart_taito_sunsoft_power_on(void) {}

void cart_taito_sunsoft_write(uint16_t addr, uint8_t value)
{
    (void)addr;
    (void)value;
}

// A saved record of a board this family has not built is refused.
bool cart_taito_sunsoft_state_ok(const CycCart *saved)
{
    (void)saved;
    return false;
}

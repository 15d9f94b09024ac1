// Konami VRC boards: VRC1 (75), VRC2 / VRC4 (21, 22, 23, 25), VRC3
// (73), VRC6 (24, 26) and VRC7 (85).
// Not built yet: the loader refuses these boards, so no register write,
// power-on or saved record reaches them; the board issues fill this file in.
#include "cyc_cart.h"
#include "cart_internal.h"

void cart_vrc_power_on(void) {}

void cart_vrc_write(uint16_t addr, uint8_t value)
{
    (void)addr;
    (void)value;
}

// A saved record of a board this family has not built is refused.
bool cart_vrc_state_ok(const CycCart *saved)
{
    (void)saved;
    return false;
}

// Joypad ports: the latched button bytes and the serial read. The strobe
// reload and the delayed shift run in the APU step.
#include "apu.h"
#include "dma.h"

void cyc_apu_set_joypad(int port, uint8_t buttons)
{
    cyc_apu.buttons[port & 1] = buttons;
}

uint8_t cyc_apu_read_joypad(int port)
{
    CycApu &a = cyc_apu;
    port &= 1;
    a.strobed = 0;
    // The register shifts two APU steps later, the read cycle's own step included.
    a.shift_delay[port] = 2;
    return a.shift[port] >> 7;
}

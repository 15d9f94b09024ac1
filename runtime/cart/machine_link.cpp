// The CPU facts the cartridge keeps in step with a new image.
#include "cart_internal.h"
#include "cyc_cart.h"
#include "cpu.h"
#include "machine.h"

void cart_machine_image_changed(void)
{
    cyc_cpu.live_rom = 0;
    cyc_cpu.rom_replaced = 0;
    cyc_cart_reads_hooked = 0; // until the board's power-on
    cyc_cart_clocked = 0;
    cyc_machine_prg_hash_invalidate();
}

// The PPU memory bus and the $2007 data port.
#include "ppu.h"

uint8_t cyc_ppu_bus_access() { return 0; }
void cyc_ppu_increment_y() {}
void cyc_ppu_port_first_half() {}
void cyc_ppu_port_buffer_load() {}
void cyc_ppu_port_second_half() {}

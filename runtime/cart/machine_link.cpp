// The few mainboard and CPU facts the cartridge needs from the machine.
#include "cart_internal.h"

#if __has_include("bus.h")
#include "bus.h"
uint64_t cart_cpu_cycles(void) { return cyc_hw.cycles; }
#else
uint64_t cart_cpu_cycles(void) { return 0; }
#endif

void cart_machine_image_changed(void) {}

// The register view of the CPU record for the hash line and the replay
// recorder.
#include "cpu.h"
#include "cyc_native.h"

void cyc_cpu_get_regs(CycCpuRegs *out)
{
    const CycCpu &c = cyc_cpu;
    out->pc = c.pc;
    out->a = c.a;
    out->x = c.x;
    out->y = c.y;
    out->s = c.s;
    // Bits 4 (B) and 5 exist only on the stack.
    out->p = (uint8_t)(c.flag_n << 7 | c.flag_v << 6 | c.flag_d << 3 | c.flag_i << 2 | c.flag_z << 1 | c.flag_c);
    out->nmi_pending = c.nmi_pending;
    out->irq_pending = c.irq_pending;
}

// The register view of the CPU record for the hash line and the replay
// recorder.
#include "cpu.h"
#include "cpu_ops.h"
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
    out->p = cyc_op_status_flags();
    out->nmi_pending = c.nmi_pending;
    out->irq_pending = c.irq_pending;
}

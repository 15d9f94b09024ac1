// Lockstep: every compiled instruction of the exerciser, entered through the
// page tables, against the interpreter from the same state; bus cycles (with
// values and last-cycle marks), registers, flags, pending interrupts, RAM,
// hook calls and the trace hash must agree. NMI and IRQ are raised at every
// cycle offset of the instruction and before its fetch.
#include <gtest/gtest.h>

#include <climits>

#include "native_harness.h"

namespace
{

const nh::Setup kSetups[] = {
    {"crossing indexes, I clear", 0x5A, 0x20, 0x20, 0xF0, "-V---C", false, -1},
    {"zero indexes, hooks, stack at the bottom", 0x80, 0x00, 0x00, 0x01, "N---Z-", true, -1},
    {"all ones, hooks, watched $10", 0xFF, 0xFF, 0x01, 0xFF, "NVDIZC", true, 0x10},
};

struct State {
    uint16_t pc;
    uint8_t a, x, y, s, n, v, d, i, z, c;
    uint8_t nmi_pending, irq_pending, nmi_edge, halted;
    uint64_t cycles;
    uint8_t data_bus;
    uint64_t trace_hash;
    uint8_t ram[2048];
};

State capture(void)
{
    State st;
    memset(&st, 0, sizeof st);
    const CycCpu &c = cyc_cpu;
    st.pc = c.pc;
    st.a = c.a, st.x = c.x, st.y = c.y, st.s = c.s;
    st.n = c.flag_n, st.v = c.flag_v, st.d = c.flag_d, st.i = c.flag_i, st.z = c.flag_z, st.c = c.flag_c;
    st.nmi_pending = c.nmi_pending, st.irq_pending = c.irq_pending, st.nmi_edge = c.nmi_edge;
    st.halted = c.halted;
    st.cycles = cyc_hw.cycles;
    st.data_bus = cyc_hw.data_bus;
    st.trace_hash = cyc_trace_hash;
    memcpy(st.ram, cyc_hw.ram, sizeof st.ram);
    return st;
}

// -2: no interrupt; -1: pending before the opcode fetch; k: raised at the end
// of cycle k. g_irq_pulse: the IRQ line drops again one cycle later (shows
// which polls keep a pending IRQ and which decide it afresh).
int g_nmi_at = -2, g_irq_at = -2;
bool g_irq_pulse;

void each_cycle(size_t index)
{
    if (index == 0)
        cyc_cpu.stop = 1; // one instruction: the next block's stop check hands back
    if ((int)index == g_nmi_at)
        cyc_cpu.nmi_edge = 1;
    if ((int)index == g_irq_at) {
        // The board's IRQ output; the line itself too, for as long as the
        // APU's line update is a placeholder that keeps it as it is.
        cyc_cart.irq_out = 1;
        cyc_hw.irq_line = 1;
    }
    if (g_irq_pulse && g_irq_at >= 0 && (int)index == g_irq_at + 1) {
        cyc_cart.irq_out = 0;
        cyc_hw.irq_line = 0;
    }
}

struct Outcome {
    nh::Run run;
    State state;
};

Outcome run_once(uint16_t pc, const nh::Setup &setup, bool native)
{
    nh::boot();
    nh::apply(setup);
    cyc_cpu.pc = pc;
    if (g_nmi_at == -1)
        cyc_cpu.nmi_pending = 1;
    if (g_irq_at == -1)
        cyc_cpu.irq_pending = 1;
    nh::on_cycle() = each_cycle;
    nh::recording(true);
    if (native) {
        CycChunkFn fn = nh::chunk_for(pc);
        if (fn)
            fn();
    } else {
        cyc_cpu_interpret_one();
    }
    Outcome o{nh::rec(), capture()};
    nh::recording(false);
    nh::on_cycle() = nullptr;
    cyc_cart.irq_out = 0;
    return o;
}

std::string render(const nh::Run &r)
{
    std::string s;
    char buf[32];
    for (const nh::Cycle &c : r.cycles) {
        snprintf(buf, sizeof buf, " %c%04X=%02X%s", c.type, c.addr, c.value, c.last ? "L" : "");
        s += buf;
    }
    for (const std::string &call : r.calls)
        s += " [" + call + "]";
    return s;
}

std::string state_text(const State &s)
{
    char buf[160];
    snprintf(buf, sizeof buf,
             "pc=%04X a=%02X x=%02X y=%02X s=%02X nvdizc=%u%u%u%u%u%u nmi=%u irq=%u edge=%u halted=%u cycles=%llu "
             "bus=%02X",
             s.pc, s.a, s.x, s.y, s.s, s.n, s.v, s.d, s.i, s.z, s.c, s.nmi_pending, s.irq_pending, s.nmi_edge, s.halted,
             (unsigned long long)s.cycles, s.data_bus);
    return buf;
}

// Empty when both paths agree, else a description of the difference.
std::string compare(uint16_t pc, const nh::Setup &setup)
{
    Outcome n = run_once(pc, setup, true);
    Outcome i = run_once(pc, setup, false);
    bool same_cycles = n.run.cycles == i.run.cycles && n.run.calls == i.run.calls;
    bool same_state = memcmp(&n.state, &i.state, sizeof n.state) == 0;
    if (same_cycles && same_state)
        return "";
    char head[160];
    snprintf(head, sizeof head, "$%04X op %02X, %s, nmi at %d, irq at %d%s\n", pc, cyc_cart.prg_data[pc & 0x7FFF],
             setup.name, g_nmi_at, g_irq_at, g_irq_pulse ? " for one cycle" : "");
    std::string d = head;
    d += "  native:" + render(n.run) + "\n  interp:" + render(i.run) + "\n";
    d += "  native " + state_text(n.state) + "\n  interp " + state_text(i.state) + "\n";
    if (memcmp(n.state.ram, i.state.ram, sizeof n.state.ram))
        d += "  RAM differs\n";
    if (n.state.trace_hash != i.state.trace_hash)
        d += "  trace hash differs\n";
    return d;
}

TEST(NativeLockstep, EveryCompiledInstructionMatchesTheInterpreter)
{
    nh::boot();
    std::vector<uint16_t> pcs = nh::entries();
    ASSERT_GT(pcs.size(), 1200u) << "the exerciser should be compiled almost entirely";
    int failures = 0;
    std::string report;
    auto check = [&](uint16_t pc, const nh::Setup &s) {
        std::string d = compare(pc, s);
        if (!d.empty() && failures++ < 12)
            report += d;
    };
    for (uint16_t pc : pcs) {
        for (const nh::Setup &s : kSetups) {
            g_nmi_at = g_irq_at = -2;
            check(pc, s);
        }
        // Interrupts at every cycle offset, under the set-up with I clear.
        g_nmi_at = g_irq_at = -2;
        size_t n = run_once(pc, kSetups[0], true).run.cycles.size();
        for (int k = -1; k < (int)n; k++) {
            g_irq_at = -2;
            g_nmi_at = k;
            check(pc, kSetups[0]);
            g_nmi_at = -2;
            g_irq_at = k;
            check(pc, kSetups[0]);
            g_irq_pulse = true;
            check(pc, kSetups[0]);
            g_irq_pulse = false;
        }
        g_nmi_at = g_irq_at = -2;
    }
    EXPECT_EQ(failures, 0) << report;
}

} // namespace

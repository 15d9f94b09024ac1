// The call cases over the routine table of the mod_calls fixture, shared by
// the interpreted tests and the translated build's: each case runs a table
// routine with cyc_mod_call in a scope of its own, or commits it, and keeps
// what can be compared between the two builds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"
#include "cyc_native.h"
#include "cyc_state.h"
#include "event_ring.h"
#include "snapshot.h"

namespace call_table
{

enum Routine { RTS, SPIN, JAM, POP, PPU, STORE, ROUTINES };

// The fixture's table at $8000: one word per routine.
inline uint16_t routine(int index)
{
    const uint16_t at = (uint16_t)(0x8000 + index * 2);
    return (uint16_t)(cyc_mod_peek_byte(at) | cyc_mod_peek_byte((uint16_t)(at + 1)) << 8);
}

// FNV-1a over the machine's whole save-state image.
inline uint64_t state_hash(void)
{
    uint8_t *bytes = nullptr;
    size_t length = 0;
    char error[200] = "";
    if (!cyc_state_serialize(&bytes, &length, error, sizeof error)) {
        ADD_FAILURE() << error;
        return 0;
    }
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < length; i++)
        h = (h ^ bytes[i]) * 0x100000001B3ull;
    free(bytes);
    return h;
}

inline uint64_t call_cycles_so_far(void)
{
    uint64_t s[4];
    cyc_mod_call_stats(s);
    return s[3];
}

// The reason of the last "mod.fail" event logged since the ring count.
inline uint32_t fail_reason_since(uint64_t first, uint32_t *cycles = nullptr)
{
    uint32_t reason = 0;
    for (uint64_t i = first; i < cyc_event_ring_count(); i++) {
        CycEvent e;
        if (cyc_event_ring_read(i, &e) && e.kind == CYC_EV_MOD_FAIL) {
            reason = e.b;
            if (cycles)
                *cycles = e.value;
        }
    }
    return reason;
}

struct Outcome {
    bool ok = false;
    uint32_t reason = 0;  // of the "mod.fail" event, 0 without one
    uint64_t cycles = 0;  // the call's cycles as the counters took them
    CycModRegs regs = {}; // as the call left them
    uint8_t stack[2] = {};
    bool restored = false; // the machine as before, after the scope or the commit
    std::string err;       // stderr

    bool operator==(const Outcome &o) const
    {
        return ok == o.ok && reason == o.reason && cycles == o.cycles && regs.a == o.regs.a && regs.x == o.regs.x &&
               regs.y == o.regs.y && regs.s == o.regs.s && regs.p == o.regs.p && regs.pc == o.regs.pc &&
               stack[0] == o.stack[0] && stack[1] == o.stack[1] && restored == o.restored && err == o.err;
    }
};

inline CycModRegs start_regs(void)
{
    CycModRegs r = {};
    r.a = 0x11;
    r.x = 0x22;
    r.y = 0x33;
    r.s = 0xFD;
    r.p = 0x24;
    return r;
}

// cyc_mod_call in a scope of its own; restored tells whether the machine's
// state hash after the scope equals the one before it.
inline Outcome call_in_scope(uint16_t address)
{
    Outcome o;
    const uint64_t before = state_hash();
    const uint64_t ring = cyc_event_ring_count();
    const uint64_t cycles = call_cycles_so_far();
    o.regs = start_regs();
    testing::internal::CaptureStderr();
    if (cyc_mod_isolate_begin()) {
        o.ok = cyc_mod_call(address, &o.regs);
        o.stack[0] = cyc_mod_peek_byte(0x01FD);
        o.stack[1] = cyc_mod_peek_byte(0x01FC);
        cyc_mod_isolate_end();
    }
    o.err = testing::internal::GetCapturedStderr();
    o.reason = fail_reason_since(ring);
    o.cycles = call_cycles_so_far() - cycles;
    o.restored = state_hash() == before;
    return o;
}

// cyc_mod_call_commit with the machine's S; restored tells whether the machine's state hash
// after it equals that of the machine as it was before the commit with
// only the expected RAM byte poked and the call's registers set.
inline Outcome commit(uint16_t address, uint16_t poke_address = 0, uint8_t poke_value = 0)
{
    Outcome o;
    CycSnapshot *was = cyc_snapshot_alloc();
    if (!was) {
        ADD_FAILURE() << "no snapshot";
        return o;
    }
    cyc_snapshot_capture(was, 0);
    const uint64_t ring = cyc_event_ring_count();
    const uint64_t cycles = call_cycles_so_far();
    // On the machine's stack: a committed call leaves S as it was.
    o.regs = start_regs();
    o.regs.s = cyc_cpu.s;
    testing::internal::CaptureStderr();
    o.ok = cyc_mod_call_commit(address, &o.regs);
    o.err = testing::internal::GetCapturedStderr();
    o.reason = fail_reason_since(ring);
    o.cycles = call_cycles_so_far() - cycles;
    const uint64_t after = state_hash();
    cyc_snapshot_restore(was);
    if (o.ok) {
        if (poke_address)
            cyc_mod_poke(poke_address, poke_value);
        cyc_mod_set_regs(&o.regs);
    }
    o.restored = state_hash() == after;
    cyc_snapshot_free(was);
    return o;
}

// Every case of the table in order: the six routines called, then the two
// that touch memory committed.
inline std::vector<Outcome> run_all(void)
{
    std::vector<Outcome> all;
    for (int i = 0; i < ROUTINES; i++)
        all.push_back(call_in_scope(routine(i)));
    // The second failure at the same address prints nothing.
    all.push_back(call_in_scope(routine(SPIN)));
    all.push_back(commit(routine(PPU)));
    all.push_back(commit(routine(STORE), 0x0300, 0x40));
    return all;
}

// What every build must give for the cases of run_all.
inline void expect_table(const std::vector<Outcome> &all, const char *build)
{
    ASSERT_EQ(all.size(), 9u);
    SCOPED_TRACE(build);
    char line[160];
    for (size_t i = 0; i < all.size(); i++)
        EXPECT_TRUE(all[i].restored) << "case " << i;

    const Outcome &rts = all[RTS];
    EXPECT_TRUE(rts.ok);
    EXPECT_EQ(rts.stack[0], 0x5F);
    EXPECT_EQ(rts.stack[1], 0xFE);
    EXPECT_EQ(rts.regs.s, 0xFD);
    EXPECT_EQ(rts.regs.pc, 0x5FFF);
    EXPECT_EQ(rts.regs.a, 0x11);
    EXPECT_EQ(rts.cycles, 6u);
    EXPECT_EQ(rts.err, "");

    const Outcome &spin = all[SPIN];
    EXPECT_FALSE(spin.ok);
    EXPECT_EQ(spin.reason, 1u);
    EXPECT_GE(spin.cycles, 2000000u);
    EXPECT_LT(spin.cycles, 2000004u);
    snprintf(line, sizeof line,
             "[cyc mod] isolated call to $%04X did not return (budget after %llu cycles, pc $%04X)\n", routine(SPIN),
             (unsigned long long)spin.cycles, routine(SPIN));
    EXPECT_EQ(spin.err, line);
    EXPECT_EQ(all[ROUTINES].reason, 1u);
    EXPECT_EQ(all[ROUTINES].cycles, spin.cycles);
    EXPECT_EQ(all[ROUTINES].err, "") << "one line for two failures";

    const Outcome &jam = all[JAM];
    EXPECT_FALSE(jam.ok);
    EXPECT_EQ(jam.reason, 3u);
    EXPECT_EQ(jam.regs.pc, routine(JAM));
    EXPECT_NE(jam.err.find("(jam after "), std::string::npos) << jam.err;

    const Outcome &pop = all[POP];
    EXPECT_FALSE(pop.ok);
    EXPECT_EQ(pop.reason, 2u);
    EXPECT_EQ(pop.regs.s, 0xFF);
    EXPECT_EQ(pop.cycles, 14u);
    EXPECT_NE(pop.err.find("(stack after 14 cycles"), std::string::npos) << pop.err;

    const Outcome &ppu = all[PPU];
    EXPECT_TRUE(ppu.ok);
    EXPECT_EQ(ppu.regs.a, 0x21);
    EXPECT_EQ(ppu.err, "");

    const Outcome &store = all[STORE];
    EXPECT_TRUE(store.ok);
    EXPECT_EQ(store.regs.a, 0x40);
    EXPECT_EQ(store.cycles, 12u);

    const Outcome &ppu_commit = all[ROUTINES + 1];
    EXPECT_FALSE(ppu_commit.ok);
    snprintf(line, sizeof line, "[cyc mod] committed call to $%04X stored to 1 device register(s); not committed\n",
             routine(PPU));
    EXPECT_EQ(ppu_commit.err, line);

    const Outcome &store_commit = all[ROUTINES + 2];
    EXPECT_TRUE(store_commit.ok) << store_commit.err;
    EXPECT_EQ(store_commit.regs.a, 0x40);
    EXPECT_EQ(store_commit.err, "");
}

// Loads the fixture and runs a few frames on the interpreter or with the
// translated code.
inline bool boot(const std::vector<uint8_t> &image, bool native)
{
    if (image.empty() || !cyc_cart_load_ines(image.data(), image.size()))
        return false;
    cyc_cpu.ram_init = 1;
    cyc_ram_write_observer = cyc_bus_default_write_observer;
    cyc_line_callback = nullptr;
    cyc_line_callback_scanline = -1;
    cyc_trace_on = 0;
    cyc_native_enabled = native ? 1 : 0;
    cyc_mods_install();
    cyc_machine_set_region(0);
    cyc_machine_power_on(0);
    cyc_native_install();
    cyc_machine_reset();
    for (int i = 0; i < 3; i++)
        cyc_run_frame();
    return true;
}

} // namespace call_table

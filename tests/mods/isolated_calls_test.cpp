// Isolated calls on the interpreter over the mod_calls fixture's routine
// table: the call cases, the refusals and what every way out of a scope
// puts back, the budget, the reported-failure list, the frame's call list
// and the fast-path conditions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "build_constants.h"
#include "call_table.h"
#include "mods_machine.h"
#include "trace.h"

namespace
{

using call_table::routine;
using call_table::state_hash;

// The false asks call_table::boot for an interpreted machine. The native test passes true there
// and compares the results of the two runs.
bool boot_calls()
{
    return call_table::boot(mods_test::fixture("mod_calls"), false);
}

TEST(IsolatedCalls, RoutineTable)
{
    ASSERT_TRUE(boot_calls());
    // run_all's outcomes are checked against the table's expected results, and the string names
    // the run, as "native" does in the native test.
    call_table::expect_table(call_table::run_all(), "interpreter");
}

// Each way into and out of a scope, refusals and failures included: the
// machine, the event-ring mute, the trace switch and the hook suspension
// are as before, whatever they were.
TEST(IsolatedCalls, EveryWayOutPutsTheMachineBack)
{
    ASSERT_TRUE(boot_calls());
    // The lambdas hold this by reference, so the loop can refill it with start_regs before each
    // run and no case starts from registers left by the one before.
    CycModRegs regs = call_table::start_regs();
    struct Case {
        const char *title;
        std::function<void()> run;
        // The expected stderr text: nullptr leaves the output unchecked, while "" demands that
        // nothing is printed.
        const char *line; // %04X: the routine's address, when it prints one
        uint16_t address;
    } cases[] = {
        {"call that returns",
         [&] {
             ASSERT_TRUE(cyc_mod_isolate_begin());
             EXPECT_TRUE(cyc_mod_call(routine(call_table::STORE), &regs));
             EXPECT_EQ(cyc_mod_peek_byte(0x0300), 0x40);
             cyc_mod_isolate_end();
         },
         "", 0},
        {"failed call",
         [&] {
             ASSERT_TRUE(cyc_mod_isolate_begin());
             EXPECT_FALSE(cyc_mod_call(0x8010, &regs));
             cyc_mod_isolate_end();
         },
         nullptr, 0},
        {"nested scope",
         [&] {
             ASSERT_TRUE(cyc_mod_isolate_begin());
             // A refused begin must leave the outer scope open, so a single end is enough to close
             // it.
             EXPECT_FALSE(cyc_mod_isolate_begin());
             EXPECT_TRUE(cyc_mod_in_isolated_scope()) << "the open scope stays";
             cyc_mod_isolate_end();
         },
         "[cyc mod] isolated scopes do not nest\n", 0},
        {"call outside a scope", [&] { EXPECT_FALSE(cyc_mod_call(routine(call_table::STORE), &regs)); },
         "[cyc mod] cyc_mod_call($%04X) outside cyc_mod_isolate_begin/end\n", routine(call_table::STORE)},
        {"commit inside a scope",
         [&] {
             ASSERT_TRUE(cyc_mod_isolate_begin());
             EXPECT_FALSE(cyc_mod_call_commit(routine(call_table::STORE), &regs));
             // The refusal text is the same for both commit calls and names cyc_mod_call_commit
             // either way, which is why the expected text holds one line twice.
             EXPECT_FALSE(cyc_mod_call_commit_with_hooks(routine(call_table::STORE), &regs));
             cyc_mod_isolate_end();
         },
         "[cyc mod] cyc_mod_call_commit($%04X) inside an isolated scope\n"
         "[cyc mod] cyc_mod_call_commit($%04X) inside an isolated scope\n",
         routine(call_table::STORE)},
        {"failed commit", [&] { EXPECT_FALSE(cyc_mod_call_commit(routine(call_table::POP), &regs)); }, nullptr, 0},
        {"refused commit", [&] { EXPECT_FALSE(cyc_mod_call_commit_with_hooks(routine(call_table::PPU), &regs)); },
         nullptr, 0},
        {"end outside a scope", [&] { cyc_mod_isolate_end(); }, "", 0},
    };
    for (const Case &c : cases) {
        // Each case runs with the three switches off and then on. A way out that forced them to 0
        // instead of restoring them would pass the first round and fail the second.
        for (int before = 0; before < 2; before++) {
            SCOPED_TRACE(std::string(c.title) + (before ? ", trace on, ring muted, hooks suspended" : ""));
            regs = call_table::start_regs();
            cyc_trace_on = (uint8_t)before;
            cyc_event_ring_muted = (uint8_t)before;
            cyc_hooks_suspend(before);
            // Taken after the switches are set and before the case runs. The second hash comes
            // after two of them are cleared, so the comparison holds only if the hash does not
            // depend on them.
            const uint64_t hash = state_hash();
            testing::internal::CaptureStderr();
            // An ASSERT that fails in a lambda returns from the lambda only, so the capture below
            // is still closed and the checks still run. GoogleTest allows just one open stderr
            // capture at a time.
            c.run();
            const std::string err = testing::internal::GetCapturedStderr();
            if (c.line) {
                char line[240];
                // The address is passed twice because the commit case has two %04X. Formats with
                // one or none ignore the surplus arguments.
                snprintf(line, sizeof line, c.line, c.address, c.address);
                EXPECT_EQ(err, line);
            }
            EXPECT_FALSE(cyc_mod_in_isolated_scope());
            EXPECT_EQ(cyc_cpu.isolated, 0);
            EXPECT_EQ(cyc_trace_on, before);
            EXPECT_EQ(cyc_event_ring_muted, before);
            EXPECT_EQ(cyc_hooks_suspended(), before != 0);
            cyc_trace_on = 0;
            cyc_event_ring_muted = 0;
            EXPECT_EQ(state_hash(), hash);
        }
    }
    // The last round leaves the hooks suspended, so they are released here for the tests that
    // follow.
    cyc_hooks_suspend(0);
}

// Inside a scope the ring is muted and the trace off; the calls of the
// frame reach the ring at the frame's end as "mod.call" events.
TEST(IsolatedCalls, ScopeMutesTheRingAndTheFrameListsItsCalls)
{
    ASSERT_TRUE(boot_calls());
    // Flushes calls still listed from before, so that they cannot add events at the later frame
    // end. It has to come before the ring count is taken.
    cyc_mod_end_frame();
    cyc_trace_on = 1;
    const uint64_t ring = cyc_event_ring_count();
    ASSERT_TRUE(cyc_mod_isolate_begin());
    EXPECT_EQ(cyc_trace_on, 0);
    EXPECT_EQ(cyc_event_ring_muted, 1);
    CycModRegs regs = call_table::start_regs();
    EXPECT_TRUE(cyc_mod_call(routine(call_table::RTS), &regs));
    regs = call_table::start_regs();
    EXPECT_TRUE(cyc_mod_call(routine(call_table::STORE), &regs));
    regs = call_table::start_regs();
    EXPECT_TRUE(cyc_mod_call(routine(call_table::RTS), &regs));
    cyc_mod_isolate_end();
    EXPECT_EQ(cyc_trace_on, 1);
    cyc_trace_on = 0;
    EXPECT_EQ(cyc_event_ring_count(), ring) << "nothing logged in the scope";
    cyc_mod_end_frame();
    // Three calls give two events, because calls to one address are merged, and the events stand
    // in the order of the first call. RTS comes first with a count of 2 and STORE second with 1.
    ASSERT_EQ(cyc_event_ring_count(), ring + 2);
    CycEvent e;
    ASSERT_TRUE(cyc_event_ring_read(ring, &e));
    EXPECT_EQ(e.kind, CYC_EV_MOD_CALL);
    EXPECT_EQ(e.a, routine(call_table::RTS));
    EXPECT_EQ(e.b, 2u);
    // The value is summed over the merged calls: two runs of a 6-cycle RTS make 12. The 12 for
    // STORE below fits one run of LDA immediate (2), STA absolute (4) and RTS (6).
    EXPECT_EQ(e.value, 12u);
    ASSERT_TRUE(cyc_event_ring_read(ring + 1, &e));
    EXPECT_EQ(e.a, routine(call_table::STORE));
    EXPECT_EQ(e.b, 1u);
    EXPECT_EQ(e.value, 12u);
}

// The budget bounds each call; 0 means one cycle.
TEST(IsolatedCalls, CallBudget)
{
    ASSERT_TRUE(boot_calls());
    EXPECT_EQ(cyc_mod_call_budget(), 2000000u);
    struct Case {
        uint64_t budget, reads_back;
    } cases[] = {{100, 100}, {0, 1}, {7, 7}};
    for (const Case &c : cases) {
        EXPECT_EQ(cyc_mod_set_call_budget(c.budget), 1);
        EXPECT_EQ(cyc_mod_call_budget(), c.reads_back);
        ASSERT_TRUE(cyc_mod_isolate_begin());
        CycModRegs regs = call_table::start_regs();
        // Marks where this call's entries begin, so fail_reason_since can be asked about this
        // failure and not an earlier one.
        const uint64_t ring = cyc_event_ring_count();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cyc_mod_call(routine(call_table::SPIN), &regs));
        testing::internal::GetCapturedStderr();
        uint32_t cycles = 0;
        EXPECT_EQ(call_table::fail_reason_since(ring, &cycles), 1u);
        // The count must pass the budget but by no more than 3 cycles. A budget of 100 allows 101
        // to 103, and a budget of 0, which reads back as 1, allows 2 to 4.
        EXPECT_GT(cycles, c.reads_back);
        EXPECT_LE(cycles, c.reads_back + 3) << "the budget ends the instruction it runs out in";
        cyc_mod_isolate_end();
    }
    // Puts back the default that the first check of this test expects.
    cyc_mod_set_call_budget(2000000);
}

// The first failure of each address prints its line, up to 64 addresses;
// after that nothing is printed, and the counters still count.
TEST(IsolatedCalls, ReportedFailuresStopAtSixtyFour)
{
    ASSERT_TRUE(boot_calls());
    uint64_t before[4], after[4];
    cyc_mod_call_stats(before);
    // The reported list outlasts a single test, so the expected number of lines is worked out from
    // its length at the start.
    const uint32_t reported = cyc_mod_reported_failures();
    ASSERT_TRUE(cyc_mod_isolate_begin());
    int lines = 0;
    for (int round = 0; round < 2; round++) {
        // $8010 to $805F is 80 addresses. All the calls share one scope, since a failed call does
        // not close it, and the second round repeats addresses that were already tried.
        for (uint16_t a = 0x8010; a < 0x8060; a++) {
            CycModRegs regs = call_table::start_regs();
            testing::internal::CaptureStderr();
            EXPECT_FALSE(cyc_mod_call(a, &regs));
            const std::string err = testing::internal::GetCapturedStderr();
            if (!err.empty()) {
                lines += 1;
                char line[120];
                snprintf(line, sizeof line, "[cyc mod] isolated call to $%04X did not return (jam after", a);
                // Only the start of the line is compared, as rfind with position 0 matches nothing
                // but a prefix. The text after "jam after" is left open.
                EXPECT_EQ(err.rfind(line, 0), 0u) << err;
            }
        }
    }
    cyc_mod_isolate_end();
    cyc_mod_call_stats(after);
    // Earlier tests of this process may have reported an address or two
    // already; 79 of the 80 are new at least.
    EXPECT_EQ(lines, 64 - (int)reported);
    EXPECT_EQ(cyc_mod_reported_failures(), 64u);
    // The first counter moves by 1 for the single scope. The other two move by 160, since 80
    // addresses are called in two rounds and every call fails.
    EXPECT_EQ(after[0] - before[0], 1u);
    EXPECT_EQ(after[1] - before[1], 160u);
    EXPECT_EQ(after[2] - before[2], 160u);
}

std::vector<std::pair<uint16_t, uint8_t>> g_observed;
void observer(uint16_t slot, uint8_t value, uint8_t *)
{
    g_observed.push_back({slot, value});
}

// A commit stores what the call changed and tells the observer of the
// watched bytes among them: the machine it restored had the old byte. (The
// call's own store reached the observer through the bus before.)
TEST(IsolatedCalls, CommitTellsTheObserverOfWatchedBytes)
{
    for (int watched = 0; watched < 2; watched++) {
        ASSERT_TRUE(boot_calls());
        // This has to follow the boot, because mods_test::boot installs the default observer and
        // would replace this one.
        cyc_ram_write_observer = observer;
        cyc_cpu.watched[0x300] = (uint8_t)watched;
        g_observed.clear();
        CycModRegs regs = call_table::start_regs();
        // A commit leaves its results in the CPU, so the call starts from the machine's own stack
        // pointer and not the one from start_regs.
        regs.s = cyc_cpu.s;
        EXPECT_TRUE(cyc_mod_call_commit(routine(call_table::STORE), &regs));
        EXPECT_EQ(cyc_mod_peek_byte(0x0300), 0x40);
        EXPECT_EQ(cyc_cpu.a, 0x40);
        if (watched) {
            ASSERT_EQ(g_observed.size(), 2u);
            for (const auto &seen : g_observed) {
                EXPECT_EQ(seen.first, 0x300);
                EXPECT_EQ(seen.second, 0x40);
            }
        } else {
            EXPECT_TRUE(g_observed.empty());
        }
        cyc_cpu.watched[0x300] = 0;
        cyc_ram_write_observer = cyc_bus_default_write_observer;
    }
}

int g_plugin_calls;
// Registered at $0300 only so that an enabled site exists there. The count must still be 0 at the
// end, as checking the fast path may not run a plugin.
int site_plugin(uint16_t)
{
    g_plugin_calls += 1;
    return 0;
}
uint8_t read_hook(uint16_t, uint16_t, uint8_t v)
{
    return v;
}
void rts_hook(void) {}

// cyc_mod_fast_path_ok: true in a scope that allows hooks on a quiet CPU;
// each condition made false in turn refuses.
TEST(IsolatedCalls, FastPathConditions)
{
    ASSERT_TRUE(boot_calls());
    // Static storage keeps the table alive for as long as it is installed, until the call with
    // nullptr at the end of the test.
    static const CycHookSite sites[] = {{"fast.site", 0x0300, 0, 0}};
    cyc_plugin_registry_clear();
    ASSERT_TRUE(cyc_plugin_register("fast.site", 0x0300, site_plugin));
    ASSERT_TRUE(cyc_plugin_enable("fast.site", 1));
    cyc_hooks_use_sites(sites, 1);
    ASSERT_EQ(cyc_hooks_check_registrations(), 1);

    uint8_t ram[16], ppu[1] = {0};
    for (int i = 0; i < 16; i++)
        ram[i] = cyc_mod_peek_byte((uint16_t)(0x0010 + i));
    // These are the real bytes on both sides of the site, so the comparison succeeds and only the
    // hook at $0300 can decide the result.
    uint8_t at_site[2] = {cyc_mod_peek_byte(0x02FF), cyc_mod_peek_byte(0x0300)};
    uint8_t wrong[16];
    memcpy(wrong, ram, sizeof wrong);
    // One bit differs in the last of 16 bytes, so a comparison that stops early would wrongly
    // accept the range.
    wrong[15] ^= 1;
    const CycModCallRange good = {0x0010, ram, 16};
    // Each refusal differs from "quiet" in one respect. The range at $07F8 with 16 bytes runs to
    // $0807, past the end of internal RAM at $07FF.
    struct Case {
        const char *title;
        std::function<void()> change;
        std::vector<CycModCallRange> ranges;
        // The cost must fit in what is left of the budget: 100 fits when 100 remain and not when
        // 99 do. Once the budget is overspent even 0 is refused, a case where an unsigned
        // subtraction would wrap to a huge remainder.
        uint64_t cycles;
        bool ok;
    } cases[] = {
        {"quiet", [] {}, {good}, 100, true},
        {"two ranges", [] {}, {good, {0x0010, ram, 4}}, 100, true},
        {"hooks not allowed", [] { cyc_mod_isolate_allow_hooks(0); }, {good}, 100, false},
        {"isolated mode off", [] { cyc_cpu.isolated = 0; }, {good}, 100, false},
        {"no ranges", [] {}, {}, 100, false},
        {"trace on", [] { cyc_trace_on = 1; }, {good}, 100, false},
        {"RAM-read hook", [] { cyc_mod_set_read_hook(read_hook); }, {good}, 100, false},
        {"RTS hook", [] { cyc_mod_set_rts_hook(rts_hook); }, {good}, 100, false},
        {"ROM patch", [] { cyc_mod_patch_cpu(0x8000, 0xEA); }, {good}, 100, false},
        {"NMI pending", [] { cyc_cpu.nmi_pending = 1; }, {good}, 100, false},
        {"NMI edge", [] { cyc_cpu.nmi_edge = 1; }, {good}, 100, false},
        {"IRQ pending", [] { cyc_cpu.irq_pending = 1; }, {good}, 100, false},
        {"reset pending", [] { cyc_cpu.reset_pending = 1; }, {good}, 100, false},
        {"halted", [] { cyc_cpu.halted = 1; }, {good}, 100, false},
        {"IRQ line up", [] { cyc_hw.irq_line = 1; }, {good}, 100, false},
        {"budget left exactly", [] { cyc_cpu.isolated_cycles = cyc_cpu.isolated_budget - 100; }, {good}, 100, true},
        {"budget short by one", [] { cyc_cpu.isolated_cycles = cyc_cpu.isolated_budget - 99; }, {good}, 100, false},
        {"budget spent", [] { cyc_cpu.isolated_cycles = cyc_cpu.isolated_budget + 1; }, {good}, 0, false},
        {"bytes differ", [] {}, {{0x0010, wrong, 16}}, 100, false},
        {"range past internal RAM", [] {}, {{0x07F8, ram, 16}}, 100, false},
        {"device registers", [] {}, {{0x2002, ppu, 1}}, 100, false},
        {"work RAM without a plain MMC1 bank state", [] {}, {{0x6000, ram, 1}}, 100, false},
        {"empty range", [] {}, {{0x0010, ram, 0}}, 100, false},
        {"a hook site that would fire", [] {}, {{0x02FF, at_site, 2}}, 100, false},
        {"the hook site at the PC", [] { cyc_cpu.pc = 0x0300; }, {{0x02FF, at_site, 2}}, 100, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(cyc_mod_isolate_begin());
        cyc_mod_isolate_allow_hooks(1);
        EXPECT_EQ(cyc_mod_runtime.hooks_armed, 1);
        // Keeps the PC away from $0300, so the site counts as one that would fire. It is set
        // before the change because the last case moves the PC onto the site, which is then
        // accepted.
        cyc_cpu.pc = 0x5FFF;
        c.change();
        EXPECT_EQ(cyc_mod_fast_path_ok(c.ranges.data(), (uint32_t)c.ranges.size(), c.cycles), c.ok);
        // The trace, the isolated flag, the hooks and the patches are undone by hand, before the
        // scope closes. The interrupt, reset and halt flags are left to the scope's end, and
        // "budget left exactly" would be refused if one of them stayed set.
        cyc_trace_on = 0;
        cyc_cpu.isolated = 1;
        cyc_mod_set_read_hook(nullptr);
        cyc_mod_set_rts_hook(nullptr);
        cyc_mod_patches_clear();
        cyc_mod_isolate_end();
    }
    EXPECT_FALSE(cyc_mod_fast_path_ok(&good, 1, 1)) << "outside a scope";
    EXPECT_FALSE(cyc_mod_runtime.hooks_armed && cyc_hooks_suspended());

    // The finish charges every cycle, the last as a real read, and lands on
    // the new PC.
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_isolate_allow_hooks(1);
    const uint64_t used = cyc_cpu.isolated_cycles;
    EXPECT_EQ(used, 0u);
    const uint64_t machine = cyc_machine_cycles();
    cyc_mod_fast_path_finish(9, 0x0010, 0x8123);
    EXPECT_EQ(cyc_cpu.isolated_cycles - used, 9u);
    EXPECT_EQ(cyc_cpu.pc, 0x8123);
    EXPECT_EQ(cyc_machine_cycles(), machine) << "the bus only counts cycles in a scope";
    EXPECT_EQ(cyc_cpu.stop, 0);
    // With 3 cycles left, a finish of 5 ends 2 past the budget, so stop must be set. The finish of
    // 9 above stayed well within it.
    cyc_cpu.isolated_cycles = cyc_cpu.isolated_budget - 3;
    cyc_mod_fast_path_finish(5, 0x0010, 0x8123);
    EXPECT_EQ(cyc_cpu.stop, 1) << "past the budget the call stops";
    cyc_mod_isolate_end();

    cyc_plugin_registry_clear();
    cyc_hooks_use_sites(nullptr, 0);
    cyc_hooks_check_registrations();
    EXPECT_EQ(g_plugin_calls, 0);
}

} // namespace

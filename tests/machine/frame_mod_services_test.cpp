// The mod runtime's services as this program has them: the RTS hook goes
// through the forwarder, the background layer stores the oldest colour of
// its history, and the step loops reach hook sites only through the
// machine's record while they are armed.
#include <gtest/gtest.h>

#include "cpu_harness.h"

namespace
{

int g_rts_calls;
TEST(ModServices, RtsHookIsTheForwarderWhileACallbackIsSet)
{
    cyc_mod_set_rts_hook([] { g_rts_calls += 1; });
    EXPECT_EQ(cyc_cpu.rts_hook, cyc_mod_rts_forwarder);
    g_rts_calls = 0;
    cyc_cpu.rts_hook();
    EXPECT_EQ(g_rts_calls, 1);
    cyc_mod_set_rts_hook(nullptr);
    EXPECT_EQ(cyc_cpu.rts_hook, nullptr);
}

TEST(ModServices, BackgroundLayerStoresTheOldestHistoryEntry)
{
    cyc_bg_layer_enable(1);
    uint8_t history[4] = {0x01, 0x02, 0x03, 0x2C}; // newest first
    memcpy(cyc_bg_layer_history, history, 4);
    cyc_bg_layer_put(5, 0, 0);
    cyc_bg_layer_put(6, 5, 0);
    cyc_bg_layer_put(7, 0, 1);
    uint8_t complete = 1;
    const uint16_t *cells = cyc_bg_layer_cells(&complete);
    EXPECT_EQ(cells[5], 0x2C);
    EXPECT_EQ(cells[6], 0x2C | 5 << 6);
    EXPECT_EQ(cells[7], 0x20) << "greyscale keeps bits 4-5";
    EXPECT_EQ(complete, 0);
    cyc_bg_layer_put(61439, 0, 0);
    cyc_bg_layer_cells(&complete);
    EXPECT_EQ(complete, 1);
    cyc_bg_layer_enable(0);
    EXPECT_EQ(cyc_bg_layer_cells(&complete)[5], 0);
    EXPECT_EQ(cyc_bg_layer_history[3], 0);
}

int g_asked, g_calls_8002, g_calls_8004;
TEST(ModServices, HookSitesGoThroughTheRecordWhileArmed)
{
    // LDA #1; STA $10; LDA #2; NOP
    const std::initializer_list<uint8_t> program = {0xA9, 0x01, 0x85, 0x10, 0xA9, 0x02, 0xEA};
    const CycModRuntime saved = cyc_mod_runtime;
    cyc_mod_runtime.hook_should_fire = [](void *, uint16_t pc) {
        g_asked += 1;
        return (pc == 0x8002 || pc == 0x8004) && (int32_t)pc != cyc_hook_last_site;
    };
    // The call at $8002 leaves PC: the site's STA runs next. The one at
    // $8004 handles the instruction and moves PC past it.
    cyc_mod_runtime.hook_dispatch = [](void *, uint16_t pc) {
        if (pc == 0x8002) {
            g_calls_8002 += 1;
        } else {
            g_calls_8004 += 1;
            cyc_cpu.pc = 0x8006;
        }
    };

    g_asked = g_calls_8002 = g_calls_8004 = 0;
    cyc_mod_runtime.hooks_armed = 0;
    harness::boot(program);
    EXPECT_EQ(cyc_run_until(0x8006, 0xFD), (uint32_t)CYC_RUN_REACHED);
    EXPECT_EQ(g_asked, 0) << "not armed: no site is asked";
    EXPECT_EQ(cyc_cpu.a, 2);

    cyc_mod_runtime.hooks_armed = 1;
    harness::boot(program);
    EXPECT_EQ(cyc_run_until(0x8006, 0xFD), (uint32_t)CYC_RUN_REACHED);
    EXPECT_EQ(g_calls_8002, 1);
    EXPECT_EQ(g_calls_8004, 1);
    EXPECT_EQ(cyc_hw.ram[0x10], 1) << "the STA at the site ran after the call";
    EXPECT_EQ(cyc_cpu.a, 1) << "the call at $8004 took the place of LDA #2";
    EXPECT_EQ(cyc_hook_last_site, -1);
    cyc_mod_runtime = saved;
}

} // namespace

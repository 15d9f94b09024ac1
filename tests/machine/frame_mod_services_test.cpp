// The mod runtime's services as this program has them: the RTS hook goes
// through the forwarder, and the background layer stores the oldest colour
// of its history.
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

} // namespace

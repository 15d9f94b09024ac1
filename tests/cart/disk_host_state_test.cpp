// The host save-state section of the disk-action model: 40 bytes, version
// 1, a frame that is not negative; check without apply changes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "cyc_cart.h"

namespace
{

// Saves known values, overwrites the model and loads the bytes back, then tries copies with one
// fault each. The model is shared, so the last lines set it back to idle for later tests.
TEST(DiskHostState, RoundTripAndRefusals)
{
    uint8_t host[CYC_DISK_HOST_STATE_SIZE + 8];
    EXPECT_EQ(CYC_DISK_HOST_STATE_SIZE, cyc_disk_host_state_save(nullptr, 0));
    memset(host, 0xEE, sizeof host);
    // One byte too few still returns the full size but writes nothing: the 0xEE filled in before
    // must survive at host[0].
    EXPECT_EQ(CYC_DISK_HOST_STATE_SIZE, cyc_disk_host_state_save(host, CYC_DISK_HOST_STATE_SIZE - 1));
    EXPECT_EQ(0xEE, host[0]);
    CycDiskSwapper *m = cyc_disk_swapper_get();
    m->target = 3;
    m->last_side = 1;
    m->insert_due = 1234;
    m->waiting = 1;
    ASSERT_EQ(CYC_DISK_HOST_STATE_SIZE, cyc_disk_host_state_save(host, sizeof host));
    EXPECT_EQ(1, host[0]);
    EXPECT_EQ(0, host[33]);
    // Changed after saving, so that a load which only checks can be told from one which applies.
    m->target = -1;
    m->waiting = 0;
    EXPECT_TRUE(cyc_disk_host_state_load(host, CYC_DISK_HOST_STATE_SIZE, false));
    EXPECT_EQ(-1, m->target);
    EXPECT_TRUE(cyc_disk_host_state_load(host, CYC_DISK_HOST_STATE_SIZE, true));
    EXPECT_EQ(3, m->target);
    EXPECT_EQ(1, m->waiting);
    EXPECT_EQ(1234, m->insert_due);
    uint8_t bad[CYC_DISK_HOST_STATE_SIZE];
    memcpy(bad, host, sizeof bad);
    bad[0] = 2;
    EXPECT_FALSE(cyc_disk_host_state_load(bad, sizeof bad, false));
    memcpy(bad, host, sizeof bad);
    bad[15] = 0x80; // negative frame
    EXPECT_FALSE(cyc_disk_host_state_load(bad, sizeof bad, false));
    // The length must match exactly; a longer buffer is refused too.
    EXPECT_FALSE(cyc_disk_host_state_load(host, CYC_DISK_HOST_STATE_SIZE + 1, false));
    m->target = -1;
    m->last_side = -1;
    m->insert_due = 0;
    m->waiting = 0;
}

} // namespace

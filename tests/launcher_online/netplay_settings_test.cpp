// The room bar's match settings: automatic input delay and prediction.
#include <gtest/gtest.h>

#include "netplay_room.h"

namespace
{

TEST(NetplayMatchSettings, AutomaticDelayAndPrediction)
{
    struct Case {
        int rtt, rollback, delay, prediction; // prediction 0: not set without rollback
    } cases[] = {
        {0, 1, 4, 8},    {49, 1, 4, 8},   {50, 1, 5, 9},    {79, 1, 5, 9},   {80, 1, 7, 11},
        {119, 1, 7, 11}, {159, 1, 8, 12}, {199, 1, 9, 13},  {200, 1, 10, 14}, {5000, 1, 10, 14},
        {0, 0, 4, 0},    {-1, 0, 4, 0},   {1, 0, 4, 0},     {33, 0, 4, 0},   {34, 0, 5, 0},
        {100, 0, 7, 0},  {528, 0, 19, 0}, {529, 0, 20, 0},  {560, 0, 20, 0}, {100000, 0, 20, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rtt " << c.rtt << " rollback " << c.rollback);
        const int d = netplay_auto_input_delay(c.rtt, c.rollback);
        EXPECT_EQ(d, c.delay);
        if (c.prediction) {
            EXPECT_EQ(netplay_auto_input_prediction(d), c.prediction);
        }
    }
    EXPECT_EQ(netplay_auto_input_prediction(1), 6);
    EXPECT_EQ(netplay_auto_input_prediction(12), 16);
    EXPECT_EQ(netplay_auto_input_prediction(20), 16);
}

TEST(NetplayMatchSettings, TypedValuesAreClamped)
{
    EXPECT_EQ(netplay_clamp_input_delay(25), 20);
    EXPECT_EQ(netplay_clamp_input_delay(1), 2);
    EXPECT_EQ(netplay_clamp_input_delay(7), 7);
    EXPECT_EQ(netplay_clamp_input_prediction(1), 2);
    EXPECT_EQ(netplay_clamp_input_prediction(17), 16);
    EXPECT_EQ(netplay_clamp_input_prediction(9), 9);
}

} // namespace

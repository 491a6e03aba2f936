// When a long piece of work looks at the message queue.
#include "port/pump_cadence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PumpCadence, FirstBlockThenOnceEveryInterval)
{
    struct Step {
        uint32_t now;
        bool due;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"first block looks, whatever the clock", {{0, true}, {0, false}}},
        {"not before the interval has passed",
         {{1000, true},
          {1001, false},
          {1000 + PUMP_INTERVAL_MS - 1, false},
          {1000 + PUMP_INTERVAL_MS, true},
          {1000 + PUMP_INTERVAL_MS + 1, false}}},
        {"counted from the last look, not from the first",
         {{0, true},
          {PUMP_INTERVAL_MS + 30, true},
          {2 * PUMP_INTERVAL_MS + 29, false},
          {2 * PUMP_INTERVAL_MS + 30, true}}},
        {"across the counter's wrap",
         {{0xFFFFFFF0u, true}, {5, false}, {0xFFFFFFF0u + PUMP_INTERVAL_MS, true}}},
        {"a long block is followed by a look", {{7, true}, {100000, true}}},
    };
    for (const Case& c : cases) {
        // A fresh cadence for each case, so every case begins with a first block, which is due at
        // any clock reading.
        PumpCadence cadence;
        // Steps run in order on one cadence, and each due answer moves the start of the interval:
        // after looks at 0 and PUMP_INTERVAL_MS + 30, the next is due at 2 * PUMP_INTERVAL_MS +
        // 30.
        for (size_t i = 0; i < c.steps.size(); i++)
            EXPECT_EQ(PumpIsDue(&cadence, c.steps[i].now), c.steps[i].due)
                << c.what << ", step " << i;
    }
}

TEST(PumpCadence, EachMemberLooksAtItsFirstBlock)
{
    PumpCadence cadence;
    EXPECT_TRUE(PumpIsDue(&cadence, 500));
    EXPECT_FALSE(PumpIsDue(&cadence, 510));
    // After the restart, the next call counts as a first block again, so 511 is due though only 11
    // ms have passed since the look at 500.
    PumpCadenceRestart(&cadence);
    EXPECT_TRUE(PumpIsDue(&cadence, 511));
    EXPECT_FALSE(PumpIsDue(&cadence, 512));
}

}  // namespace

/*
 * Checks the stats line in two ways. format_stats_line turns a figures record into five
 * space-separated fields: hashrate with two decimals, whole seconds of uptime, the version tag,
 * and two sums. stats_line builds the same line from the shared miner and network counters.
 */
#include "api/stats_line.h"

#include "miner/counters.h"
#include "net/state.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct stats_case {
    const char* name;
    stats_figures figures;
    const char* expected;
};

TEST(StatsLine, FormatsTheFiveFields)
{
    const int64_t start = 1'700'000'000'000;
    // By the expected lines, the figures are hashrate, then now and start in milliseconds, then
    // four counts summed in pairs. So 10+2 gives 12 and 2+1 gives 3, 3600999 ms gives 3600 s, and
    // a zero start gives uptime 0.
    const stats_case cases[] = {
        {"nothing yet: no start time, no status line", {0.0, start, 0, 0, 0, 0, 0}, "0.00 0 v1.14 0 0"},
        {"an hour in, rounded hashrate, the two sums",
         {1234.567, start + 3'600'999, start, 10, 2, 2, 1},
         "1234.57 3600 v1.14 12 3"},
        {"uptime truncates toward zero", {5.0, start + 999, start, 0, 0, 0, 0}, "5.00 0 v1.14 0 0"},
        {"clock set back: negative uptime truncates toward zero",
         {5.0, start - 1'500, start, 0, 0, 0, 0},
         "5.00 -1 v1.14 0 0"},
        {"sums wrap instead of overflowing", {0.0, start, 0, INT_MAX, 1, INT_MAX, 2}, "0.00 0 v1.14 -2147483648 -2147483647"},
        {"huge hashrate still fits the 128-byte line", {1e300, start, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const stats_case& c : cases) {
        const std::string line = format_stats_line(c.figures);
        if (c.expected)
            EXPECT_EQ(line, c.expected) << c.name;
        else
            EXPECT_EQ(line.size(), 127u) << c.name;
    }
}

TEST(StatsLine, ReadsTheSharedFigures)
{
    // The hashrate 99.999 rounds up to 100.00. The *_total counters are set to 100 to show they
    // stay out of the sums: 4+5 gives 9 and 6+7 gives 13.
    miner_hashrate = 99.999;
    start_time = 0;
    blocks = 4;
    miniblocks = 5;
    rejected = 6;
    orphans = 7;
    miniblocks_total = 100;  // "dev_node:443" accumulations are not part of the sums
    rejected_total = 100;
    orphans_total = 100;
    EXPECT_EQ(stats_line(), "100.00 0 v1.14 9 13");
    // Sets the shared counters back to zero so later tests don't see these values.
    miner_hashrate = 0;
    blocks = miniblocks = rejected = orphans = 0;
    miniblocks_total = rejected_total = orphans_total = 0;
}

}  // namespace

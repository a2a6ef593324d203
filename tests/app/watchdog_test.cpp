/*
 * Tests the zero-hashrate watchdog. zero_hashrate_watch::reading returns true once the counter has
 * stayed unchanged for k_unchanged_readings_limit readings in a row. run_zero_hashrate_watchdog
 * polls a reader callback and ends the process with exit code 21 when the watch fires. The death
 * test prints each reading to stderr, so the last printed line shows how many readings were taken.
 */
#include "app/watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(watchdog, fires_on_the_fifteenth_unchanged_reading)
{
    struct row {
        const char* name;
        std::vector<uint64_t> lead_in;  // readings before the counter stops
        uint64_t stopped_value;
    };
    const row rows[] = {
        {"never counted", {}, 0},
        {"stops after moving", {5, 9, 9, 9, 12}, 12},
        {"drops back to 0", {7, 0}, 0},
    };
    // A fresh watch treats a first reading of 0 as unchanged, as the empty lead-in row shows. The
    // short runs of equal values inside a lead-in never reach the limit before the value changes
    // again.
    for (const auto& r : rows) {
        zero_hashrate_watch watch;
        for (uint64_t value : r.lead_in)
            EXPECT_FALSE(watch.reading(value)) << r.name;
        for (int i = 1; i < k_unchanged_readings_limit; ++i)
            EXPECT_FALSE(watch.reading(r.stopped_value)) << r.name << " reading " << i;
        EXPECT_TRUE(watch.reading(r.stopped_value)) << r.name;
    }
}

TEST(watchdog, never_fires_while_the_counter_moves_within_fifteen_readings)
{
    zero_hashrate_watch watch;
    uint64_t counter = 0;
    for (int i = 1; i <= 100000; ++i) {
        // A change at every fifteenth reading leaves at most 14 unchanged readings in a row, one
        // short of firing.
        if (i % 15 == 0)
            ++counter;  // one change in every fifteen readings
        ASSERT_FALSE(watch.reading(counter)) << "reading " << i;
    }
}

TEST(watchdog_death, ends_the_process_with_21_after_fifteen_still_readings)
{
    // The threadsafe style re-runs the test binary for the death test instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [](uint64_t moving_readings) {
        int readings = 0;
        run_zero_hashrate_watchdog(
            [&] {
                ++readings;
                std::fprintf(stderr, "reading %d\n", readings);
                return readings <= static_cast<int>(moving_readings) ? static_cast<uint64_t>(readings) : moving_readings;
            },
            [] {});
    };
    // With no movement the 15th reading ends the process. With 100 moving readings, reading 101
    // repeats 100, so readings 101 to 115 are the fifteen still ones.
    EXPECT_EXIT(run(0), ::testing::ExitedWithCode(21), "reading 15\n$");
    EXPECT_EXIT(run(100), ::testing::ExitedWithCode(21), "reading 115\n$");
}

/*
 * Tests that random64_from(seed) equals the first std::mt19937_64 output for that seed, and that
 * now_ms matches now_ns in milliseconds to within a second.
 */
#include "console/clock.h"

#include <gtest/gtest.h>

#include <random>

TEST(clock, random64_is_first_mt19937_64_output_of_the_seed)
{
    for (uint64_t seed : {0ull, 1ull, 1'999'999ull, 1'765'000'000'123'456'700ull}) {
        std::mt19937_64 reference(seed);
        EXPECT_EQ(random64_from(seed), reference()) << "seed " << seed;
    }
}

TEST(clock, now_ms_is_now_ns_truncated)
{
    int64_t ns = now_ns();
    int64_t ms = now_ms();
    EXPECT_GE(ms, ns / 1'000'000);
    EXPECT_LE(ms - ns / 1'000'000, 1000);
}

// The wait between two sessions, driven with given times (shipped values).
#include "net/timing.h"

#include <gtest/gtest.h>

TEST(backoff, doubles_after_short_sessions_and_resets_after_long_ones)
{
    set_connection_timing(connection_timing{});
    const int64_t t0 = 1'000'000;
    int32_t wait = k_backoff_start_ms;
    std::vector<int32_t> waits;
    for (int i = 0; i < 4; ++i) {
        wait = next_backoff_wait(wait, t0, t0 + 300);
        waits.push_back(wait);
    }
    EXPECT_EQ(waits, (std::vector<int32_t>{1000, 2000, 4000, 4000}));

    EXPECT_EQ(next_backoff_wait(4000, t0, t0 + 8000), 500);   // 8000 ms or more
    EXPECT_EQ(next_backoff_wait(4000, t0, t0 + 60000), 500);
    EXPECT_EQ(next_backoff_wait(500, t0, t0 + 7999), 1000);   // one short of long
    EXPECT_EQ(next_backoff_wait(500, 0, t0 + 60000), 1000);   // no start time yet: never long
    // After a reset the doubling starts over.
    EXPECT_EQ(next_backoff_wait(next_backoff_wait(4000, t0, t0 + 9000), t0, t0 + 10), 1000);
}

TEST(backoff, shipped_limits)
{
    EXPECT_EQ(k_read_limit_ms, 7000);
    EXPECT_EQ(k_connect_limit_ms, 5000);
    EXPECT_EQ(k_handshake_limit_ms, 5000);
    EXPECT_EQ(k_resolve_retry_ms, 1000);
    EXPECT_EQ(k_session_stack_bytes, 128 * 1024);
}

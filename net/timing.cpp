/*
 * Keeps the timing values in force, starting from the shipped constants, and computes the
 * reconnect back-off.
 */
#include "net/timing.h"

#include <algorithm>

namespace {
connection_timing current;
}

const connection_timing& timing()
{
    return current;
}

void set_connection_timing(const connection_timing& values)
{
    current = values;
}

int32_t next_backoff_wait(int32_t previous_wait, int64_t start_ms, int64_t now_ms)
{
    const connection_timing& t = timing();
    // With shipped values the waits run 500, 1000, 2000, 4000, 4000; a session of 8000 ms or more
    // restarts at 500.
    if (start_ms != 0 && now_ms - start_ms >= t.long_session_ms)
        return t.backoff_start_ms;
    return static_cast<int32_t>(std::min<int64_t>(2 * int64_t{previous_wait}, t.backoff_max_ms));
}

#pragma once
// The clock every miner rule reads (freshness, report rate limits, status line,
// downtime). It is now_ms unless a test drives time itself.
#include <atomic>
#include <cstdint>

using miner_clock_fn = int64_t (*)();

extern std::atomic<miner_clock_fn> miner_clock;

inline int64_t miner_now_ms()
{
    return miner_clock.load(std::memory_order_relaxed)();
}

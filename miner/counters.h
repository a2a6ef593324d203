#pragma once
// Process-wide hash counters and figures, advanced by the workers.
#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> hash_count;        // never reset; the watchdog reads it
extern std::atomic<uint64_t> user_hashes;       // the five developer statistics counters,
extern std::atomic<uint64_t> fee_hashes;        // reset when the developer start barrier opens
extern std::atomic<uint64_t> alt_user_hashes;
extern std::atomic<uint64_t> alt_fee_hashes;
extern std::atomic<uint64_t> heavy_fee_hashes;
extern std::atomic<int64_t> start_time;         // ms; set by the first worker, 0 before
extern std::atomic<double> miner_hashrate;      // hashes per second over the last period

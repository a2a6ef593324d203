/*
 * Defines the shared hash counters and figures; each is an atomic that starts at zero.
 */
#include "miner/counters.h"

std::atomic<uint64_t> hash_count{0};
std::atomic<uint64_t> user_hashes{0};
std::atomic<uint64_t> fee_hashes{0};
std::atomic<uint64_t> alt_user_hashes{0};
std::atomic<uint64_t> alt_fee_hashes{0};
std::atomic<uint64_t> heavy_fee_hashes{0};
std::atomic<int64_t> start_time{0};
std::atomic<double> miner_hashrate{0.0};

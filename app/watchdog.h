#pragma once
// Zero-hashrate watchdog: ends the process with code 21 when the hash counter
// stood still for fifteen once-a-second readings in a row.
#include <cstdint>
#include <functional>

constexpr int k_unchanged_readings_limit = 15;

// One reading at a time; true when the process must end.
struct zero_hashrate_watch {
    uint64_t last_reading = 0;
    int unchanged = 0;
    bool reading(uint64_t value);
};

// The loop with its clock and counter supplied; ends the process with code 21.
[[noreturn]] void run_zero_hashrate_watchdog(const std::function<uint64_t()>& read_counter,
                                             const std::function<void()>& wait_one_second);

// Thread body: reads hash_count once a second.
[[noreturn]] void zero_hashrate_watchdog();

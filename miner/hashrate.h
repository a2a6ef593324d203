#pragma once
// Hashrate average over the last `period` status lines, and the status-line
// text. Everything here except format_hashrate is guarded by status_mutex.
#include <cstddef>
#include <cstdint>
#include <mutex>

constexpr int k_max_period = 64;       // largest "--period"
constexpr size_t k_status_line_size = 256;  // longest line is about 200 characters

extern std::mutex status_mutex;
extern int64_t status_line_time;       // now_ms of the last status line; 0 before the first worker
extern int64_t hashrate_sample_times[k_max_period];
extern uint64_t hashrate_sample_hashes[k_max_period];
extern uint32_t hashrate_sample_index;

// Writes the rate with its unit ("12.345 KH/s"); returns the characters written.
int format_hashrate(char* out, size_t size, double rate);

// The first worker past its start wait: uptime and sample ring start at t.
// Caller holds status_mutex.
void start_status_clock(int64_t t);

// One sample (now, h) into the ring; stores the new miner_hashrate and returns it.
// Caller holds status_mutex.
double take_hashrate_sample(int64_t now, uint64_t h);

// The status-line text for an uptime (ms, wrapped to 32 bits) and hash count,
// from the chain figures and options; `shown` tells whether a status line
// stands on screen. Returns the characters written (bounded by size).
int format_status_text(char* out, size_t size, uint32_t up, uint64_t h, bool shown);

// Back to the state before any worker started (tests).
void reset_status_state();

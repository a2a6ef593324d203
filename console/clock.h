#pragma once
// Wall clock and the 64-bit random source.
#include <cstdint>

// Real-time clock in nanoseconds since the Unix epoch (jumps when the system time is set).
int64_t now_ns();
// now_ns() / 1'000'000, rounded toward zero.
int64_t now_ms();
// First output of a fresh mt19937_64 seeded with now_ns().
uint64_t random64();
// The same, for a given seed (the clock reading); random64() == random64_from(now_ns()).
uint64_t random64_from(uint64_t seed);

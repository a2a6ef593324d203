/*
 * Clock readings from the system clock, and a random value drawn from a generator freshly seeded
 * with one of those readings.
 */
#include "console/clock.h"

#include <chrono>
#include <random>

int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t now_ms()
{
    return now_ns() / 1'000'000;
}

uint64_t random64_from(uint64_t seed)
{
    std::mt19937_64 generator(seed);
    return generator();
}

uint64_t random64()
{
    return random64_from(static_cast<uint64_t>(now_ns()));
}

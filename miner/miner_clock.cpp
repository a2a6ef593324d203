/*
 * Holds the clock pointer that miner_now_ms calls; it starts at now_ms.
 */
#include "miner/miner_clock.h"

#include "console/clock.h"

std::atomic<miner_clock_fn> miner_clock{&now_ms};

#include "app/watchdog.h"

#include "app/restart_loop.h"
#include "miner/counters.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

bool zero_hashrate_watch::reading(uint64_t value)
{
    if (value != last_reading) {
        last_reading = value;
        unchanged = 0;
        return false;
    }
    return ++unchanged >= k_unchanged_readings_limit;
}

void run_zero_hashrate_watchdog(const std::function<uint64_t()>& read_counter,
                                const std::function<void()>& wait_one_second)
{
    zero_hashrate_watch watch;
    for (;;) {
        wait_one_second();
        if (watch.reading(read_counter())) {
            // The other threads are still running: skip the static destructors
            // they may depend on, and keep the console output already written.
            std::fflush(stdout);
            std::_Exit(k_zero_hashrate_exit_code);
        }
    }
}

void zero_hashrate_watchdog()
{
    run_zero_hashrate_watchdog([] { return hash_count.load(); },
                               [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
}

#include "app/start_threads.h"

int run_miner_threads(const startup_settings& settings)
{
    (void)settings;
    return 0;
}

#pragma once
// Starts the threads of the mining run once the banner is out.
#include "app/startup_settings.h"

// Returns the exit code of main should the run ever end.
int run_miner_threads(const startup_settings& settings);

#pragma once
// Starts the threads of the mining run once the banner is out.
#include "app/startup_settings.h"

#include <string>

// Returns the exit code of main should the run ever end.
int run_miner_threads(const startup_settings& settings);

// Ends the run with exit code 1 after the ERROR line "Could not start <what>: <reason>".
[[noreturn]] void end_run_without(const std::string& what, const std::string& reason);

#pragma once
// Settings that live in main for the whole run (the option globals are in options.h).
#include "net/node_table.h"

#include <cstdint>
#include <string>

// Processors the process may run on (its affinity mask), at least 1.
int32_t default_thread_count();

struct startup_settings {
    int32_t thread_count = default_thread_count();
    std::string config_file = "config.json";
    node_record api_address;                 // "--api-listen"; url empty when not given
    bool exit_on_zero_hashrate = false;
    bool restart_on_zero_hashrate = false;
    bool skip_popcnt_check = false;
    bool no_colors_switch = false;           // "--no-colors" on the command line, known before the config file
};

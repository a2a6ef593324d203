/*
 * Defines the option globals with their defaults; the config file and then the command line
 * overwrite them at startup.
 */
#include "app/options.h"

const char* const version_text = "Kestrune Miner 1.14";

std::string wallet;
int32_t period = 10;
int32_t log_console_line = 0;
bool never_stop = false;
bool old_console = false;
bool no_colors = false;
bool no_cr = false;
bool dev_debug = false;
bool dev_debug_getwork = false;
bool dev_debug_shares = false;
bool report_tovrik_mod_hashrate = false;
bool dev_node_mode = false;
std::string dev_target = "/ws/?v=14";

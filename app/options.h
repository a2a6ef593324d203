#pragma once
// Option globals: written by main before any thread starts, only read afterwards.
#include <cstdint>
#include <string>

extern const char* const version_text;  // "Kestrune Miner 1.14"

extern std::string wallet;
extern int32_t period;                 // hashrate averaging window, in status-line samples
extern int32_t log_console_line;       // 0: off
extern bool never_stop;
extern bool old_console;
extern bool no_colors;
extern bool no_cr;
extern bool dev_debug;
extern bool dev_debug_getwork;
extern bool dev_debug_shares;
extern bool report_tovrik_mod_hashrate;
extern bool dev_node_mode;             // daemon address is exactly "dev_node:443"
extern std::string dev_target;         // "/ws/?v=14" plus the query main appends

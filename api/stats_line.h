#pragma once
// The one line of figures that GET /stats answers with.
#include <cstdint>
#include <string>

// Short version text of the statistics line (not the banner's version_text).
constexpr const char* k_stats_version = "v1.14";

struct stats_figures {
    double hashrate;            // miner_hashrate, hashes per second
    int64_t now_ms;             // wall clock at the request
    int64_t start_time;         // ms; 0 before the first worker starts hashing
    int32_t blocks;
    int32_t miniblocks;
    int32_t rejected;
    int32_t orphans;
};

// "%.2f %d %s %d %d": hashrate, uptime in seconds, version, blocks + miniblocks,
// rejected + orphans; no trailing newline.
std::string format_stats_line(const stats_figures& figures);

// The line for the current figures, each read once without a lock.
std::string stats_line();

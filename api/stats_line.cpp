/*
 * Builds the one-line body of GET /stats. stats_line takes a snapshot of the shared counters and
 * the clock into stats_figures, and format_stats_line formats that snapshot, so the formatting can
 * be exercised with fixed figures.
 */
#include "api/stats_line.h"

#include "console/clock.h"
#include "miner/counters.h"
#include "net/state.h"

#include <cstdio>

namespace {

// Counters are int32 and may in theory sum past INT32_MAX: wrap instead of overflowing.
int32_t wrapping_sum(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

std::string format_stats_line(const stats_figures& figures)
{
    // Uptime is 0 until start_time is set; e.g. now_ms 125900 with start_time 5000 gives 120900 /
    // 1000 = 120 seconds, with the fraction dropped.
    const int32_t uptime_seconds =
        figures.start_time == 0 ? 0 : static_cast<int32_t>((figures.now_ms - figures.start_time) / 1000);
    char text[128];
    std::snprintf(text, sizeof text, "%.2f %d %s %d %d", figures.hashrate, uptime_seconds, k_stats_version,
                  wrapping_sum(figures.blocks, figures.miniblocks), wrapping_sum(figures.rejected, figures.orphans));
    return text;
}

std::string stats_line()
{
    stats_figures figures;
    figures.hashrate = miner_hashrate.load();
    figures.start_time = start_time.load();
    figures.now_ms = now_ms();
    figures.blocks = blocks.load();
    figures.miniblocks = miniblocks.load();
    figures.rejected = rejected.load();
    figures.orphans = orphans.load();
    return format_stats_line(figures);
}

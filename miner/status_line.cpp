/*
 * Prints a status line at most once a second across all workers. try_lock makes busy callers skip
 * rather than wait. The text is formatted into a back buffer before console_mutex is taken. The
 * buffers are then swapped and status_line points at the finished one, which stays unwritten until
 * the next print.
 */
#include "miner/status_line.h"

#include "app/options.h"
#include "console/log.h"
#include "miner/counters.h"
#include "miner/hashrate.h"
#include "miner/miner_clock.h"

#include <cstdio>

namespace {

char status_line_buffers[2][k_status_line_size] = {};
char* status_line_back = status_line_buffers[0];
int64_t status_line_count = 0;

}  // namespace

void print_status_line()
{
    std::unique_lock<std::mutex> status_lock(status_mutex, std::try_to_lock);
    if (!status_lock.owns_lock()) return;

    int64_t t = miner_now_ms();
    // start_status_clock sets the first time, so the first line appears one second after it.
    if (t - status_line_time < 1000) return;
    status_line_time = t;

    int64_t now = miner_now_ms();
    uint64_t h = hash_count.load();
    // The uptime in ms is truncated to 32 bits.
    uint32_t up = static_cast<uint32_t>(now - start_time.load());
    take_hashrate_sample(now, h);

    format_status_text(status_line_back, k_status_line_size, up, h, status_line_shown.load());

    std::lock_guard<std::mutex> console_lock(console_mutex);
    char* text = status_line_back;
    status_line_back = status_line_back == status_line_buffers[0] ? status_line_buffers[1]
                                                                  : status_line_buffers[0];
    status_line = text;
    set_console_color(k_color_green);
    if (!no_cr && log_console_line != 0) {
        // A newline keeps every log_console_line-th line. With 10, the 11th print emits one and
        // the count restarts at 1.
        if (status_line_count == log_console_line) {
            status_line_count = 1;
            printf("\n");
        } else {
            status_line_count += 1;
        }
    }
    printf("%s", text);
    fflush(stdout);
    reset_console_color();
    status_line_shown.store(true);
}

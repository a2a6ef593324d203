/*
 * Keeps a ring of (time, hash count) samples whose length follows the period option, derives the
 * moving hashrate from it, and formats the status line. start_status_clock fills every slot with
 * the start time. Each take_hashrate_sample then overwrites the oldest slot and divides the hash
 * difference by the time difference against what that slot held, so the rate spans the last period
 * samples. format_status_text assembles the line in a fixed buffer through text_builder, cutting
 * text short instead of overrunning. reset_status_state clears all of it.
 */
#include "miner/hashrate.h"

#include "app/options.h"
#include "miner/counters.h"
#include "net/state.h"

#include <cstdio>

std::mutex status_mutex;
int64_t status_line_time = 0;
int64_t hashrate_sample_times[k_max_period] = {};
uint64_t hashrate_sample_hashes[k_max_period] = {};
uint32_t hashrate_sample_index = 0;

int format_hashrate(char* out, size_t size, double rate)
{
    int n;
    if (rate >= 1000000)
        n = snprintf(out, size, "%.3f MH/s", rate * 0.000001);
    else if (rate >= 100000)
        n = snprintf(out, size, "%.1f KH/s", rate * 0.001);
    else if (rate >= 10000)
        n = snprintf(out, size, "%.2f KH/s", rate * 0.001);
    else if (rate >= 1000)
        n = snprintf(out, size, "%.3f KH/s", rate * 0.001);
    else if (rate >= 100)
        n = snprintf(out, size, "%.1f H/s", rate);
    else if (rate >= 10)
        n = snprintf(out, size, "%.2f H/s", rate);
    else
        n = snprintf(out, size, "%.3f H/s", rate);
    if (n < 0) return 0;
    // snprintf reports the untruncated length, so this returns the characters actually stored.
    // Example: a 5-byte buffer given "12.345 KH/s" returns 4.
    return size == 0 ? 0 : static_cast<int>(static_cast<size_t>(n) < size ? n : size - 1);
}

static uint32_t period_slots()
{
    // "--period" is validated to 1..64; stay inside the ring whatever it holds.
    int32_t p = period;
    if (p < 1) p = 1;
    if (p > k_max_period) p = k_max_period;
    return static_cast<uint32_t>(p);
}

void start_status_clock(int64_t t)
{
    status_line_time = t;
    start_time.exchange(t);
    for (uint32_t i = 0; i < period_slots(); ++i) hashrate_sample_times[i] = t;
}

double take_hashrate_sample(int64_t now, uint64_t h)
{
    // With period 3, index values 0, 1, 2, 3 map to slots 0, 1, 2, 0, so the fourth sample is
    // measured against the first.
    uint32_t slot = hashrate_sample_index % period_slots();
    hashrate_sample_index += 1;
    uint64_t old_h = hashrate_sample_hashes[slot];
    int64_t old_t = hashrate_sample_times[slot];
    hashrate_sample_hashes[slot] = h;
    hashrate_sample_times[slot] = now;
    // Until the ring wraps, a slot holds 0 hashes and the start time, so early rates are averages
    // since the start. The unsigned difference h - old_h is converted only after subtracting.
    double rate = static_cast<double>(h - old_h) * 1000.0 / static_cast<double>(now - old_t);
    miner_hashrate.exchange(rate);
    return rate;
}

namespace {

// Appends formatted text while keeping the position inside the buffer.
struct text_builder {
    char* out;
    size_t size;
    size_t used = 0;

    template <typename... Args>
    void add(const char* format, Args... args)
    {
        // With only the terminator's room left, further text is dropped, so out[used] stays the
        // terminating null.
        if (used + 1 >= size) return;
        int n;
        if constexpr (sizeof...(Args) == 0)
            n = snprintf(out + used, size - used, "%s", format);
        else
            n = snprintf(out + used, size - used, format, args...);
        if (n < 0) return;
        // On truncation snprintf returns the full length, so used stops at size - 1, just past the
        // last character stored.
        used += static_cast<size_t>(n) < size - used ? static_cast<size_t>(n) : size - used - 1;
    }

    void add_rate(double rate)
    {
        if (used + 1 >= size) return;
        used += static_cast<size_t>(format_hashrate(out + used, size - used, rate));
    }
};

}  // namespace

int format_status_text(char* out, size_t size, uint32_t up, uint64_t h, bool shown)
{
    // A zero size writes nothing, not even the terminator.
    if (size == 0) return 0;
    out[0] = 0;
    text_builder text{out, size};
    if (no_cr) {
        if (shown) text.add("\n");
    } else {
        text.add("\r");
    }
    // up is in milliseconds: 3723000 gives 001:02:03.
    text.add("%03d:%02d:%02d", static_cast<int>(up / 3600000), static_cast<int>((up / 60000) % 60),
             static_cast<int>((up / 1000) % 60));
    text.add(" Height:%lld", static_cast<long long>(height.load()));
    text.add(" IB:%d", blocks.load());
    if (dev_node_mode) {
        // 32-bit sums, as the developer node reports them
        text.add(" MB:%d", static_cast<int32_t>(static_cast<uint32_t>(miniblocks.load()) +
                                                 static_cast<uint32_t>(miniblocks_total.load())));
        text.add(" MBR:%d", static_cast<int32_t>(static_cast<uint32_t>(rejected.load()) +
                                                  static_cast<uint32_t>(rejected_total.load())));
        text.add(" MBO:%d", static_cast<int32_t>(static_cast<uint32_t>(orphans.load()) +
                                                  static_cast<uint32_t>(orphans_total.load())));
    } else {
        text.add(" MB:%d", miniblocks.load());
        text.add(" MBR:%d", rejected.load());
        if (tovrik33_mod.load()) text.add(" MBO:%d", orphans.load());
    }
    text.add(" Diff:%lld", static_cast<long long>(difficultyuint64.load()));
    text.add(" @ ");
    text.add_rate(miner_hashrate.load());
    text.add(" (");
    // The average since the start: h hashes over up milliseconds, scaled to hashes per second.
    text.add_rate(static_cast<double>(h) / static_cast<double>(up) * 1000.0);
    text.add(") >> ");
    return static_cast<int>(text.used);
}

// Takes status_mutex itself, unlike start_status_clock and take_hashrate_sample, which expect the
// caller to hold it.
void reset_status_state()
{
    std::lock_guard<std::mutex> lock(status_mutex);
    status_line_time = 0;
    for (int i = 0; i < k_max_period; ++i) {
        hashrate_sample_times[i] = 0;
        hashrate_sample_hashes[i] = 0;
    }
    hashrate_sample_index = 0;
    miner_hashrate.store(0.0);
    start_time.store(0);
}

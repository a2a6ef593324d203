#pragma once
// Shared state of the miner tests: a clock the test moves, a receiver in place
// of the node queues, and a reset of every global the workers read or write.
#include "app/options.h"
#include "console/clock.h"
#include "miner/counters.h"
#include "miner/hashrate.h"
#include "miner/miner_clock.h"
#include "miner/reports.h"
#include "net/state.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace miner_test {

inline std::atomic<int64_t> fake_now{1'000'000'000};
inline int64_t fake_clock()
{
    return fake_now.load();
}

struct sent_message {
    int index;
    std::string bytes;
};
inline std::mutex sent_mutex;
inline std::vector<sent_message> sent;
inline void capture_send(int index, const std::string& message)
{
    std::lock_guard<std::mutex> lock(sent_mutex);
    sent.push_back({index, message});
}
inline std::vector<sent_message> sent_to(int index)
{
    std::lock_guard<std::mutex> lock(sent_mutex);
    std::vector<sent_message> out;
    for (const auto& m : sent)
        if (m.index == index) out.push_back(m);
    return out;
}

// Everything the workers share, back to a connected, fresh, quiet start.
inline void reset_shared_state(int64_t now = 1'000'000'000)
{
    fake_now = now;
    miner_clock = &fake_clock;
    node_send = &capture_send;
    {
        std::lock_guard<std::mutex> lock(sent_mutex);
        sent.clear();
    }
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        user_job = nullptr;
        std::memset(&dev_job, 0, sizeof dev_job);
    }
    user_job_generation = 0;
    dev_job_generation = 0;
    dev_job_time = now;
    dev_report_time = now;
    report_time = 0;
    main_connected = true;
    dev_connected = true;
    dev_ever_connected = true;
    active_dev_index = 1;
    hash_count = 0;
    user_hashes = fee_hashes = alt_user_hashes = alt_fee_hashes = heavy_fee_hashes = 0;
    dev_node_mode = false;
    never_stop = false;
    dev_debug = false;
    dev_debug_shares = false;
    report_tovrik_mod_hashrate = false;
    wallet = "dero1test";
    reset_status_state();
}

inline void restore_clock_and_sender()
{
    miner_clock = &now_ms;
    node_send = nullptr;
}

}  // namespace miner_test

/*
 * Sends the periodic developer statistics and pool hashrate reports. Both senders follow the same
 * pattern: an unlocked time check, a try_lock so a worker never waits, then the same check again
 * under the lock, since another worker may have sent in between. Messages leave through the
 * node_send pointer and are discarded while it is null.
 */
#include "miner/reports.h"

#include "app/options.h"
#include "console/log.h"
#include "miner/counters.h"
#include "miner/dev_report.h"
#include "miner/miner_clock.h"
#include "net/node_table.h"
#include "net/state.h"

#include <boost/json.hpp>

std::atomic<node_send_fn> node_send{nullptr};
std::atomic<int64_t> report_time{0};
std::mutex dev_report_mutex;
std::mutex report_mutex;

void queue_on_node(int index, const std::string& message)
{
    if (node_send_fn send = node_send.load()) send(index, message);
}

void send_to_dev_session(const std::string& message)
{
    int32_t index = active_dev_index.load();
    // Valid developer indexes run from 1 to k_node_count - 1.
    if (index <= 0 || index >= k_node_count) {
        // The developer node went away after the caller's test; index 0 is the daemon.
        log_info_fmt_debug("No dev node in use. Report dropped.");
        return;
    }
    queue_on_node(index, message);
}

void send_dev_statistics()
{
    if (!dev_connected.load()) return;
    int64_t now = miner_now_ms();
    // For example, with the last report at 10000, now = 11989 skips and now = 11990 sends.
    if (now - dev_report_time.load() < k_dev_report_interval_ms) return;
    // No statistics go out when the last developer job is older than 7000 ms.
    if (now - dev_job_time.load() > k_dev_report_max_age_ms) return;
    std::unique_lock<std::mutex> lock(dev_report_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (now - dev_report_time.load() < k_dev_report_interval_ms) return;
    std::string message = encode_dev_report(make_statistics_report());
    // A developer share may have gone out while the report was built.
    if (now - dev_report_time.load() < k_dev_report_interval_ms) return;
    // The time is stamped before queueing, so later callers see the new time.
    dev_report_time.exchange(now);
    send_to_dev_session(message);
}

std::string hashrate_report(const std::string& wallet_address, double rate)
{
    boost::json::object report;
    report["wallet_address"] = wallet_address;
    report["miner_hashrate"] = rate;
    report["miner_tag"] = "";
    return boost::json::serialize(report);
}

void send_pool_hashrate_report()
{
    if (!report_tovrik_mod_hashrate || !main_connected.load()) return;
    int64_t now = miner_now_ms();
    // <= 1999 means at least 2000 ms must pass. report_time starts at 0, so the first report can
    // go out once the clock reaches 2000.
    if (now - report_time.load() <= k_pool_report_interval_ms - 1) return;
    std::unique_lock<std::mutex> lock(report_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (now - report_time.load() <= k_pool_report_interval_ms - 1) return;
    std::string message = hashrate_report(wallet, miner_hashrate.load());
    report_time.exchange(now);
    // Index 0 is the daemon.
    queue_on_node(0, message);
}

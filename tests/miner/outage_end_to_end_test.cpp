// The daemon goes away for longer than the developer downtime and comes back:
// eight workers, the real connection loops, the loopback daemon and developer
// node (one reachable developer address, four refusing). Mining must resume
// by itself. The miner clock jumps over the 30 s downtime while the workers idle.
#include "miner/miner_clock.h"
#include "miner/miner_test_state.h"
#include "miner/miner_thread.h"
#include "miner/worker_state.h"
#include "net/net_fixture.h"
#include "tests/peers/dev_node.h"
#include "tests/peers/getwork_daemon.h"
#include "tests/peers/silent_listener.h"

#include <boost/thread/thread.hpp>

#include <memory>

namespace {

#ifdef KESTRUNE_SANITIZED
constexpr int k_limit_ms = 240000;
constexpr int k_quiet_ms = 3000;  // longer than two sanitized hashes
#else
constexpr int k_limit_ms = 60000;
constexpr int k_quiet_ms = 300;
#endif
constexpr int k_workers = 8;
constexpr int k_reachable = 2;  // the developer node that answers; the other four refuse
constexpr int64_t k_downtime_ms = 30000;

std::atomic<int64_t> clock_offset{0};
int64_t offset_clock()
{
    return now_ms() + clock_offset.load();
}

class outage_test : public net_test {
protected:
    void SetUp() override
    {
        net_test::SetUp();
        connection_timing t = short_timing();
        t.dev_slot_poll_ms = 500;  // longer than the slowest session of a cycle
        set_connection_timing(t);
        dev_debug = false;
        miner_test::reset_shared_state();
        main_connected = false;
        dev_connected = false;
        dev_ever_connected = false;
        active_dev_index = 0;
        node_send = nullptr;  // the real session queues
        clock_offset = 0;
        miner_clock = &offset_clock;
        miner_threads_stop = false;
    }
    void TearDown() override
    {
        miner_threads_stop = true;
        for (auto& w : workers) w.join();
        workers.clear();
        miner_threads_stop = false;
        miner_test::restore_clock_and_sender();
        net_test::TearDown();
    }

    // Hashing has stopped on every worker: the counter stands still for a while.
    bool all_idle()
    {
        return wait_until(
            [] {
                uint64_t seen = hash_count.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(k_quiet_ms));
                return hash_count.load() == seen;
            },
            k_limit_ms / k_quiet_ms);
    }

    std::vector<boost::thread> workers;
};

TEST_F(outage_test, mining_resumes_after_the_daemon_was_gone_past_the_downtime)
{
    getwork_daemon_options daemon_options;
    daemon_options.difficulty = 20;
    daemon_options.job_interval_ms = 500;
    auto daemon = std::make_unique<getwork_daemon>(daemon_options);
    daemon_options.port = daemon->port();  // it comes back where it was

    dev_peer::dev_node node(dev_peer::repeating_job_config(1000, 500));

    nodes[0] = parse_node_url(daemon->address());
    for (int i = 1; i < k_node_count; ++i)
        nodes[i] = parse_node_url(i == k_reachable ? node.address()
                                                   : "127.0.0.1:" + std::to_string(unused_loopback_port()));
    loop_runner loops({0, 1, 2, 3, 4, 5});
    for (int id = 1; id <= k_workers; ++id) workers.push_back(start_miner_thread(id));

    // Waits for the n-th developer session to be up, then puts the workers past
    // the warm-up, so that user hashes and the daemon's shares follow at once,
    // also under the sanitizers.
    auto wait_for_dev_session = [&](int n) {
        if (!node.wait_for([n](const dev_peer::node_stats& s) { return s.hellos_ok >= n; },
                           std::chrono::milliseconds(k_limit_ms)))
            return false;
        if (!wait_until([] { return both_connected(); }, k_limit_ms)) return false;
        fee_hashes = 1000;
        return true;
    };
    ASSERT_TRUE(wait_for_dev_session(1));
    ASSERT_TRUE(wait_until([&] { return daemon->miniblocks() >= 1; }, k_limit_ms));

    // The daemon goes away; every worker idles.
    daemon.reset();
    ASSERT_TRUE(wait_until([] { return !main_connected.load(); }, k_limit_ms));
    ASSERT_TRUE(all_idle());
    const int dev_errors = log.count("Connection error (dev). Retry...");

    // 30 s pass for the idle workers: each posts the downtime disconnect at once.
    clock_offset = k_downtime_ms;
    ASSERT_TRUE(node.wait_for([](const dev_peer::node_stats& s) { return s.connections_ended >= 1; },
                              std::chrono::milliseconds(k_limit_ms)));
    ASSERT_TRUE(wait_until([&] { return log.count("Connection error (dev). Retry...") > dev_errors; }, k_limit_ms))
        << "the developer loops did not get past the closed session";
    EXPECT_EQ(node.stats().closes_received, 1);
    EXPECT_FALSE(dev_connected.load());
    clock_offset = 0;

    // The daemon comes back: both links reconnect and mining resumes.
    const uint64_t hashes_before = hash_count.load();
    daemon = std::make_unique<getwork_daemon>(daemon_options);
    ASSERT_TRUE(wait_for_dev_session(2)) << "the developer node saw no new session";
    EXPECT_TRUE(wait_until([&] { return daemon->miniblocks() >= 2; }, k_limit_ms))
        << "no shares reached the daemon after it came back";
    EXPECT_GT(hash_count.load(), hashes_before);

    miner_threads_stop = true;
    for (auto& w : workers) w.join();
    workers.clear();
    loops.stop();
    EXPECT_EQ(daemon->rejected(), 0);
    dev_peer::node_stats s = node.stats();
    EXPECT_EQ(s.shares_bad, 0);
    EXPECT_EQ(s.reports_bad, 0);
    for (const auto& e : node.share_errors()) ADD_FAILURE() << e;
}

}  // namespace

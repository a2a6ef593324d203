#include "net/settings.h"
#include "support/child_process.h"
#include "support/test_paths.h"
#include "tests/peers/dev_node.h"
#include "tests/peers/getwork_daemon.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

// The miner program against the loopback getwork daemon and developer node:
// both accept everything it sends.

namespace {

#ifdef KESTRUNE_SANITIZED
// A sanitized hash is slow: the run ends with the first developer shares, before
// the thousand warm-up hashes are done and the daemon's shares begin (the worker
// tests cover those under the sanitizers).
constexpr uint64_t k_difficulty = 10;
constexpr uint64_t k_dev_difficulty = 100;
constexpr int k_daemon_shares = 0;
constexpr int k_limit_s = 120;
#else
constexpr uint64_t k_difficulty = 40;
constexpr uint64_t k_dev_difficulty = 1500;
constexpr int k_daemon_shares = 4;
constexpr int k_limit_s = 90;
#endif
// Every developer share also counts as a report and pushes the statistics report
// back by 1990 ms: the developer job is harder, so that gaps leave room for one.

std::string channel_text(const dev_channel_constants& c)
{
    std::string text;
    for (uint64_t v : {c.checksum_multiplier, c.checksum_modulus_high, c.checksum_modulus_low, c.challenge_seed,
                       c.hello_seed, c.receive_key_mask, c.send_key_mask})
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

size_t count_of(const std::string& text, const std::regex& pattern)
{
    return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                             std::sregex_iterator()));
}

TEST(mining_end_to_end, daemon_and_developer_node_accept_every_share)
{
    getwork_daemon_options daemon_options;
    daemon_options.difficulty = k_difficulty;
    daemon_options.job_interval_ms = 2000;
    getwork_daemon daemon(daemon_options);

    dev_peer::dev_node node(dev_peer::repeating_job_config(k_dev_difficulty, 2000));

    const std::string dev = node.address();
    child_process miner(binary_path("kestrune-miner"),
                        {"-d", daemon.address(), "-w", "dero1qyendtoend", "-t", "2", "--no-cr"},
                        {"KESTRUNE_DEV_NODES=" + dev + "," + dev + "," + dev + "," + dev + "," + dev,
                         "KESTRUNE_DEV_CHANNEL=" + channel_text(dev_channel)});
    ASSERT_TRUE(miner.running());

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(k_limit_s);
    auto wait_until = [&](auto done) {
        while (std::chrono::steady_clock::now() < limit && !done())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    EXPECT_TRUE(wait_until([&] {
        return daemon.miniblocks() >= k_daemon_shares && node.stats().shares_ok >= 1 && node.stats().statistics >= 1;
    }));
    // The status line shows the daemon's counts once a job has carried them.
    const std::regex counts(" IB:0 MB:[1-9][0-9]* MBR:0 Diff:" + std::to_string(k_difficulty));
    if (k_daemon_shares > 0) {
        EXPECT_TRUE(wait_until([&] { return std::regex_search(miner.output(), counts); }));
        // The daemon drops the connection: the miner reconnects and mines on by itself.
        const int before_drop = daemon.miniblocks();
        daemon.drop_connections();
        EXPECT_TRUE(wait_until([&] { return daemon.connections() >= 2 && daemon.miniblocks() >= before_drop + 1; }))
            << miner.output();
    }
    miner.stop();
    const std::string out = miner.output();
    auto shares_received = [&] {
        int n = 0;
        for (const auto& text : daemon.received())
            if (text.find("\"mbl_blob\"") != std::string::npos) ++n;
        return n;
    };
    // Let the daemon read what had arrived (its connection ends with the miner)
    // and finish checking it: the hashes are checked after the read.
    const auto check_limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < check_limit &&
           (daemon.open_connections() != 0 || daemon.miniblocks() + daemon.rejected() != shares_received()))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const int shares = shares_received();
    EXPECT_GE(daemon.miniblocks(), k_daemon_shares) << out;
    EXPECT_EQ(daemon.rejected(), 0) << out;
    EXPECT_EQ(daemon.miniblocks(), shares);

    dev_peer::node_stats s = node.stats();
    EXPECT_GE(s.shares_ok, 1) << out;
    EXPECT_GE(s.statistics, 1) << out;
    EXPECT_EQ(s.shares_bad, 0);
    EXPECT_EQ(s.reports_bad, 0);
    for (const auto& e : node.share_errors()) ADD_FAILURE() << e;

    // One line per share the daemon got (a share queued just before the stop may
    // not have arrived). A worker queues its share before writing the line, so
    // the kill may fall between the two: at most one line short per thread.
    const std::regex found("Thread [12] found a nonce \\(" + std::to_string(k_difficulty) + "\\)");
    EXPECT_GE(count_of(out, found) + 2, static_cast<size_t>(shares)) << out;
    EXPECT_NE(out.find("Connected (dev "), std::string::npos) << out;
    if (k_daemon_shares > 0) {
        EXPECT_NE(out.find("Connection error ("), std::string::npos) << out;
        EXPECT_TRUE(std::regex_search(out, counts)) << out;
    }
}

}  // namespace

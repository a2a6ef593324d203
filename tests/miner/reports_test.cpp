/*
 * Tests the developer statistics report and the pool hashrate report against the shared miner
 * state, driven by a fake clock. Each test resets the shared state, records the clock's starting
 * value as t0, sets fake_now to offsets from it and calls the send functions. It then reads what
 * sent_to(index) captured for each session index: these tests expect developer statistics at index
 * 1 and the hashrate report at index 0. Several tests call the senders more than once within one
 * period to show that the period gates hold.
 */
#include "miner/dev_report.h"
#include "miner/miner_test_state.h"
#include "miner/reports.h"
#include "net/dev_message.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace miner_test;

// Shared setup: restore_clock_and_sender in TearDown undoes the clock and sender that
// reset_shared_state put in place for the test.
class reports : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_shared_state();
        // Taken after the reset, so every time in a test is an offset from the reset clock.
        t0 = fake_now.load();
    }
    void TearDown() override { restore_clock_and_sender(); }
    int64_t t0 = 0;
};

// Trace: report and job times are both t0. At t0+1989 nothing is sent. At t0+1990 one report goes
// out and dev_report_time becomes t0+1990, so a second call at that time sees 0 ms elapsed.
TEST_F(reports, statistics_wait_1990_ms_after_the_last_report_or_share)
{
    dev_report_time = t0;
    dev_job_time = t0;
    fake_now = t0 + 1989;
    send_dev_statistics();
    EXPECT_TRUE(sent_to(1).empty());

    fake_now = t0 + 1990;
    send_dev_statistics();
    send_dev_statistics();  // same millisecond: nothing more
    ASSERT_EQ(sent_to(1).size(), 1u);
    EXPECT_EQ(dev_report_time.load(), t0 + 1990);

    // A developer share at t postpones the next report to t + 1990.
    dev_report_time = t0 + 3000;
    // t0+3980+1000-1 is t0+4979, 1979 ms after the report at t0+3000, so nothing is sent.
    // dev_job_time follows fake_now here and at t0+4990, 1990 ms after t0+3000, the second report
    // goes out.
    fake_now = t0 + 3980 + 1000 - 1;
    dev_job_time = fake_now.load();
    send_dev_statistics();
    EXPECT_EQ(sent_to(1).size(), 1u);
    fake_now = t0 + 4990;
    send_dev_statistics();
    EXPECT_EQ(sent_to(1).size(), 2u);
}

// Each counter gets a distinct value, so a swapped field in the encoding would fail its own check.
TEST_F(reports, statistics_carry_the_counters_as_kind_0)
{
    user_hashes = 11;
    fee_hashes = 22;
    alt_user_hashes = 33;
    alt_fee_hashes = 44;
    heavy_fee_hashes = 55;
    fake_now = t0 + 5000;
    // A job dated now keeps the freshness gate open.
    dev_job_time = fake_now.load();
    send_dev_statistics();
    auto dev = sent_to(1);
    ASSERT_EQ(dev.size(), 1u);
    std::string bytes = dev[0].bytes;
    // The 84 bytes include the trailing checksum. strip_message_checksum must accept and remove it
    // before the body is decoded.
    ASSERT_EQ(bytes.size(), 84u);
    ASSERT_TRUE(strip_message_checksum(bytes));
    dev_report r = decode_dev_report(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(r.job_id, 0u);
    EXPECT_EQ(r.user_hashes, 11u);
    EXPECT_EQ(r.fee_hashes, 22u);
    EXPECT_EQ(r.alt_user_hashes, 33u);
    EXPECT_EQ(r.alt_fee_hashes, 44u);
    EXPECT_EQ(r.heavy_fee_hashes, 55u);
}

// Job age 7001 ms is refused and 7000 ms passes. With the job fresh, dev_connected alone still
// decides.
TEST_F(reports, statistics_need_the_link_up_and_a_job_at_most_7000_ms_old)
{
    fake_now = t0 + 10000;
    dev_job_time = fake_now - 7001;
    send_dev_statistics();
    EXPECT_TRUE(sent_to(1).empty());
    dev_job_time = fake_now - 7000;  // inclusive, unlike the hashes' freshness
    dev_connected = false;
    send_dev_statistics();
    EXPECT_TRUE(sent_to(1).empty());
    dev_connected = true;
    send_dev_statistics();
    EXPECT_EQ(sent_to(1).size(), 1u);
}

// 8 threads each call both senders 200 times at one fake instant. Exactly one message of each kind
// is expected, so the check and update of the period time admit a single caller.
TEST_F(reports, one_sender_per_period_among_many_workers)
{
    fake_now = t0 + 2000;
    dev_job_time = fake_now.load();
    report_tovrik_mod_hashrate = true;
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([] {
            for (int n = 0; n < 200; ++n) {
                send_dev_statistics();
                send_pool_hashrate_report();
            }
        });
    for (auto& t : workers) t.join();
    EXPECT_EQ(sent_to(1).size(), 1u);
    EXPECT_EQ(sent_to(0).size(), 1u);
}

// Index 0 means no developer node in use. With dev_debug on, the drop is logged and neither index
// 0 nor index 1 receives anything.
TEST_F(reports, without_a_developer_node_in_use_a_report_is_dropped_not_sent_to_the_daemon)
{
    active_dev_index = 0;
    dev_debug = true;
    fake_now = t0 + 2000;
    dev_job_time = fake_now.load();
    log_capture out;
    send_dev_statistics();
    send_to_dev_session(std::string(84, 'x'));
    std::string log = out.text();
    EXPECT_TRUE(sent_to(0).empty());
    EXPECT_TRUE(sent_to(1).empty());
    EXPECT_NE(log.find("No dev node in use. Report dropped."), std::string::npos) << log;

    // With a node index set, send_to_dev_session passes the bytes through unchanged.
    active_dev_index = 4;
    send_to_dev_session("abc");
    ASSERT_EQ(sent_to(4).size(), 1u);
    EXPECT_EQ(sent_to(4)[0].bytes, "abc");
}

// Three gates in turn: the option, main_connected, then a 2000 ms period counted from the last
// report.
TEST_F(reports, pool_hashrate_report_every_2000_ms_with_the_option_while_connected)
{
    miner_hashrate = 1234.5;
    fake_now = t0;
    send_pool_hashrate_report();
    EXPECT_TRUE(sent_to(0).empty());  // option not given

    report_tovrik_mod_hashrate = true;
    main_connected = false;
    send_pool_hashrate_report();
    EXPECT_TRUE(sent_to(0).empty());

    main_connected = true;
    send_pool_hashrate_report();
    ASSERT_EQ(sent_to(0).size(), 1u);
    // The rate is written in exponent form (1234.5 as 1.2345E3). The wallet value is the one these
    // tests expect after reset_shared_state.
    EXPECT_EQ(sent_to(0)[0].bytes, R"({"wallet_address":"dero1test","miner_hashrate":1.2345E3,"miner_tag":""})");
    // Calls every 111 ms up to t0+1999 all fall inside the first period.
    for (int64_t t = t0; t <= t0 + 1999; t += 111) {
        fake_now = t;
        send_pool_hashrate_report();
    }
    fake_now = t0 + 1999;
    send_pool_hashrate_report();
    EXPECT_EQ(sent_to(0).size(), 1u);
    fake_now = t0 + 2000;
    send_pool_hashrate_report();
    EXPECT_EQ(sent_to(0).size(), 2u);
}

// The quote in the wallet is escaped, and zero is written as 0E0.
TEST(hashrate_report, three_members_in_order)
{
    EXPECT_EQ(hashrate_report("w\"1", 0.0), R"({"wallet_address":"w\"1","miner_hashrate":0E0,"miner_tag":""})");
}

}  // namespace

/*
 * Tests of the miner worker threads running their real hashing loops against the shared job state
 * and connection flags. SetUp resets the globals, moves fee_hashes past the warm-up and publishes
 * a developer job at the highest uint64 difficulty. Each test then publishes user jobs under
 * job_mutex, starts workers with start_miner_thread, and polls hash_count, captured node-0
 * messages or captured log text through wait_for. Tests set miner_threads_stop and join every
 * thread before they read the log or the shares, so no worker writes while they are checked.
 */
#include "miner/miner_test_state.h"
#include "miner/miner_thread.h"
#include "net/node_table.h"
#include "pow/pow_hash.h"
#include "support/hex.h"
#include "support/log_capture.h"
#include "tests/peers/getwork_daemon.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

// Worker threads driven through the shared job state and connection flags, with
// the miner clock in the test's hands. No sockets: node queues are either the
// test's receiver or the real session queues of an unconnected node.

namespace {

using namespace miner_test;

#ifdef KESTRUNE_SANITIZED
constexpr int k_wait_rounds = 12000;  // 10 ms each: 120 s at most
constexpr int k_quiet_ms = 3000;      // longer than two hashes
#else
// 3000 rounds of 10 ms give 30 s. k_quiet_ms is how long hash_count must stay still before a
// worker counts as idle.
constexpr int k_wait_rounds = 3000;
constexpr int k_quiet_ms = 300;
#endif

// Polls every 10 ms for up to k_wait_rounds, then checks once more, so a condition met during the
// last sleep still counts.
template <typename Condition>
bool wait_for(Condition done)
{
    for (int i = 0; i < k_wait_rounds; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Two hex digits of byte0 followed by 94 zeros make 96 digits, a full 48-byte blob. head has room
// for the terminator snprintf writes.
std::string blob_text(uint8_t byte0)
{
    char head[3];
    snprintf(head, sizeof head, "%02x", byte0);
    return head + std::string(94, '0');
}

class miner_threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_node_tables();
        reset_shared_state();
        miner_threads_stop = false;
        fee_hashes = 1000;  // past the warm-up: user hashes from the start
        dev_job_time = fake_now.load();
        publish_dev_job(~uint64_t{0});
    }
    // Stops and joins any threads a test left running, then clears the flag so the next test's
    // workers do not stop at once. It then detaches any strand registered for node 1 and puts back
    // the real clock and sender.
    void TearDown() override
    {
        miner_threads_stop = true;
        for (auto& t : threads) t.join();
        threads.clear();
        miner_threads_stop = false;
        set_strand(1, nullptr);
        restore_clock_and_sender();
    }
    void start(int count)
    {
        for (int id = 1; id <= count; ++id) threads.push_back(start_miner_thread(id));
    }
    void publish_user_job(nlohmann::json job)
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        user_job = std::move(job);
        user_job_generation += 1;
    }
    // A version-1 developer blob with both fees at 10; their sum of 20 keeps both as they are
    // under the fee floor.
    void publish_dev_job(uint64_t difficulty)
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        std::memset(dev_job.blob, 0, sizeof dev_job.blob);
        dev_job.blob[0] = 1;
        dev_job.blob[41] = 10;
        dev_job.blob[42] = 10;
        std::memcpy(dev_job.difficulty, &difficulty, 8);
        dev_job.job_id = 9;
        dev_job_generation += 1;
    }
    std::vector<boost::thread> threads;
};

// The numeric jobid does not fail the pick-up, so hashing runs at difficulty 1 and the nonce line
// is logged. Building the share then throws and the share is lost, but the worker goes on, and
// every share that reaches node 0 names j2.
TEST_F(miner_threads, a_jobid_that_is_no_string_loses_the_share_and_the_worker_goes_on)
{
    publish_user_job({{"jobid", 42}, {"blockhashing_blob", blob_text(1)}, {"difficultyuint64", 1}});
    log_capture out;
    start(1);
    ASSERT_TRUE(wait_for([] { return hash_count.load() >= 3; }));
    publish_user_job({{"jobid", "j2"}, {"blockhashing_blob", blob_text(1)}, {"difficultyuint64", 1}});
    ASSERT_TRUE(wait_for([] { return !sent_to(0).empty(); }));
    miner_threads_stop = true;
    for (auto& t : threads) t.join();
    threads.clear();
    std::string log = out.text();
    EXPECT_NE(log.find("Exception in the miner: "), std::string::npos) << log;
    EXPECT_NE(log.find("Thread 1 found a nonce (1)"), std::string::npos) << log;
    // The 28 characters cover the jobid field and the first blob digits, so each share must name
    // j2 and carry a version-1 blob.
    for (const auto& m : sent_to(0)) EXPECT_EQ(m.bytes.substr(0, 28), "{\"jobid\":\"j2\",\"mbl_blob\":\"01");
}

// A share is valid for the job it names: same blob but for the extra nonce and
// nonce, and its hash meets that job's difficulty.
void expect_share_valid_for(const std::string& share, const nlohmann::json& job)
{
    // The first 72 hex digits are bytes 0..35, the part before the extra nonce and nonce. All 48
    // bytes are then rehashed with a fresh context and must meet the job's difficulty.
    nlohmann::json j = nlohmann::json::parse(share);
    const std::string blob = j.at("mbl_blob").get<std::string>();
    const std::string job_blob = job.at("blockhashing_blob").get<std::string>();
    ASSERT_EQ(blob.size(), 96u) << share;
    EXPECT_EQ(blob.substr(0, 72), job_blob.substr(0, 72)) << share << " is not a share of " << job.dump();
    std::vector<uint8_t> bytes = hex_to_bytes(blob);
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    uint8_t hash[32];
    pow_hash(*ctx, bytes.data(), bytes.size(), hash);
    EXPECT_TRUE(hash_meets_difficulty(hash, job.at("difficultyuint64").get<uint64_t>())) << share;
}

// Each round publishes a new good job, waits for one share of it, and publishes a bad job. It then
// waits for both workers to log the exception and for two more shares of the good job. At the end,
// every share must name a good job and be valid for it.
TEST_F(miner_threads, a_job_that_fails_its_pick_up_is_never_hashed_nor_named)
{
    // Each bad job follows a good one; its blob and difficulty differ from it.
    const std::string bad_blob = "01bb" + std::string(92, '0');
    struct row {
        const char* name;
        nlohmann::json job;
    };
    const row rows[] = {
        {"not an object", nlohmann::json::array({"bad0", bad_blob, 1})},
        {"blob missing", {{"jobid", "bad1"}, {"difficultyuint64", 1}}},
        {"blob not a string", {{"jobid", "bad2"}, {"blockhashing_blob", 7}, {"difficultyuint64", 1}}},
        {"difficulty missing", {{"jobid", "bad3"}, {"blockhashing_blob", bad_blob}}},
        {"difficulty a text", {{"jobid", "bad4"}, {"blockhashing_blob", bad_blob}, {"difficultyuint64", "1"}}},
        {"difficulty a boolean", {{"jobid", "bad5"}, {"blockhashing_blob", bad_blob}, {"difficultyuint64", true}}},
    };
    log_capture out;
    start(2);
    int good_number = 0;
    auto publish_good = [&] {
        std::string blob = blob_text(1);
        // Byte 1 becomes 0xa0 plus good_number modulo 10, so consecutive good jobs differ in their
        // blobs; the fourth call (good_number 3) writes a3.
        blob.replace(2, 2, "a" + std::to_string(good_number % 10));
        nlohmann::json job = {{"jobid", "good" + std::to_string(good_number++)},
                              {"blockhashing_blob", blob},
                              {"difficultyuint64", 3}};
        publish_user_job(job);
        return job;
    };
    // Counts the captured node-0 messages whose jobid equals the given one.
    auto shares_naming = [](const std::string& jobid) {
        size_t n = 0;
        for (const auto& m : sent_to(0))
            if (nlohmann::json::parse(m.bytes).at("jobid") == jobid) ++n;
        return n;
    };
    std::map<std::string, nlohmann::json> good_jobs;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        nlohmann::json good = publish_good();
        good_jobs[good["jobid"]] = good;
        ASSERT_TRUE(wait_for([&] { return shares_naming(good["jobid"]) >= 1; }));
        const int errors_before = out.count("Exception in the miner: ");
        publish_user_job(r.job);
        // Both workers reject it, then go on with the good job.
        ASSERT_TRUE(wait_for([&] { return out.count("Exception in the miner: ") >= errors_before + 2; }));
        const size_t before = shares_naming(good["jobid"]);
        EXPECT_TRUE(wait_for([&] { return shares_naming(good["jobid"]) >= before + 2; }))
            << "the workers did not go on with the last whole job";
    }
    miner_threads_stop = true;
    for (auto& t : threads) t.join();
    threads.clear();
    for (const auto& m : sent_to(0)) {
        const std::string jobid = nlohmann::json::parse(m.bytes).at("jobid").get<std::string>();
        ASSERT_EQ(good_jobs.count(jobid), 1u) << "a share names a job that failed its pick-up: " << m.bytes;
        expect_share_valid_for(m.bytes, good_jobs[jobid]);
    }
}

// The first job fails its pick-up before the worker holds any whole job, so nothing may be hashed
// during k_quiet_ms. The second, valid job is the first one hashed and named.
TEST_F(miner_threads, a_worker_without_a_whole_job_idles_until_one_arrives)
{
    publish_user_job({{"jobid", "first"}, {"blockhashing_blob", blob_text(1)}, {"difficultyuint64", "1"}});
    log_capture out;
    start(1);
    ASSERT_TRUE(wait_for([&] { return out.contains("Exception in the miner: "); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(k_quiet_ms));
    EXPECT_EQ(hash_count.load(), 0u) << "a job that failed its pick-up was hashed";
    publish_user_job({{"jobid", "second"}, {"blockhashing_blob", blob_text(1)}, {"difficultyuint64", 1}});
    ASSERT_TRUE(wait_for([] { return !sent_to(0).empty(); }));
    miner_threads_stop = true;
    for (auto& t : threads) t.join();
    threads.clear();
    for (const auto& m : sent_to(0)) EXPECT_EQ(m.bytes.substr(0, 16), "{\"jobid\":\"second") << m.bytes;
}

// Version 0x12 is logged as version 18, but the blob is still hashed, and the share keeps byte 0
// as 12.
TEST_F(miner_threads, a_blob_of_another_version_is_reported_then_hashed)
{
    publish_user_job({{"jobid", "v2"}, {"blockhashing_blob", blob_text(0x12)}, {"difficultyuint64", 1}});
    log_capture out;
    start(1);
    ASSERT_TRUE(wait_for([] { return !sent_to(0).empty(); }));
    miner_threads_stop = true;
    for (auto& t : threads) t.join();
    threads.clear();
    std::string log = out.text();
    EXPECT_NE(log.find("Unknown version, please check for updates (version: 18)"), std::string::npos) << log;
    EXPECT_EQ(sent_to(0)[0].bytes.substr(0, 28), "{\"jobid\":\"v2\",\"mbl_blob\":\"12");
}

// With main_connected false the worker stops hashing. Once 30000 ms of fake time have passed in
// that idle period, it posts one downtime handler to node 1's strand, and running that handler
// marks the developer node down.
TEST_F(miner_threads, daemon_down_idles_posts_the_downtime_once_after_30_s_and_resumes)
{
    boost::asio::io_context io;
    node_strand strand(io);
    set_strand(1, &strand);
    dev_debug = true;
    publish_user_job({{"jobid", "d"}, {"blockhashing_blob", blob_text(1)}, {"difficultyuint64", ~uint64_t{0}}});
    log_capture out;
    start(1);
    ASSERT_TRUE(wait_for([] { return hash_count.load() >= 4; }));

    // Daemon gone: the worker ends its hash and idles. The clock stands still
    // until hash_count has stopped moving, so the idle period starts at idle_start.
    main_connected = false;
    fake_now += 1;
    uint64_t idle_count = hash_count.load();
    ASSERT_TRUE(wait_for([&] {
        uint64_t seen = hash_count.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(k_quiet_ms));
        idle_count = hash_count.load();
        return idle_count == seen;
    }));
    int64_t idle_start = fake_now.load();
    // An io_context that ran out of work stays stopped until restarted.
    auto run_posted = [&io] {
        io.restart();
        return io.poll();
    };

    // 29999 ms: nothing posted yet.
    fake_now = idle_start + 29999;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(run_posted(), 0u);
    // 30000 ms or more: one post, and no second one in this idle period.
    fake_now = idle_start + 30000;
    size_t posted = 0;
    // poll can run before the worker has posted, so the count is summed over rounds; the total
    // must still be exactly one.
    ASSERT_TRUE(wait_for([&] {
        posted += run_posted();
        return posted >= 1;
    }));
    EXPECT_EQ(posted, 1u);
    EXPECT_FALSE(dev_connected.load());  // the handler marked the developer node down
    dev_connected = true;                // were it still up, the same idle period posts nothing more
    fake_now = idle_start + 60000;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(run_posted(), 0u);
    EXPECT_EQ(hash_count.load(), idle_count);

    // Both come back: hashing resumes by itself.
    dev_job_time = fake_now.load();
    main_connected = true;
    dev_connected = true;
    ASSERT_TRUE(wait_for([&] { return hash_count.load() > idle_count + 2; }));
    miner_threads_stop = true;
    for (auto& t : threads) t.join();
    threads.clear();
    std::string log = out.text();
    size_t first = log.find("Disconnection due to downtime (dev)");
    EXPECT_NE(first, std::string::npos) << log;
}

// The nonce is still found and logged. The session queue of unconnected node 0 then refuses it,
// and the worker logs the closed-socket line.
TEST_F(miner_threads, shares_for_a_daemon_that_is_down_are_dropped_with_their_line)
{
    // The real session queues, node 0 without a connection: the queue drops.
    node_send = nullptr;
    install_session_sender();
    publish_user_job({{"jobid", "x"}, {"blockhashing_blob", blob_text(1)}, {"difficultyuint64", 1}});
    log_capture out;
    start(1);
    std::string log;
    ASSERT_TRUE(wait_for([&] { return hash_count.load() >= 3; }));
    miner_threads_stop = true;
    for (auto& t : threads) t.join();
    threads.clear();
    log = out.text();
    EXPECT_NE(log.find("Thread 1 found a nonce (1)"), std::string::npos) << log;
    EXPECT_NE(log.find("The socket was closed. Failed to send the nonce/message."), std::string::npos) << log;
}

}  // namespace

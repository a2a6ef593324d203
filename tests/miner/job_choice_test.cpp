/*
 * Tests how a worker picks the user job or the developer job for each hash and what settling a
 * hash does. plan_hash advances the worker's hash counter and sends a hash to the developer in
 * these cases: the counter is a multiple of ten, warm-up is still on (fee_hashes at most 999), the
 * main link is down, or developer node mode is set. Otherwise it compares fee_draw on the worker's
 * generator with effective_fee_share. settle_hash counts the hash and tests it against the chosen
 * job's difficulty. A user share goes as JSON to connection 0 and a developer share as a
 * dev_report to connection 1, both read back with sent_to. The fixture resets the shared state,
 * and TearDown restores the clock and sender.
 */
#include "miner/dev_report.h"
#include "miner/hash_step.h"
#include "miner/miner_test_state.h"
#include "miner/worker_state.h"
#include "net/dev_message.h"
#include "support/log_capture.h"
#include "support/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

using namespace miner_test;

// share_test reads hashes little-endian, byte 31 most significant. k_zero_hash passes any
// difficulty, while k_high_hash, with only its top byte set, fails the all-ones difficulties set
// in SetUp.
const uint8_t k_zero_hash[32] = {};
const uint8_t k_high_hash[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff};

// A worker holding a user job and a type-0 developer job, both connected and fresh.
class job_choice : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_shared_state();
        start_worker_state(w, 99, 1234);
        w.id = 3;
        w.user_job_copy = {{"jobid", "job-7"}};
        w.user_blob[0] = 1;
        w.user_difficulty = ~uint64_t{0};           // no share unless the test lowers it
        std::memset(w.dev_difficulty, 0xff, 8);
        w.dev_job_id = 77;
        w.dev_input[0] = 1;
        // With fee_share 0 and warm-up over, only the tenth hashes go to the developer.
        w.fee_share = 0;
        fee_hashes = 5000;                           // past the warm-up
    }
    void TearDown() override { restore_clock_and_sender(); }

    // Plans and settles n hashes with a given hash value; counts developer picks.
    int run(int n, const uint8_t* hash = k_high_hash)
    {
        int on_dev = 0;
        for (int i = 0; i < n; ++i) {
            hash_plan plan = plan_hash(w);
            on_dev += plan.on_dev_job;
            settle_hash(w, plan, hash, fake_now.load());
        }
        return on_dev;
    }

    worker_state w;
};

TEST_F(job_choice, every_tenth_hash_goes_to_the_developer_and_is_not_counted)
{
    for (int i = 1; i <= 100; ++i) {
        hash_plan plan = plan_hash(w);
        EXPECT_EQ(plan.on_dev_job, i % 10 == 0) << "hash " << i;
        settle_hash(w, plan, k_high_hash, fake_now.load());
    }
    // Counters 10, 20, ..., 100 go to the developer, leaving 90 user hashes. Developer hashes
    // raise fee_hashes (5000+10) but not hash_count.
    EXPECT_EQ(hash_count.load(), 90u);
    EXPECT_EQ(user_hashes.load(), 90u);
    EXPECT_EQ(fee_hashes.load(), 5010u);

    // The counter wraps: value 0 is a tenth hash too.
    w.hash_counter = 0xffffffffu;
    hash_plan plan = plan_hash(w);
    EXPECT_EQ(plan.counter, 0u);
    EXPECT_TRUE(plan.on_dev_job);
    uint64_t before = hash_count.load();
    settle_hash(w, plan, k_high_hash, fake_now.load());
    // The wrapped tenth hash is left out of hash_count as well.
    EXPECT_EQ(hash_count.load(), before);
}

TEST_F(job_choice, warm_up_sends_every_hash_to_the_developer_until_fee_hashes_pass_999)
{
    fee_hashes = 0;
    // fee_hashes is 0..998 before each of these hashes, and each developer hash raises it by one.
    EXPECT_EQ(run(999), 999);
    EXPECT_EQ(fee_hashes.load(), 999u);
    EXPECT_EQ(run(1), 1);  // 999 or less still warms up
    EXPECT_EQ(fee_hashes.load(), 1000u);
    // The counter is at 1000, so the next nine are 1001..1009, with no multiple of ten and a share
    // of 0.
    EXPECT_EQ(run(9), 0);  // then the drawn share, 0 here
}

TEST_F(job_choice, disconnected_or_developer_node_mode_sends_everything_to_the_developer)
{
    main_connected = false;
    EXPECT_EQ(run(20), 20);
    main_connected = true;
    dev_node_mode = true;
    EXPECT_EQ(run(20), 20);
}

TEST_F(job_choice, drawn_share_follows_fee_share_and_the_generator)
{
    w.fee_share = 100;
    // Draws are below 100, so fee_share 100 sends every hash.
    EXPECT_EQ(run(50), 50);
    w.fee_share = 0;
    // Fifty hashes hold five multiples of ten.
    EXPECT_EQ(run(50), 5);  // only the tenth hashes

    // fee_share 37: the same draws made here decide the same hashes.
    w.fee_share = 37;
    // A copy of the generator replays the draws plan_hash will make. The short-circuit matches
    // plan_hash drawing only on hashes that are not a tenth hash.
    std::mt19937_64 twin = w.thread_rng;
    int expected = 0;
    for (uint32_t c = w.hash_counter + 1; c <= w.hash_counter + 1000; ++c)
        expected += c % 10 == 0 || fee_draw(twin) < 37;
    EXPECT_EQ(run(1000), expected);
}

TEST_F(job_choice, low_fee_rises_to_10_after_100000_fresh_hashes_with_few_alt)
{
    struct row {
        int32_t fee_share;
        uint64_t fresh, fresh_alt;
        int32_t want;
    };
    // effective_fee_share raises a share below 10 to 10 once fresh_hashes passes 100000 and 3 ×
    // fresh_alt_hashes < fresh_hashes. Shares of 10 or more pass unchanged.
    const row rows[] = {
        {0, 100000, 0, 0},        // not more than 100000 yet
        {0, 100001, 0, 10},
        {0, 100001, 33333, 10},   // 3 x 33333 < 100001
        {0, 100001, 33334, 0},    // a third or more were alt
        {9, 200000, 0, 10},
        {10, 200000, 0, 10},
        {20, 200000, 0, 20},
    };
    for (const row& r : rows) {
        w.fee_share = r.fee_share;
        w.fresh_hashes = r.fresh;
        w.fresh_alt_hashes = r.fresh_alt;
        EXPECT_EQ(effective_fee_share(w), r.want) << r.fee_share << " " << r.fresh << " " << r.fresh_alt;
    }

    // Developer job 0 + 20 with alt clear: the draws follow 10 once the rule holds.
    w.fee_share = 0;
    w.fresh_hashes = 100001;
    w.fresh_alt_hashes = 0;
    std::mt19937_64 twin = w.thread_rng;
    int expected = 0;
    for (uint32_t c = w.hash_counter + 1; c <= w.hash_counter + 1000; ++c)
        expected += c % 10 == 0 || fee_draw(twin) < 10;
    EXPECT_EQ(run(1000), expected);
    // About 10% of the 900 non-tenth hashes plus the 100 tenth hashes gives roughly 190.
    EXPECT_GT(expected, 150);
    EXPECT_EQ(w.fee_share, 0);  // only the hash's p rises
}

TEST(fee_draw, is_the_high_half_and_redraws_the_biased_low_values)
{
    // The sequence replays fixed values in order, so the test can count how many draws fee_draw
    // used.
    struct sequence {
        const uint64_t* values;
        int next = 0;
        uint64_t operator()() { return values[next++]; }
    };
    // 0 and 0x0f5c28f5c28f5c29 leave x * 100 mod 2^64 below 16 (0 and 4); the
    // second would have drawn 6, one of the values that come up too often.
    const uint64_t values[] = {0, 0x0f5c28f5c28f5c29u, ~uint64_t{0}};
    sequence seq{values};
    // fee_draw takes the high 64 bits of x × 100. For ~0 that is 99, reached on the third value.
    EXPECT_EQ(fee_draw(seq), 99u);
    EXPECT_EQ(seq.next, 3);

    const uint64_t half[] = {(uint64_t{1} << 63) + 1};
    sequence one{half};
    // (2^63 + 1) × 100 = 50·2^64 + 100: the high half is 50, and the low half, 100, is not low
    // enough to redraw.
    EXPECT_EQ(fee_draw(one), 50u);
}

TEST_F(job_choice, freshness_ends_at_7000_ms_and_a_stale_hash_counts_only_in_hash_count)
{
    // A link is fresh when dev_job_time lies under 7000 ms before now and dev_connected is set.
    // 6999 ms is fresh and 7000 ms is stale.
    dev_job_time = fake_now - 6999;
    EXPECT_TRUE(link_is_fresh(fake_now));
    hash_plan plan = plan_hash(w);
    EXPECT_EQ(settle_hash(w, plan, k_high_hash, fake_now), hash_result::no_share);
    // A fresh hash on the user job counts in user_hashes, and k_high_hash is no share.
    EXPECT_EQ(user_hashes.load(), 1u);

    dev_job_time = fake_now - 7000;
    EXPECT_FALSE(link_is_fresh(fake_now));
    plan = plan_hash(w);
    EXPECT_EQ(settle_hash(w, plan, k_zero_hash, fake_now), hash_result::dropped);  // even a share
    EXPECT_EQ(hash_count.load(), 2u);
    EXPECT_EQ(user_hashes.load(), 1u);
    // Only the fresh hash counted in fresh_hashes.
    EXPECT_EQ(w.fresh_hashes, 1u);

    dev_job_time = fake_now.load();
    dev_connected = false;
    EXPECT_FALSE(link_is_fresh(fake_now));
}

TEST_F(job_choice, counters_of_fresh_hashes_by_job_and_marks)
{
    struct row {
        const char* name;
        bool owned, alt, heavy, on_dev;
        uint64_t user, alt_user, fee, alt_fee, heavy_fee;
    };
    // A user-job hash counts in user_hashes and a developer-job hash in fee_hashes, unless the
    // developer job is user-owned, which counts as user. dev_alt adds the alt_ counter of
    // whichever was counted, and dev_heavy adds heavy_fee_hashes on the developer job.
    const row rows[] = {
        {"user job", false, false, false, false, 1, 0, 0, 0, 0},
        {"user job, alt developer job", false, true, false, false, 1, 1, 0, 0, 0},
        {"developer job", false, false, false, true, 0, 0, 1, 0, 0},
        {"alt developer job", false, true, false, true, 0, 0, 1, 1, 0},
        {"heavy developer job", false, true, true, true, 0, 0, 1, 1, 1},
        {"user-owned, on the user job", true, false, false, false, 1, 0, 0, 0, 0},
        {"user-owned, on the developer job", true, true, false, true, 1, 1, 0, 0, 0},
    };
    for (const row& r : rows) {
        user_hashes = alt_user_hashes = fee_hashes = alt_fee_hashes = heavy_fee_hashes = 0;
        w.dev_user_owned = r.owned;
        w.dev_alt = r.alt;
        w.dev_heavy = r.heavy;
        count_fresh_hash(w, r.on_dev);
        EXPECT_EQ(user_hashes.load(), r.user) << r.name;
        EXPECT_EQ(alt_user_hashes.load(), r.alt_user) << r.name;
        EXPECT_EQ(fee_hashes.load(), r.fee) << r.name;
        EXPECT_EQ(alt_fee_hashes.load(), r.alt_fee) << r.name;
        EXPECT_EQ(heavy_fee_hashes.load(), r.heavy_fee) << r.name;
    }
    uint64_t fresh = w.fresh_hashes;
    w.alt_selected = true;
    count_fresh_hash(w, false);
    EXPECT_EQ(w.fresh_hashes, fresh + 1);
    // dev_alt in the rows above left fresh_alt_hashes at 0. Only alt_selected counts the hash as
    // alt for effective_fee_share.
    EXPECT_EQ(w.fresh_alt_hashes, 1u);
}

TEST(share_test, product_below_2_to_the_256)
{
    // share_test(h, D) passes when h × D, with h as a 256-bit little-endian number, stays below
    // 2^256. For all-ones h, D 0 and 1 pass and 2 does not.
    uint8_t h[32];
    std::memset(h, 0xff, sizeof h);
    EXPECT_TRUE(share_test(h, 0));
    EXPECT_TRUE(share_test(h, 1));
    EXPECT_FALSE(share_test(h, 2));
    h[31] = 0x7f;
    EXPECT_TRUE(share_test(h, 2));  // byte 31 below 0x80
    h[31] = 0x80;
    std::memset(h, 0, 31);
    EXPECT_FALSE(share_test(h, 2));

    // D = 2^32: passes exactly while the top 32 bits are clear.
    std::memset(h, 0xff, 28);
    std::memset(h + 28, 0, 4);
    EXPECT_TRUE(share_test(h, uint64_t{1} << 32));
    h[28] = 1;
    EXPECT_FALSE(share_test(h, uint64_t{1} << 32));
    // A carry from a low word alone can tip it: (2^256 - 1) / 3 x 3 fits, one more does not.
    std::memset(h, 0x55, 32);
    EXPECT_TRUE(share_test(h, 3));
    h[0] = 0x56;
    EXPECT_FALSE(share_test(h, 3));
}

TEST(share_submission, compact_jobid_first_and_lower_case_blob)
{
    uint8_t blob[48];
    for (int i = 0; i < 48; ++i) blob[i] = static_cast<uint8_t>(i * 5 + 0xa0);
    // Only "jobid" is taken from the job, placed first, with the blob added as lower-case hex. The
    // JSON library throws type_error for a non-string jobid or a non-object job, and out_of_range
    // when jobid is missing.
    std::string text = build_share_submission({{"mbl_blob", "x"}, {"jobid", "abc-1"}}, blob);
    EXPECT_EQ(text, "{\"jobid\":\"abc-1\",\"mbl_blob\":\"" + blob_to_hex(blob, 48) + "\"}");
    EXPECT_EQ(blob_to_hex(blob, 2), "a0a5");

    EXPECT_THROW(build_share_submission({{"jobid", 12}}, blob), nlohmann::json::type_error);
    EXPECT_THROW(build_share_submission({{"other", "x"}}, blob), nlohmann::json::out_of_range);
    EXPECT_THROW(build_share_submission(nlohmann::json::array(), blob), nlohmann::json::type_error);
}

TEST_F(job_choice, user_share_goes_to_the_daemon_with_its_lines)
{
    // Difficulty 1000 with the zero hash gives a user share. With dev_debug_shares on, the log
    // shows the JSON, then the hash, then the found line.
    w.user_difficulty = 1000;
    dev_debug_shares = true;
    hash_plan plan = plan_hash(w);
    ASSERT_FALSE(plan.on_dev_job);
    log_capture out;
    EXPECT_EQ(settle_hash(w, plan, k_zero_hash, fake_now), hash_result::user_share);
    std::string log = out.text();

    auto daemon = sent_to(0);
    ASSERT_EQ(daemon.size(), 1u);
    EXPECT_EQ(daemon[0].bytes, "{\"jobid\":\"job-7\",\"mbl_blob\":\"" + blob_to_hex(w.user_blob, 48) + "\"}");
    size_t json = log.find(daemon[0].bytes);
    size_t hash = log.find("hash: 0000000000");
    size_t found = log.find("Thread 3 found a nonce (1000)");
    ASSERT_NE(json, std::string::npos) << log;
    ASSERT_NE(hash, std::string::npos) << log;
    ASSERT_NE(found, std::string::npos) << log;
    EXPECT_LT(json, hash);
    EXPECT_LT(hash, found);

    // A "jobid" that is not a string loses the share: the library throws.
    w.user_job_copy = {{"jobid", 5}};
    plan = plan_hash(w);
    EXPECT_THROW(settle_hash(w, plan, k_zero_hash, fake_now), nlohmann::json::type_error);
    // The failed share sent nothing more.
    EXPECT_EQ(sent_to(0).size(), 1u);
}

TEST_F(job_choice, developer_shares_are_reports_of_kind_1_and_3)
{
    std::memset(w.dev_difficulty, 0, 8);  // difficulty 0: every fresh hash is a share
    // Moving the clock lets the test check that dev_report_time is taken from the settle call's
    // time.
    fake_now += 5;
    hash_plan plan;
    // Hashes are planned until one lands on the developer job.
    do plan = plan_hash(w);
    while (!plan.on_dev_job);
    EXPECT_EQ(settle_hash(w, plan, k_high_hash, fake_now), hash_result::dev_share);
    EXPECT_EQ(dev_report_time.load(), fake_now.load());
    auto dev = sent_to(1);
    ASSERT_EQ(dev.size(), 1u);
    std::string bytes = dev[0].bytes;
    ASSERT_EQ(bytes.size(), k_dev_report_wire_size);
    ASSERT_TRUE(strip_message_checksum(bytes));
    dev_report report = decode_dev_report(reinterpret_cast<const uint8_t*>(bytes.data()));
    // Kind 1 is a share on a developer job that is not user-owned. It carries the developer job
    // id, the hashed input and the current fee_hashes.
    EXPECT_EQ(report.kind, 1u);
    EXPECT_EQ(report.job_id, 77u);
    EXPECT_EQ(std::memcmp(report.blob, w.dev_input, 48), 0);
    EXPECT_EQ(report.fee_hashes, fee_hashes.load());

    // On a user-owned developer job the share is logged as a found nonce with its difficulty,
    // reported as kind 3, and still sent only to connection 1.
    w.dev_user_owned = true;
    uint64_t difficulty = 0;
    std::memcpy(w.dev_difficulty, &difficulty, 8);
    do plan = plan_hash(w);
    while (!plan.on_dev_job);
    log_capture out;
    settle_hash(w, plan, k_high_hash, fake_now);
    EXPECT_NE(out.text().find("Thread 3 found a nonce (0)"), std::string::npos);
    bytes = sent_to(1).back().bytes;
    strip_message_checksum(bytes);
    EXPECT_EQ(decode_dev_report(reinterpret_cast<const uint8_t*>(bytes.data())).kind, 3u);
    EXPECT_TRUE(sent_to(0).empty());
}

TEST_F(job_choice, heavy_share_is_a_report_of_kind_2_with_the_header_nonce)
{
    // A HeavyHash job of difficulty 1: target 2^248 - 1, met by any hash whose first byte is 0.
    double difficulty = 1.0;
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        std::memset(dev_job.blob, 0x21, sizeof dev_job.blob);
        // Byte 40 of the blob is read as the job type, and 3 selects HeavyHash.
        dev_job.blob[40] = 3;  // job type
        dev_job.blob[41] = dev_job.blob[42] = 10;
        dev_job.blob[43] = 0;
        std::memcpy(dev_job.difficulty, &difficulty, 8);
        dev_job.job_id = 555;
        // Raising the generation is what makes pick_up_dev_job copy this job into the worker.
        dev_job_generation += 1;
    }
    pick_up_dev_job(w);
    ASSERT_TRUE(w.dev_heavy);
    hash_plan plan;
    do plan = plan_hash(w);
    while (!plan.on_dev_job);
    EXPECT_TRUE(plan.heavy);
    // The heavy plan hashes 80 bytes of input.
    EXPECT_EQ(plan.length, 80u);
    uint8_t hash[32] = {};
    hash[0] = 0x01;  // 2^248 exactly: above the target
    EXPECT_EQ(settle_hash(w, plan, hash, fake_now), hash_result::no_share);
    // A heavy hash that is no share still counts in heavy_fee_hashes.
    EXPECT_EQ(heavy_fee_hashes.load(), 1u);
    hash[0] = 0x00;
    std::memset(hash + 1, 0xff, 31);  // the target itself passes
    EXPECT_EQ(settle_hash(w, plan, hash, fake_now), hash_result::dev_share);
    std::string bytes = sent_to(1).back().bytes;
    ASSERT_TRUE(strip_message_checksum(bytes));
    dev_report report = decode_dev_report(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(report.kind, 2u);
    EXPECT_EQ(report.job_id, 555u);
    EXPECT_EQ(report.job_type, 3u);
    // The reported nonce is the 64-bit value at input bytes 72..79.
    EXPECT_EQ(report.nonce, wire_le64(w.dev_input + 72));
    EXPECT_EQ(report.nonce >> 32, w.extra_nonce_fee >> 32);  // the upper half stays the extra nonce
    // Both heavy hashes settled so far are counted.
    EXPECT_EQ(report.heavy_fee_hashes, 2u);
}

TEST_F(job_choice, generation_change_is_seen_by_the_caller_not_the_plan)
{
    // The per-hash loop leaves on a new generation; the plan itself never picks up.
    user_job_generation += 1;
    hash_plan plan = plan_hash(w);
    // input points to the buffer the plan chose. A bumped generation does not make plan_hash pick
    // up a new job.
    EXPECT_EQ(plan.input, plan.on_dev_job ? w.dev_input : w.user_blob);
}

}  // namespace

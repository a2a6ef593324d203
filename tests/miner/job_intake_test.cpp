/*
 * Unit tests of how a worker takes jobs from the shared job state. decode_blob_hex fills a 48-byte
 * buffer from hex text. pick_up_user_job copies the published user job into the worker when its
 * generation has changed. pick_up_dev_job reads the type, fee, ownership and difficulty fields of
 * the developer job. Each test starts from reset_shared_state with one started worker, and
 * publishes jobs under job_mutex together with a bumped generation counter. TearDown puts back the
 * real clock and sender.
 */
#include "miner/heavy_job.h"
#include "miner/worker_state.h"
#include "miner/miner_test_state.h"
#include "support/hex.h"
#include "support/wire_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace miner_test;

// 48 bytes, version 1, bytes 44..47 cc dd ee ff.
const std::string k_blob96 = "01" + std::string(86, '0') + "ccddeeff";

// Generations start at 0 after the reset, so the first publish makes generation 1, which worker w
// takes on its first pick-up.
class job_intake : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_shared_state();
        start_worker_state(w, 12345, 67890);
    }
    void TearDown() override { restore_clock_and_sender(); }

    // The generation bump is what makes pick_up_user_job take the job; without it the worker skips
    // the job, as the same-generation check in the first user-job test shows.
    void publish_user_job(nlohmann::json job)
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        user_job = std::move(job);
        user_job_generation += 1;
    }
    // Bytes are first filled with 0xa0+i so copied bytes can be recognised (byte 35 reads 0xc3).
    // Byte 0 then holds the version, byte 40 the type, bytes 41 and 42 the two fees, and byte 43
    // the owned flag. The 8 difficulty bytes are copied raw, so a double's bit pattern can be
    // passed.
    void publish_dev_job(uint8_t type, uint8_t fee, uint8_t fee_alt, bool owned, uint64_t difficulty_bits,
                         uint8_t byte0 = 1)
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        for (int i = 0; i < 48; ++i) dev_job.blob[i] = static_cast<uint8_t>(0xa0 + i);
        dev_job.blob[0] = byte0;
        dev_job.blob[40] = type;
        dev_job.blob[41] = fee;
        dev_job.blob[42] = fee_alt;
        dev_job.blob[43] = owned ? 1 : 0;
        std::memcpy(dev_job.difficulty, &difficulty_bits, 8);
        dev_job.job_id = 77;
        dev_job_generation += 1;
    }

    worker_state w;
};

// Each row checks one decoded byte in a 64-byte buffer preset to 0x5a; the inner loop proves no
// text length makes the decoder write past byte 47.
TEST(decode_blob_hex, pairs_odd_tails_bad_digits_and_long_text)
{
    struct row {
        const char* name;
        std::string text;
        int index;
        uint8_t expected;
    };
    // In the 95-digit row, 47 full pairs fill bytes 0..46 and the lone last digit 7 becomes 0x07
    // in byte 47.
    const row rows[] = {
        {"upper and lower case", "aBcD", 1, 0xcd},
        {"95 digits: byte 47 from the single last digit", std::string(94, '0') + "7", 47, 0x07},
        {"a pair without hex digits gives 0", "zz11", 0, 0x00},
        {"strtol stops at the first non-digit", "1g11", 0, 0x01},
        {"a sign is read as strtol reads it", "-1", 0, 0xff},
        {"a longer text is cut at byte 47", std::string(96, '1') + "ffff", 47, 0x11},
    };
    for (const row& r : rows) {
        uint8_t buffer[64];
        std::memset(buffer, 0x5a, sizeof buffer);
        decode_blob_hex(r.text, buffer);
        EXPECT_EQ(buffer[r.index], r.expected) << r.name;
        for (int i = 48; i < 64; ++i) ASSERT_EQ(buffer[i], 0x5a) << r.name << ": wrote past byte 47";
    }
}

// Byte 0 holds the version in its low nibble and the alt flag in bit 4, so 0x11 is version 1 with
// alt set. -1 is the result for a known version.
TEST_F(job_intake, user_job_fills_blob_difficulty_extra_nonce_and_alt_flag)
{
    std::string text = k_blob96;
    text[0] = '1';  // byte 0 = 0x11: version 1 with the alt flag
    publish_user_job({{"jobid", "j1"}, {"blockhashing_blob", text}, {"difficultyuint64", 5000}});
    EXPECT_EQ(pick_up_user_job(w), -1);
    EXPECT_EQ(w.user_job_seen, user_job_generation.load());
    EXPECT_EQ(w.user_difficulty, 5000u);
    // Bytes 36..43 are overwritten with the worker's user extra nonce, little-endian, while bytes
    // 44..47 keep the job's own digits.
    EXPECT_EQ(wire_le64(w.user_blob + 36), w.extra_nonce_user);
    EXPECT_EQ(w.user_blob[44], 0xcc);
    EXPECT_TRUE(w.alt_selected);
    // Same generation: nothing is taken again.
    w.user_blob[0] = 0;
    EXPECT_EQ(pick_up_user_job(w), -1);
    EXPECT_EQ(w.user_blob[0], 0);
}

TEST_F(job_intake, a_daemon_job_as_sent_with_high_bits_in_byte_0)
{
    // Byte 0 is 0x41: version 1, alt flag clear, bits 5..7 not interpreted.
    publish_user_job(nlohmann::json::parse(
        R"({"jobid":"1797185731836.0.notified","blockhashing_blob":"41fcfc000000000103cb55c700000000c3443540c243d11f706b6836d516a95500000000a09ff42436cd232cf2dcce95","difficulty":"10000","difficultyuint64":10000,"height":1,"prev_hash":"03cb55c786330a91263cf6fbac06994931994878d975c5248670e3624e657640","epochmilli":0,"blocks":0,"miniblocks":0,"rejected":0,"lasterror":"","status":""})"));
    EXPECT_EQ(pick_up_user_job(w), -1);
    EXPECT_FALSE(w.alt_selected);
    EXPECT_EQ(w.user_difficulty, 10000u);
    EXPECT_EQ(bytes_to_hex(w.user_blob, 36), "41fcfc000000000103cb55c700000000c3443540c243d11f706b6836d516a95500000000");
    EXPECT_EQ(wire_le64(w.user_blob + 36), w.extra_nonce_user);
    EXPECT_EQ(bytes_to_hex(w.user_blob + 44, 4), "f2dcce95");
}

// A 90-digit blob decodes only bytes 0..44. Bytes 45..47 are left untouched, so they keep whatever
// the previous job wrote there.
TEST_F(job_intake, short_blob_of_90_digits_keeps_the_tail_then_takes_the_extra_nonce)
{
    publish_user_job({{"jobid", "j"}, {"blockhashing_blob", k_blob96}, {"difficultyuint64", 1}});
    pick_up_user_job(w);
    publish_user_job({{"jobid", "j"}, {"blockhashing_blob", std::string("01") + std::string(88, '0')},
                      {"difficultyuint64", 1}});
    pick_up_user_job(w);
    EXPECT_EQ(w.user_blob[44], 0x00);  // the last decoded byte
    // bytes 45..47 of the earlier job stay
    EXPECT_EQ(w.user_blob[45], 0xdd);
    EXPECT_EQ(w.user_blob[47], 0xff);
    EXPECT_EQ(wire_le64(w.user_blob + 36), w.extra_nonce_user);

    // A worker that never held a job starts with a zeroed blob, so the same short job leaves zeros
    // in bytes 45..47.
    worker_state fresh;
    start_worker_state(fresh, 1, 2);
    pick_up_user_job(fresh);
    EXPECT_EQ(fresh.user_blob[45], 0);  // zero before the first job
    EXPECT_EQ(fresh.user_blob[47], 0);
}

TEST_F(job_intake, unknown_version_is_reported_and_the_blob_kept)
{
    std::string text = k_blob96;
    text[0] = '1';  // 0x11: sets alt_selected
    publish_user_job({{"jobid", "j"}, {"blockhashing_blob", text}, {"difficultyuint64", 1}});
    pick_up_user_job(w);
    ASSERT_TRUE(w.alt_selected);

    text[0] = '1';
    text[1] = '2';  // 0x12: version 2, alt flag set
    publish_user_job({{"jobid", "j"}, {"blockhashing_blob", text}, {"difficultyuint64", 1}});
    w.alt_selected = false;
    // A version other than 1 makes the pick-up return the whole version byte (0x12 = 18), yet the
    // blob and extra nonce are still stored. The alt bit is not applied, so alt_selected keeps the
    // false set just above.
    EXPECT_EQ(pick_up_user_job(w), 18);
    EXPECT_FALSE(w.alt_selected);  // unchanged by a blob of another version
    EXPECT_EQ(w.user_blob[0], 0x12);
    EXPECT_EQ(wire_le64(w.user_blob + 36), w.extra_nonce_user);
}

// Each malformed job still advances user_job_seen, so it is not retried. Its throw leaves the
// copy, blob, difficulty and alt flag of the good job, so the worker stays ready to hash.
TEST_F(job_intake, malformed_jobs_are_taken_but_leave_the_last_whole_job)
{
    std::string good_text = k_blob96;
    good_text[0] = '1';  // 0x11: alt flag set
    const nlohmann::json good = {{"jobid", "good"}, {"blockhashing_blob", good_text}, {"difficultyuint64", 5000}};
    publish_user_job(good);
    pick_up_user_job(w);
    uint8_t good_blob[k_blob_size];
    std::memcpy(good_blob, w.user_blob, sizeof good_blob);

    const std::string other = "02" + std::string(94, 'e');  // alt flag clear, every byte different
    struct row {
        const char* name;
        nlohmann::json job;
    };
    const row rows[] = {
        {"not an object", nlohmann::json::array({1, 2})},
        {"no blob", {{"jobid", "b"}, {"difficultyuint64", 1}}},
        {"blob not a string", {{"jobid", "b"}, {"blockhashing_blob", 5}, {"difficultyuint64", 1}}},
        {"no difficulty", {{"jobid", "b"}, {"blockhashing_blob", other}}},
        {"difficulty a boolean", {{"jobid", "b"}, {"blockhashing_blob", other}, {"difficultyuint64", true}}},
        {"difficulty a string", {{"jobid", "b"}, {"blockhashing_blob", other}, {"difficultyuint64", "5"}}},
    };
    for (const row& r : rows) {
        publish_user_job(r.job);
        EXPECT_THROW(pick_up_user_job(w), nlohmann::json::exception) << r.name;
        EXPECT_EQ(w.user_job_seen, user_job_generation.load()) << r.name;
        EXPECT_EQ(w.user_job_copy, good) << r.name;
        EXPECT_EQ(bytes_to_hex(w.user_blob, k_blob_size), bytes_to_hex(good_blob, k_blob_size)) << r.name;
        EXPECT_EQ(w.user_difficulty, 5000u) << r.name;
        EXPECT_TRUE(w.alt_selected) << r.name;
        EXPECT_TRUE(ready_to_hash(w)) << r.name;
    }

    worker_state fresh;  // no whole job yet: nothing to hash
    start_worker_state(fresh, 1, 2);
    EXPECT_THROW(pick_up_user_job(fresh), nlohmann::json::exception);
    EXPECT_FALSE(ready_to_hash(fresh));
}

// Per the rows, difficultyuint64 is read as uint64 from any JSON number. Negative integers wrap
// modulo 2^64, fractions are truncated, 1e30 gives the maximum and -1e30 gives 2^63.
TEST_F(job_intake, difficulty_numbers_of_every_kind)
{
    struct row {
        nlohmann::json value;
        uint64_t expected;
    };
    const row rows[] = {
        {nlohmann::json(uint64_t{18446744073709551615u}), 18446744073709551615u},
        {nlohmann::json(-1), 18446744073709551615u},  // a negative integer wraps
        {nlohmann::json(1234.9), 1234u},              // floating point is truncated
        {nlohmann::json(1e30), 18446744073709551615u},  // out of range saturates
        {nlohmann::json(-1e30), uint64_t{1} << 63},
    };
    for (const row& r : rows) {
        publish_user_job({{"jobid", "j"}, {"blockhashing_blob", k_blob96}, {"difficultyuint64", r.value}});
        pick_up_user_job(w);
        EXPECT_EQ(w.user_difficulty, r.expected) << r.value.dump();
    }
}

// The floor acts on fee + fee_alt: a sum below 20 sets both to 10, and any other sum keeps both.
// For example, 5+14=19 gives 10 and 10, 9+11=20 keeps 9 and 11, and 0+20 keeps 0 and 20.
TEST_F(job_intake, fee_floor_applies_to_the_sum)
{
    struct row {
        int32_t fee, fee_alt, want, want_alt;
    };
    const row rows[] = {{5, 14, 10, 10}, {9, 11, 9, 11}, {0, 0, 10, 10}, {0, 20, 0, 20}, {0, 19, 10, 10}};
    for (const row& r : rows) {
        publish_dev_job(0, static_cast<uint8_t>(r.fee), static_cast<uint8_t>(r.fee_alt), false, 100);
        pick_up_dev_job(w);
        EXPECT_EQ(w.fee_percent, r.want) << r.fee << "+" << r.fee_alt;
        EXPECT_EQ(w.fee_percent_alt, r.want_alt) << r.fee << "+" << r.fee_alt;
        // fee_share follows fee_percent because alt_selected is clear after the reset.
        EXPECT_EQ(w.fee_share, r.want);  // alt_selected clear
    }
}

TEST_F(job_intake, developer_miniblock_job_takes_the_extra_nonce_of_its_owner)
{
    // Owned flag set and byte 0 = 0x11. The job takes the user extra nonce, dev_alt is set, and
    // dev_input bytes 44..51 read zero instead of the 0xa0+i fill.
    publish_dev_job(0, 10, 10, true, 100, 0x11);
    pick_up_dev_job(w);
    EXPECT_TRUE(w.dev_user_owned);
    EXPECT_TRUE(w.dev_alt);
    EXPECT_FALSE(w.dev_heavy);
    EXPECT_EQ(w.dev_job_id, 77u);
    EXPECT_EQ(wire_le64(w.dev_input + 36), w.extra_nonce_user);  // the same as the user job's
    EXPECT_EQ(wire_le64(w.dev_input + 44), 0u);                  // flags are not copied
    EXPECT_EQ(w.dev_input[35], 0xa0 + 35);

    // Without the owned flag the fee extra nonce goes in, and it differs from the user one.
    publish_dev_job(0, 10, 10, false, 100);
    pick_up_dev_job(w);
    EXPECT_EQ(wire_le64(w.dev_input + 36), w.extra_nonce_fee);
    EXPECT_NE(w.extra_nonce_fee, w.extra_nonce_user);
}

// Type 2 is the heavy kind. dev_input keeps blob bytes 0..39, zeroes 40..71 and puts the fee extra
// nonce at 72. The difficulty bytes are read as a double and cached as the heavy target, NaN
// included.
TEST_F(job_intake, heavy_job_builds_the_header_and_caches_the_target)
{
    double difficulty = 3.0;
    uint64_t bits;
    std::memcpy(&bits, &difficulty, 8);
    publish_dev_job(2, 10, 10, false, bits);
    pick_up_dev_job(w);
    EXPECT_TRUE(w.dev_heavy);
    EXPECT_TRUE(w.dev_alt);
    EXPECT_EQ(w.dev_job_type, 2);
    EXPECT_EQ(w.dev_input[39], 0xa0 + 39);
    for (int i = 40; i < 72; ++i) ASSERT_EQ(w.dev_input[i], 0) << i;
    EXPECT_EQ(wire_le64(w.dev_input + 72), w.extra_nonce_fee);
    EXPECT_EQ(heavy_target_difficulty_of(*w.heavy), 3.0);

    difficulty = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&bits, &difficulty, 8);
    publish_dev_job(2, 10, 10, false, bits);
    pick_up_dev_job(w);
    EXPECT_TRUE(std::isnan(heavy_target_difficulty_of(*w.heavy)));
}

// In developer node mode the user job is never copied, though the pick-up still reports -1. Byte
// 0x11 of the developer job sets alt_selected, so fee_share takes fee_alt (30).
TEST_F(job_intake, developer_node_mode_never_copies_the_user_job_and_follows_the_dev_alt_flag)
{
    dev_node_mode = true;
    worker_state d;
    start_worker_state(d, 3, 4);
    EXPECT_EQ(pick_up_user_job(d), -1);
    EXPECT_TRUE(d.user_job_copy.is_null());
    publish_dev_job(0, 7, 30, false, 100, 0x11);
    pick_up_dev_job(d);
    EXPECT_TRUE(d.alt_selected);
    EXPECT_EQ(d.fee_share, 30);
}

}  // namespace

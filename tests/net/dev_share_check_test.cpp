// The loopback developer node's share check, which the session tests rely on.
#include "tests/peers/dev_share_check.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace dev_peer;

TEST(DevShareCheck, DifficultyTest)
{
    uint8_t hash[32] = {};
    hash[31] = 0x7f;
    EXPECT_TRUE(meets_difficulty(hash, 0));
    EXPECT_TRUE(meets_difficulty(hash, 1));
    EXPECT_TRUE(meets_difficulty(hash, 2));
    hash[31] = 0x80;
    EXPECT_FALSE(meets_difficulty(hash, 2));
    std::memset(hash, 0, sizeof hash);
    hash[0] = 0xff;  // a tiny number passes any difficulty
    EXPECT_TRUE(meets_difficulty(hash, ~0ull));
}

TEST(DevShareCheck, MiniblockReports)
{
    job_params job;
    job.job_id = 9;
    job.difficulty = 1;
    job.fill = 0x33;
    std::string blob = job_blob(job);
    uint8_t hashed[48];
    std::memcpy(hashed, blob.data(), 48);
    hashed[40] = 0x01;  // extra nonce and nonce replace the flags

    dev_report good = make_miniblock_share_report(9, hashed, false);
    EXPECT_EQ(check_share(good, job), "");

    dev_report wrong_id = good;
    wrong_id.job_id = 8;
    EXPECT_EQ(check_share(wrong_id, job), "job id");
    EXPECT_EQ(check_share(make_miniblock_share_report(9, hashed, true), job), "kind");
    dev_report other_blob = good;
    other_blob.blob[5] ^= 1;
    EXPECT_EQ(check_share(other_blob, job), "blob");

    job_params owned = job;
    owned.user_owned = true;
    EXPECT_EQ(check_share(make_miniblock_share_report(9, hashed, true), owned), "");

    job_params hard = job;
    hard.difficulty = ~0ull;  // only a hash below 2^192 or so would pass
    uint8_t hash[32];
    miniblock_hash(hashed, hash);
    EXPECT_EQ(check_share(good, hard), meets_difficulty(hash, ~0ull) ? "" : "difficulty");
}

TEST(DevShareCheck, HeavyReports)
{
    job_params job;
    job.job_id = 4;
    job.heavy = true;
    job.job_type = 2;
    EXPECT_EQ(check_share(make_heavy_share_report(4, 1, 3), job), "job type");
    EXPECT_EQ(check_share(make_statistics_report(), job), "job id");
    uint8_t hashed[48] = {};
    dev_report mini = make_miniblock_share_report(4, hashed, false);
    EXPECT_EQ(check_share(mini, job), "kind");
    // A nonce decides: the report passes exactly when its HeavyHash meets the target.
    uint8_t hash[32];
    heavy_share_hash(job, 1, hash);
    EXPECT_EQ(check_share(make_heavy_share_report(4, 1, 2), job), hash[0] == 0 ? "" : "target");
}

}  // namespace

/*
 * Covers how a floating-point difficulty becomes a signed big-number target, how a 32-byte hash is
 * compared with that target, how a hash is written as hex, and when refresh_heavy_target
 * recomputes its cached target. target_text prints a bignum as signed hex so results can be
 * matched against literals, and hash_of builds a big-endian hash from hex text. The tables show
 * the rules: the difficulty is truncated toward zero, a magnitude below 1 counts as 1, a negative
 * difficulty gives a negative target, and a negative target accepts no hash at all.
 */
#include "pow/heavy_target.h"

#include "support/hex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Target as text: '-' for a negative target, then hex without leading zeros.
std::string target_text(const bignum& b)
{
    // An empty limb vector means zero; the sign is still printed, so a negative zero would show as
    // "-0".
    std::string out = b.negative ? "-" : "";
    if (b.limbs.empty()) return out + "0";
    char word[17];
    // Limbs are stored least significant first. The top limb is printed without padding and each
    // lower limb with 16 digits, so limbs {0x5, 0x1} print as "1" followed by "0000000000000005".
    std::snprintf(word, sizeof word, "%llx", static_cast<unsigned long long>(b.limbs.back()));
    out += word;
    // The post-decrement test visits size-2 down to 0 without the unsigned index wrapping.
    for (size_t i = b.limbs.size() - 1; i-- > 0;) {
        std::snprintf(word, sizeof word, "%016llx", static_cast<unsigned long long>(b.limbs[i]));
        out += word;
    }
    return out;
}

// Sixty-two f digits are 248 one-bits.
const std::string k_max = std::string(62, 'f');                        // 2^248 - 1
// One digit of 1 plus 54 f digits is 217 one-bits; this is max_target divided by 2^31 with
// truncation.
const std::string k_min_int = "1" + std::string(54, 'f');              // 2^217 - 1

// A hash whose big-endian value is the given hex text (at most 64 digits).
std::vector<uint8_t> hash_of(const std::string& hex)
{
    // Left-pads the text to 64 digits, so an empty string gives the all-zero hash.
    return hex_to_bytes(std::string(64 - hex.size(), '0') + hex);
}

}  // namespace

TEST(HeavyTarget, MaxTargetIs2To248Minus1)
{
    EXPECT_EQ(target_text(max_target), k_max);
    // 248 bits need exactly four 64-bit limbs; the top limb is not full.
    EXPECT_EQ(max_target.limbs.size(), 4u);
}

TEST(HeavyTarget, TargetOfEveryDifficulty)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        const char* name;
        double difficulty;
        std::string target;
    };
    // Truncation explains the rows: 2147483647.99 acts as 2147483647, and -5.5 acts as -5, giving
    // -(2^248-1)/5, which is sixty-two 3 digits. Every value outside the 32-bit range (±1e300,
    // ±inf, NaN) gets the same target as -2147483648, which is -(2^217-1).
    const row rows[] = {
        {"1.0", 1.0, k_max},
        {"2.0", 2.0, "7" + std::string(61, 'f')},
        {"3.0", 3.0, std::string(62, '5')},
        {"1000.9", 1000.9, "4189374bc6a7ef9db22d0e5604189374bc6a7ef9db22d0e5604189374bc6"},
        {"2147483647.0", 2147483647.0, "2000000040000000800000010000000200000004000000080000001"},
        {"2147483647.99", 2147483647.99, "2000000040000000800000010000000200000004000000080000001"},
        {"-1.0", -1.0, "-" + k_max},
        {"-5.5", -5.5, "-" + std::string(62, '3')},
        {"2147483648.0", 2147483648.0, "-" + k_min_int},
        {"-2147483648.0", -2147483648.0, "-" + k_min_int},
        {"-2147483648.9", -2147483648.9, "-" + k_min_int},
        {"-2147483649.0", -2147483649.0, "-" + k_min_int},
        {"1e300", 1e300, "-" + k_min_int},
        {"-1e300", -1e300, "-" + k_min_int},
        {"inf", inf, "-" + k_min_int},
        {"-inf", -inf, "-" + k_min_int},
        {"NaN", nan, "-" + k_min_int},
        {"-NaN", -nan, "-" + k_min_int},
        // Truncating to 0 would divide by zero: these take the target of difficulty 1.
        {"0.0", 0.0, k_max},
        {"-0.0", -0.0, k_max},
        {"0.999", 0.999, k_max},
        {"-0.999", -0.999, k_max},
        {"denormal", 4.9e-324, k_max},
    };
    // Each failure message names its row, so one bad mapping doesn't hide the others.
    for (const auto& r : rows) EXPECT_EQ(target_text(target_from_difficulty(r.difficulty)), r.target) << r.name;
}

TEST(HeavyTarget, HashEqualToTargetPassesOneMoreFails)
{
    // The target for difficulty 3 is sixty-two 5 digits, which is (2^248-1)/3.
    const bignum three = target_from_difficulty(3.0);
    EXPECT_TRUE(heavy_hash_meets_target(hash_of(std::string(62, '5')).data(), three));
    // Raising only the last digit by one puts the hash one above the target, so it fails; the
    // comparison is less-than-or-equal.
    EXPECT_FALSE(heavy_hash_meets_target(hash_of(std::string(61, '5') + "6").data(), three));
    EXPECT_TRUE(heavy_hash_meets_target(hash_of(std::string(61, '5') + "4").data(), three));
    EXPECT_TRUE(heavy_hash_meets_target(hash_of("").data(), three));  // zero, no words

    const bignum one = target_from_difficulty(1.0);
    EXPECT_TRUE(heavy_hash_meets_target(hash_of(k_max).data(), one));
    // 2^248 is one more than max_target, so even at difficulty 1 any hash with a bit at 248 or
    // above fails.
    EXPECT_FALSE(heavy_hash_meets_target(hash_of("1" + std::string(62, '0')).data(), one));

    // A negative target passes nothing, not even the zero hash.
    for (double d : {-1.0, -5.5, 2147483648.0, std::nan("")})
        EXPECT_FALSE(heavy_hash_meets_target(hash_of("").data(), target_from_difficulty(d))) << d;
}

TEST(HeavyTarget, MeetsTargetAgreesWithParsedHexText)
{
    // The test reads the hash as its hex text parsed in radix 16.
    std::mt19937_64 gen(5);
    const bignum targets[] = {target_from_difficulty(1.0), target_from_difficulty(3.0),
                              target_from_difficulty(2147483647.0), target_from_difficulty(-7.0)};
    for (int i = 0; i < 2000; ++i) {
        uint8_t h[32];
        for (auto& b : h) b = static_cast<uint8_t>(gen());
        // Between 0 and 32 leading zero bytes, so short values are covered, down to the all-zero
        // hash, which parses to no limbs.
        const int leading_zeros = static_cast<int>(gen() % 33);
        std::memset(h, 0, leading_zeros);
        const bignum parsed = parse_bignum(hash_to_hex(h).c_str(), 16);
        for (const auto& t : targets) {
            // This is the reference rule: a hash passes only if the target is non-negative and the
            // hash, read big-endian, is no larger than the target.
            const bool expected = !t.negative && compare_magnitude(parsed.limbs, t.limbs) <= 0;
            ASSERT_EQ(heavy_hash_meets_target(h, t), expected) << hash_to_hex(h);
        }
    }
}

TEST(HeavyTarget, HashToHex)
{
    uint8_t h[32];
    for (int i = 0; i < 32; ++i) h[i] = static_cast<uint8_t>(i);
    // Bytes are written in array order as two lowercase digits each, so byte 0 comes first.
    EXPECT_EQ(hash_to_hex(h), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    for (int i = 0; i < 32; ++i) h[i] = static_cast<uint8_t>(i % 2 ? 0xf0 : 0x0f);
    std::string expected;
    for (int i = 0; i < 16; ++i) expected += "0ff0";
    EXPECT_EQ(hash_to_hex(h), expected);
}

TEST(HeavyTarget, CacheRecomputesOnlyOnAChange)
{
    bignum target = target_from_difficulty(1.0);
    double difficulty = 1.0;
    // The difficulty equals the cached one, so the function returns false and leaves the target
    // alone.
    EXPECT_FALSE(refresh_heavy_target(target, difficulty, 1.0));
    // A different difficulty recomputes the target and stores the new difficulty, both of which
    // the next two lines check.
    EXPECT_TRUE(refresh_heavy_target(target, difficulty, 3.0));
    EXPECT_EQ(target_text(target), std::string(62, '5'));
    EXPECT_EQ(difficulty, 3.0);
    EXPECT_FALSE(refresh_heavy_target(target, difficulty, 3.0));  // same difficulty again

    // Zero is a change from 3 and gets the difficulty-1 target; -0.0 then compares equal under ==,
    // so it is no change.
    EXPECT_TRUE(refresh_heavy_target(target, difficulty, 0.0));
    EXPECT_FALSE(refresh_heavy_target(target, difficulty, -0.0));  // +0 and -0 are equal

    const double nan = std::nan("");
    EXPECT_TRUE(refresh_heavy_target(target, difficulty, nan));
    // NaN never compares equal, not even to itself, so every NaN call recomputes.
    EXPECT_TRUE(refresh_heavy_target(target, difficulty, nan));  // a NaN never matches
    EXPECT_EQ(target_text(target), "-" + k_min_int);
    // Moving from the NaN value back to 2 counts as a change, and the target becomes (2^248-1)/2.
    EXPECT_TRUE(refresh_heavy_target(target, difficulty, 2.0));
    EXPECT_EQ(target_text(target), "7" + std::string(61, 'f'));
}

/*
 * Checks parse_bignum, bignum_divide and compare_magnitude against hand-written rows and against
 * unsigned __int128 arithmetic. Expected values use the form that limbs_of builds: 64-bit words,
 * least significant first, with no zero top words.
 */
#include "pow/bignum.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace {

using u128 = unsigned __int128;

// Zero yields an empty vector, and 2^64 yields {0, 1}.
std::vector<uint64_t> limbs_of(u128 x)
{
    std::vector<uint64_t> out;
    while (x != 0) {
        out.push_back(static_cast<uint64_t>(x));
        x >>= 64;
    }
    return out;
}

}  // namespace

TEST(ParseBignum, StopPositionsAndValues)
{
    struct row {
        const char* text;
        uint64_t radix;
        std::vector<uint64_t> limbs;
        bool negative;
        size_t stop;
    };
    // Here stop is the offset at which parsing ended. For example, "12g4" in radix 16 stops at 'g'
    // (offset 2) with value 0x12. A lone "-" still consumes its sign, "--1" stops after the first
    // sign, and a leading space is not skipped.
    const row rows[] = {
        {"0a1B", 16, {0xA1B}, false, 4},
        {"12g4", 16, {0x12}, false, 2},
        {"000", 16, {}, false, 3},
        {"", 16, {}, false, 0},
        {"-", 16, {}, true, 1},
        {"-ff", 16, {0xff}, true, 3},
        {"--1", 16, {}, true, 1},
        {" 1", 16, {}, false, 0},
        {"123z9", 10, {123}, false, 3},
        {"zz", 36, {35 * 36 + 35}, false, 2},
        {"10000000000000000", 16, {0, 1}, false, 17},  // 2^64: a second word
        {"FFFFFFFFFFFFFFFF0", 16, {0xFFFFFFFFFFFFFFF0, 0xF}, false, 17},
        {"00000000000000000000001", 16, {1}, false, 23},  // leading zeros leave no word
        {"19", 0, {}, false, 0},  // no digit is below radix 0
        {"0", 1, {}, false, 1},
    };
    for (const auto& r : rows) {
        const char* end = nullptr;
        bignum b = parse_bignum(r.text, r.radix, &end);
        EXPECT_EQ(b.limbs, r.limbs) << '"' << r.text << '"';
        EXPECT_EQ(b.negative, r.negative) << '"' << r.text << '"';
        EXPECT_EQ(static_cast<size_t>(end - r.text), r.stop) << '"' << r.text << '"';
    }
    EXPECT_EQ(parse_bignum("7", 16).limbs, std::vector<uint64_t>{7});  // end is optional
}

TEST(BignumDivide, AgreesWithWideIntegerDivision)
{
    std::mt19937_64 gen(99);
    auto draw = [&](int max_bits) {
        // Draws a width from 0 to max_bits and masks a random 128-bit value to it; width 128 is
        // taken unmasked because shifting a 128-bit value by 128 is undefined.
        const int bits = static_cast<int>(gen() % (max_bits + 1));
        u128 x = (u128(gen()) << 64 | gen());
        return bits == 128 ? x : x & ((u128(1) << bits) - 1);
    };
    for (int i = 0; i < 5000; ++i) {
        const u128 a = draw(128);
        // Odd cases keep the divisor within one 64-bit word.
        u128 b = draw(i % 2 ? 64 : 128);
        if (b == 0) b = 1;
        // Every third divisor is marked negative, yet the test still expects a quotient of a/b
        // that is not negative.
        bignum ba{limbs_of(a), false}, bb{limbs_of(b), i % 3 == 0};
        bignum q = bignum_divide(ba, bb);
        ASSERT_EQ(q.limbs, limbs_of(a / b)) << "case " << i;
        ASSERT_FALSE(q.negative);
    }
}

TEST(BignumDivide, EdgesAndZeroDivisor)
{
    // The words {0, 0, 0, 1} make 2^192, so dividing by {0, 1} = 2^64 leaves 2^128 = {0, 0, 1}.
    const bignum seven{{7}, false}, big{{0, 0, 0, 1}, false};  // 2^192
    EXPECT_TRUE(bignum_divide(seven, big).limbs.empty());
    EXPECT_EQ(bignum_divide(big, big).limbs, std::vector<uint64_t>{1});
    EXPECT_EQ(bignum_divide(big, bignum{{0, 1}, false}).limbs, (std::vector<uint64_t>{0, 0, 1}));
    EXPECT_TRUE(bignum_divide(bignum{}, seven).limbs.empty());
    // An empty bignum is zero, and dividing by it throws std::domain_error.
    EXPECT_THROW(bignum_divide(seven, bignum{}), std::domain_error);
}

TEST(CompareMagnitude, WordCountThenTopDown)
{
    EXPECT_EQ(compare_magnitude({}, {}), 0);
    EXPECT_EQ(compare_magnitude({5}, {}), 1);
    // Word counts decide first: one word is below two, even at ~0. With equal counts, words
    // compare from the top, so {9, 2} < {1, 3} because 2 < 3.
    EXPECT_EQ(compare_magnitude({~0ull}, {0, 1}), -1);
    EXPECT_EQ(compare_magnitude({9, 2}, {1, 3}), -1);
    EXPECT_EQ(compare_magnitude({1, 3}, {1, 3}), 0);
}

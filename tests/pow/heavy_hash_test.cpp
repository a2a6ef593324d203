#include "pow/heavy_hash.h"

#include "pow/cshake256.h"
#include "pow/vector_file.h"
#include "support/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

using matrix = uint16_t[k_matrix_dim][k_matrix_dim];

struct variant {
    const char* name;
    heavy_product_fn fn;
    bool available;
};

std::vector<variant> variants()
{
    __builtin_cpu_init();
    return {{"reference", heavy_product_reference, true},
            {"sse2", heavy_product_sse2, true},
            {"avx2", heavy_product_avx2, __builtin_cpu_supports("avx2") != 0},
            {"chosen", heavy_product_variant(), true}};
}

void load_test_matrix(matrix m)
{
    auto rows = read_vector_rows("heavyhash/test_matrix.txt");
    ASSERT_EQ(rows.size(), 64u);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            m[r][c] = static_cast<uint16_t>(std::stoi(rows[r][0].substr(c, 1), nullptr, 16));
}

// The input and digest are noted in the matrix file's header comment.
const char* k_input = "522ed4da1cc08f5cd542563ff5f19bbd499fe5b4ca699fa66dac8088a9c36129";
const char* k_digest = "87689f379943eaf9b7475ca95325687772bfcc68fc7899caeb4409ec4590c325";

}  // namespace

TEST(HeavyHash, TestMatrixGivesTheReversedDigest)
{
    matrix m;
    load_test_matrix(m);
    auto input = hex_to_bytes(k_input);
    auto digest = hex_to_bytes(k_digest);
    std::reverse(digest.begin(), digest.end());

    uint8_t out[32];
    heavy_hash(input.data(), m, out);
    EXPECT_EQ(bytes_to_hex(out, 32), bytes_to_hex(digest));

    // In place, as the worker calls it.
    heavy_hash(input.data(), m, input.data());
    EXPECT_EQ(bytes_to_hex(input), bytes_to_hex(digest));

    // Every variant's matrix stage leads to the same digest.
    input = hex_to_bytes(k_input);
    for (const auto& v : variants()) {
        if (!v.available) continue;
        uint8_t mixed[32], d[32];
        v.fn(input.data(), m, mixed);
        cshake256(mixed, 32, "HeavyHash", d, 256);
        EXPECT_EQ(bytes_to_hex(d, 32), k_digest) << v.name;
    }
}

TEST(HeavyHash, ExtremeInputs)
{
    // Zero input: every row sum is 0, so the bytes before Keccak are all zero.
    // 0xFF input with an all-15 matrix: every row sum is 14400, 14400 >> 10 = 14,
    // so each byte is 0xEE ^ 0xFF = 0x11 (the largest sums, still exact in 16 bits).
    matrix random_m, fifteen;
    std::mt19937 gen(7);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            random_m[r][c] = static_cast<uint16_t>(gen() & 15);
            fifteen[r][c] = 15;
        }
    uint8_t zeros[32] = {}, ones[32];
    std::memset(ones, 0xff, 32);
    for (const auto& v : variants()) {
        if (!v.available) continue;
        uint8_t out[32];
        v.fn(zeros, random_m, out);
        EXPECT_EQ(bytes_to_hex(out, 32), std::string(64, '0')) << v.name;
        v.fn(ones, fifteen, out);
        std::string expected;
        for (int i = 0; i < 32; ++i) expected += "11";
        EXPECT_EQ(bytes_to_hex(out, 32), expected) << v.name;
    }
}

TEST(HeavyHash, VariantsMatchTheReference)
{
    std::mt19937_64 gen(12345);
    matrix m;
    for (int round = 0; round < 200; ++round) {
        // Mix random matrices with skewed ones (mostly 15) to reach large row sums.
        const bool skewed = round % 2 == 1;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                m[r][c] = static_cast<uint16_t>(skewed && gen() % 4 ? 15 : gen() & 15);
        uint8_t in[32];
        for (auto& b : in) b = static_cast<uint8_t>(skewed && gen() % 4 ? 0xff : gen());
        uint8_t expected[32];
        heavy_product_reference(in, m, expected);
        for (const auto& v : variants()) {
            if (!v.available) continue;
            uint8_t out[32];
            std::memcpy(out, in, 32);
            v.fn(out, m, out);  // in place
            ASSERT_EQ(bytes_to_hex(out, 32), bytes_to_hex(expected, 32))
                << v.name << " round " << round;
        }
    }
}

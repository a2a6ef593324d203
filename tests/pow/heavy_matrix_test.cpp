#include "pow/heavy_matrix.h"

#include "pow/vector_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using matrix = uint16_t[k_matrix_dim][k_matrix_dim];

// Reads a matrix file: 64 lines of 64 hex digits, one digit per entry.
void read_matrix(const std::string& name, matrix m)
{
    auto rows = read_vector_rows(name);
    ASSERT_EQ(rows.size(), 64u);
    for (int r = 0; r < 64; ++r) {
        ASSERT_EQ(rows[r][0].size(), 64u) << "row " << r;
        for (int c = 0; c < 64; ++c)
            m[r][c] = static_cast<uint16_t>(std::stoi(rows[r][0].substr(c, 1), nullptr, 16));
    }
}

// The real generator, with the first fill's row 1 replaced by row 0 so that the
// first fill is singular; counts its outputs.
struct singular_first_fill {
    xoshiro256pp rng;
    uint64_t row0[4] = {};
    int drawn = 0;
    uint64_t operator()()
    {
        uint64_t x = rng();
        if (drawn < 4) row0[drawn] = x;
        else if (drawn < 8) x = row0[drawn - 4];
        ++drawn;
        return x;
    }
};

}  // namespace

TEST(Xoshiro256pp, KnownOutputs)
{
    auto rows = read_vector_rows("xoshiro256pp.txt");
    ASSERT_EQ(rows.size(), 10u);
    uint8_t seed[32] = {};
    seed[0] = 1, seed[8] = 2, seed[16] = 3, seed[24] = 4;
    xoshiro256pp rng(seed);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rng(), std::stoull(rows[i][0])) << "output " << i + 1;
}

TEST(HeavyMatrix, SeedOf0x2aEntryForEntry)
{
    matrix expected, got;
    read_matrix("heavyhash/matrix_seed_2a.txt", expected);
    uint8_t seed[32];
    std::memset(seed, 0x2a, 32);
    generate_matrix(seed, got);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            ASSERT_EQ(got[r][c], expected[r][c]) << "row " << r << " column " << c;
    EXPECT_EQ(matrix_rank(got), 64);
}

TEST(HeavyMatrix, RankOfZeroAndRepeatedRows)
{
    matrix m = {};
    EXPECT_EQ(matrix_rank(m), 0);

    read_matrix("heavyhash/test_matrix.txt", m);
    EXPECT_EQ(matrix_rank(m), 64);
    std::memcpy(m[40], m[3], sizeof m[3]);
    EXPECT_EQ(matrix_rank(m), 63);
    matrix copy;
    std::memcpy(copy, m, sizeof m);
    matrix_rank(m);
    EXPECT_EQ(std::memcmp(copy, m, sizeof m), 0) << "rank must leave the matrix unchanged";

    // A single non-zero entry has rank 1, wherever it sits (the last column
    // ends the elimination early).
    matrix one = {};
    one[63][63] = 7;
    EXPECT_EQ(matrix_rank(one), 1);
}

TEST(HeavyMatrix, SingularFirstFillIsReplacedByOutputs257Onwards)
{
    uint8_t seed[32];
    std::memset(seed, 0x2a, 32);
    singular_first_fill gen{xoshiro256pp(seed)};
    matrix got;
    fill_matrix_until_full_rank(gen, got);
    EXPECT_EQ(gen.drawn, 512);

    // Expected: outputs 257..512 of the same generator, never re-seeded.
    xoshiro256pp rng(seed);
    for (int i = 0; i < 256; ++i) rng();
    for (int r = 0; r < 64; ++r)
        for (int w = 0; w < 4; ++w) {
            const uint64_t x = rng();
            for (int j = 0; j < 16; ++j)
                ASSERT_EQ(got[r][16 * w + j], x >> (4 * j) & 0xF) << "row " << r;
        }
    EXPECT_EQ(matrix_rank(got), 64);
}

TEST(HeavyMatrix, ZeroSeedEndsWithZeroMatrix)
{
    // xoshiro256++ never leaves the all-zero state; the fill must still end.
    uint8_t seed[32] = {};
    matrix m;
    std::memset(m, 0xff, sizeof m);
    generate_matrix(seed, m);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) ASSERT_EQ(m[r][c], 0);
}

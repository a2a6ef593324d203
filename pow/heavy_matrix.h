#pragma once
// The 64 x 64 matrix of 4-bit entries that HeavyHash multiplies with; one per
// worker, rebuilt from the job's pre-pow hash at every HeavyHash job pick-up.
#include "pow/xoshiro256pp.h"

#include <cstdint>

constexpr int k_matrix_dim = 64;

// Rank by Gaussian elimination in IEEE doubles, bit for bit as every miner of
// the network computes it (so the same matrices are refilled). Leaves m unchanged.
int matrix_rank(const uint16_t m[k_matrix_dim][k_matrix_dim]);

// Fills m from the generator, 256 outputs per fill, until it has rank 64.
// Each row takes four outputs; the low nibble of an output comes first.
template <typename Generator>
void fill_matrix_until_full_rank(Generator& next, uint16_t m[k_matrix_dim][k_matrix_dim])
{
    for (int r = 0; r < k_matrix_dim; ++r)
        for (int c = 0; c < k_matrix_dim; ++c) m[r][c] = 0;
    while (matrix_rank(m) != k_matrix_dim) {
        for (int r = 0; r < k_matrix_dim; ++r) {
            for (int w = 0; w < 4; ++w) {
                const uint64_t x = next();
                for (int j = 0; j < 16; ++j)
                    m[r][16 * w + j] = static_cast<uint16_t>(x >> (4 * j) & 0xF);
            }
        }
    }
}

// Seeds xoshiro256++ with the 32-byte seed and fills m to full rank. The
// all-zero seed is the generator's fixed point (it yields only zeros and would
// never reach full rank): it leaves m all zero instead of spinning forever.
void generate_matrix(const uint8_t seed[32], uint16_t m[k_matrix_dim][k_matrix_dim]);

/*
 * Builds the HeavyHash matrix from a 32-byte seed. It is all zeros when the seeded generator state
 * is zero.
 */
#include "pow/heavy_matrix.h"

void generate_matrix(const uint8_t seed[32], uint16_t m[k_matrix_dim][k_matrix_dim])
{
    xoshiro256pp rng(seed);
    if ((rng.s[0] | rng.s[1] | rng.s[2] | rng.s[3]) == 0) {
        for (int r = 0; r < k_matrix_dim; ++r)
            for (int c = 0; c < k_matrix_dim; ++c) m[r][c] = 0;
        return;
    }
    fill_matrix_until_full_rank(rng, m);
}

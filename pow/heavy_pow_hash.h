#pragma once
// The proof of work of one nonce of a HeavyHash job.
#include "pow/heavy_hash.h"
#include "pow/pow_context.h"

#include <cstddef>
#include <cstdint>

/* heavy_header, 80 bytes:
 *   0..31  pre_pow_hash  job blob bytes 0..31, also the matrix seed
 *  32..39  timestamp     job blob bytes 32..39
 *  40..71  zero
 *  72..79  nonce         u64 little-endian; bytes 72..75 take each hash's nonce */
constexpr size_t k_heavy_header_size = 80;
constexpr size_t k_heavy_seed_size = 32;
constexpr size_t k_heavy_nonce_offset = 72;

// cSHAKE256 "ProofOfWorkHash" of the header, AstroBWT v3 of those 32 bytes,
// then heavy_hash with the job's matrix.
void heavy_pow_hash(pow_context& ctx, const uint8_t header[k_heavy_header_size],
                    const uint16_t m[k_matrix_dim][k_matrix_dim], uint8_t out[32]);

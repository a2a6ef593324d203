#pragma once
// HeavyHash: the matrix product that turns an AstroBWT v3 result into the hash
// of a HeavyHash job, followed by cSHAKE256 "HeavyHash" and a byte reversal.
#include "pow/heavy_matrix.h"

#include <cstdint>

// Writes the final HeavyHash of in[0..32) with matrix m into out; out may be in.
void heavy_hash(const uint8_t in[32], const uint16_t m[k_matrix_dim][k_matrix_dim],
                uint8_t out[32]);

// The matrix stage alone, the bytes fed to the final cSHAKE256: row sums of the
// nibble products, shifted right by 10, packed two per byte and XORed with the
// input. out may be in. One variant per instruction set, all giving the same bytes.
using heavy_product_fn = void (*)(const uint8_t in[32],
                                  const uint16_t m[k_matrix_dim][k_matrix_dim],
                                  uint8_t out[32]);
void heavy_product_reference(const uint8_t in[32], const uint16_t m[k_matrix_dim][k_matrix_dim],
                             uint8_t out[32]);
void heavy_product_sse2(const uint8_t in[32], const uint16_t m[k_matrix_dim][k_matrix_dim],
                        uint8_t out[32]);
void heavy_product_avx2(const uint8_t in[32], const uint16_t m[k_matrix_dim][k_matrix_dim],
                        uint8_t out[32]);

// The variant heavy_hash uses: AVX2 when the processor has it, else SSE2.
heavy_product_fn heavy_product_variant();

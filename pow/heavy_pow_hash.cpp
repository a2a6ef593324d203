/*
 * Hashes one 80-byte header: cSHAKE256 down to 32 bytes, AstroBWT v3 of those bytes, then
 * heavy_hash with the matrix, in place in out.
 */
#include "pow/heavy_pow_hash.h"

#include "pow/cshake256.h"
#include "pow/pow_hash.h"

void heavy_pow_hash(pow_context& ctx, const uint8_t header[k_heavy_header_size],
                    const uint16_t m[k_matrix_dim][k_matrix_dim], uint8_t out[32])
{
    uint8_t pre[32];
    cshake256(header, k_heavy_header_size, "ProofOfWorkHash", pre, 256);
    pow_hash(ctx, pre, sizeof pre, out);
    heavy_hash(out, m, out);
}

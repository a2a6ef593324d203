// AVX2 variant of the HeavyHash matrix stage: sixteen 16-bit lanes per step.
#include "pow/heavy_hash.h"

#include <immintrin.h>

// Gives the same bytes as the SSE2 variant, with four 16-lane multiply-adds per row instead of
// eight 8-lane ones.
void heavy_product_avx2(const uint8_t in[32], const uint16_t m[k_matrix_dim][k_matrix_dim],
                        uint8_t out[32])
{
    alignas(32) uint16_t v[k_matrix_dim];
    alignas(16) uint16_t p[k_matrix_dim];
    for (int i = 0; i < 32; ++i) {
        v[2 * i] = in[i] >> 4;
        v[2 * i + 1] = in[i] & 0x0F;
    }
    __m256i vec[4];
    for (int k = 0; k < 4; ++k)
        vec[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(v + 16 * k));

    for (int r0 = 0; r0 < k_matrix_dim; r0 += 8) {
        __m256i a[8];
        for (int i = 0; i < 8; ++i) {
            const __m256i* row = reinterpret_cast<const __m256i*>(m[r0 + i]);
            __m256i acc = _mm256_mullo_epi16(_mm256_loadu_si256(row), vec[0]);
            for (int k = 1; k < 4; ++k)
                acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(_mm256_loadu_si256(row + k), vec[k]));
            a[i] = acc;
        }
        // The unpacks work within each 128-bit half: reduce both halves, then add them.
        __m256i b[4], c[2];
        for (int i = 0; i < 4; ++i)
            b[i] = _mm256_add_epi16(_mm256_unpacklo_epi16(a[2 * i], a[2 * i + 1]),
                                    _mm256_unpackhi_epi16(a[2 * i], a[2 * i + 1]));
        for (int i = 0; i < 2; ++i)
            c[i] = _mm256_add_epi16(_mm256_unpacklo_epi32(b[2 * i], b[2 * i + 1]),
                                    _mm256_unpackhi_epi32(b[2 * i], b[2 * i + 1]));
        const __m256i d = _mm256_add_epi16(_mm256_unpacklo_epi64(c[0], c[1]),
                                           _mm256_unpackhi_epi64(c[0], c[1]));
        // The low half holds each row's sum over columns 0 to 7 of every 16-column block, and the
        // high half covers columns 8 to 15. Adding the halves gives row r0 + i in lane i.
        const __m128i sum = _mm_add_epi16(_mm256_castsi256_si128(d),
                                          _mm256_extracti128_si256(d, 1));
        _mm_store_si128(reinterpret_cast<__m128i*>(p + r0), _mm_srli_epi16(sum, 10));
    }
    // Each in[j] is read before out[j] is written, so out may alias in.
    for (int j = 0; j < 32; ++j)
        out[j] = static_cast<uint8_t>((p[2 * j] << 4 | p[2 * j + 1]) ^ in[j]);
}

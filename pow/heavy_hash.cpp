/*
 * Computes HeavyHash by multiplying the 64 input nibbles by the matrix, shifting each row sum
 * right by 10, packing the results two per byte and XORing them with the input, then hashing with
 * cSHAKE256 "HeavyHash" and reversing the bytes. The product variant is chosen once, at static
 * initialisation.
 */
#include "pow/heavy_hash.h"

#include "pow/cshake256.h"

#include <emmintrin.h>

namespace {

// The 64 input nibbles, high nibble of each byte first, widened to 16 bits.
inline void input_nibbles(const uint8_t in[32], uint16_t v[k_matrix_dim])
{
    // Example: in[0] = 0xA7 gives v[0] = 10 and v[1] = 7.
    for (int i = 0; i < 32; ++i) {
        v[2 * i] = in[i] >> 4;
        v[2 * i + 1] = in[i] & 0x0F;
    }
}

// Packs the 64 row results (each 0..14 after the shift) two per byte, XOR the input.
inline void pack_rows(const uint16_t p[k_matrix_dim], const uint8_t in[32], uint8_t out[32])
{
    // Row 2j gives the high nibble: p = {3, 12} and in[0] = 0x01 give 0x3C ^ 0x01 = 0x3D. Each
    // in[j] is read before out[j] is written, so out may alias in.
    for (int j = 0; j < 32; ++j)
        out[j] = static_cast<uint8_t>((p[2 * j] << 4 | p[2 * j + 1]) ^ in[j]);
}

heavy_product_fn choose_variant()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? heavy_product_avx2 : heavy_product_sse2;
}

// Initialised once, at static initialisation. heavy_hash and heavy_product_variant read it without
// checking the processor again.
const heavy_product_fn chosen_variant = choose_variant();

}  // namespace

void heavy_product_reference(const uint8_t in[32], const uint16_t m[k_matrix_dim][k_matrix_dim],
                             uint8_t out[32])
{
    uint16_t v[k_matrix_dim], p[k_matrix_dim];
    input_nibbles(in, v);
    for (int r = 0; r < k_matrix_dim; ++r) {
        uint16_t sum = 0;  // at most 64 * 15 * 15 = 14400: 16 bits suffice
        for (int c = 0; c < k_matrix_dim; ++c)
            sum = static_cast<uint16_t>(sum + m[r][c] * v[c]);
        p[r] = sum >> 10;
    }
    pack_rows(p, in, out);
}

void heavy_product_sse2(const uint8_t in[32], const uint16_t m[k_matrix_dim][k_matrix_dim],
                        uint8_t out[32])
{
    alignas(16) uint16_t v[k_matrix_dim];
    alignas(16) uint16_t p[k_matrix_dim];
    input_nibbles(in, v);
    __m128i vec[8];
    for (int k = 0; k < 8; ++k) vec[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(v + 8 * k));

    for (int r0 = 0; r0 < k_matrix_dim; r0 += 8) {
        // Eight lanes of partial sums per row, eight rows at a time.
        __m128i a[8];
        for (int i = 0; i < 8; ++i) {
            const __m128i* row = reinterpret_cast<const __m128i*>(m[r0 + i]);
            // Lane j of acc collects columns j, j + 8, ..., j + 56. m may be unaligned, hence the
            // unaligned loads.
            __m128i acc = _mm_mullo_epi16(_mm_loadu_si128(row), vec[0]);
            for (int k = 1; k < 8; ++k)
                acc = _mm_add_epi16(acc, _mm_mullo_epi16(_mm_loadu_si128(row + k), vec[k]));
            a[i] = acc;
        }
        // Transposing adds: lane i of the result is the whole sum of row r0 + i.
        __m128i b[4], c[2];
        // b[i] pairs rows 2i and 2i + 1 in each 32-bit lane, and c[i] holds rows 4i to 4i + 3 in
        // each 64-bit half.
        for (int i = 0; i < 4; ++i)
            b[i] = _mm_add_epi16(_mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]),
                                 _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]));
        for (int i = 0; i < 2; ++i)
            c[i] = _mm_add_epi16(_mm_unpacklo_epi32(b[2 * i], b[2 * i + 1]),
                                 _mm_unpackhi_epi32(b[2 * i], b[2 * i + 1]));
        const __m128i d = _mm_add_epi16(_mm_unpacklo_epi64(c[0], c[1]),
                                        _mm_unpackhi_epi64(c[0], c[1]));
        // p + r0 stays 16-byte aligned because r0 steps by eight 16-bit values.
        _mm_store_si128(reinterpret_cast<__m128i*>(p + r0), _mm_srli_epi16(d, 10));
    }
    pack_rows(p, in, out);
}

heavy_product_fn heavy_product_variant()
{
    return chosen_variant;
}

void heavy_hash(const uint8_t in[32], const uint16_t m[k_matrix_dim][k_matrix_dim],
                uint8_t out[32])
{
    uint8_t mixed[32], digest[32];
    chosen_variant(in, m, mixed);
    // The digest has its own buffer, so reversing it into out is unaffected when out is in.
    cshake256(mixed, 32, "HeavyHash", digest, 256);
    for (int k = 0; k < 32; ++k) out[k] = digest[31 - k];
}

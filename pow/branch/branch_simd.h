#pragma once
// The few vector instructions the branch operations need, named once.
// Each struct is one register width; the byte primitives are written against
// these names so that one template serves SSE2 and AVX2.
//
// Internal linkage on purpose: the AVX2 unit compiles this header with other
// instruction sets, and the linker must never hand its copies to the baseline.
#include <emmintrin.h>
#ifdef __AVX2__
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>

namespace branch {
namespace {

// 16 bytes in an SSE2 register.
struct simd128 {
    using type = __m128i;
    static constexpr size_t width = 16;
    static type load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, type v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static type bytes(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static type words(uint16_t w) { return _mm_set1_epi16(static_cast<short>(w)); }
    static type zero() { return _mm_setzero_si128(); }
    static type and_(type a, type b) { return _mm_and_si128(a, b); }
    static type or_(type a, type b) { return _mm_or_si128(a, b); }
    static type xor_(type a, type b) { return _mm_xor_si128(a, b); }
    static type add8(type a, type b) { return _mm_add_epi8(a, b); }
    static type sub8(type a, type b) { return _mm_sub_epi8(a, b); }
    static type mul16(type a, type b) { return _mm_mullo_epi16(a, b); }
    template <int k> static type shl16(type a) { return _mm_slli_epi16(a, k); }
    template <int k> static type shr16(type a) { return _mm_srli_epi16(a, k); }
};

// 8 bytes in the low half of an SSE2 register: the last 8 bytes of a range.
struct simd64 : simd128 {
    static constexpr size_t width = 8;
    static type load(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, type v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
};

#ifdef __AVX2__
// 32 bytes in an AVX2 register: a whole range of the largest length.
struct simd256 {
    using type = __m256i;
    static constexpr size_t width = 32;
    static type load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, type v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static type bytes(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static type words(uint16_t w) { return _mm256_set1_epi16(static_cast<short>(w)); }
    static type zero() { return _mm256_setzero_si256(); }
    static type and_(type a, type b) { return _mm256_and_si256(a, b); }
    static type or_(type a, type b) { return _mm256_or_si256(a, b); }
    static type xor_(type a, type b) { return _mm256_xor_si256(a, b); }
    static type add8(type a, type b) { return _mm256_add_epi8(a, b); }
    static type sub8(type a, type b) { return _mm256_sub_epi8(a, b); }
    static type mul16(type a, type b) { return _mm256_mullo_epi16(a, b); }
    template <int k> static type shl16(type a) { return _mm256_slli_epi16(a, k); }
    template <int k> static type shr16(type a) { return _mm256_srli_epi16(a, k); }
};
#endif

template <class V>
using vec_t = typename V::type;

// Byte rotation built from 16-bit shifts: the masks drop the bits that
// crossed into the neighbouring byte.
template <class V, int k>
inline vec_t<V> vec_rotl(vec_t<V> x)
{
    static_assert(k > 0 && k < 8);
    return V::or_(V::and_(V::template shl16<k>(x), V::bytes(static_cast<uint8_t>(0xFF << k))),
                  V::and_(V::template shr16<8 - k>(x), V::bytes(static_cast<uint8_t>(0xFF >> (8 - k)))));
}

// Low byte of each square: even and odd bytes squared in 16-bit lanes.
template <class V>
inline vec_t<V> vec_square(vec_t<V> x)
{
    const vec_t<V> low = V::words(0x00FF);
    const vec_t<V> even = V::and_(x, low);
    const vec_t<V> odd = V::template shr16<8>(x);
    return V::or_(V::and_(V::mul16(even, even), low), V::template shl16<8>(V::mul16(odd, odd)));
}

// Bit order reversed by swapping nibbles, pairs and single bits.
template <class V>
inline vec_t<V> vec_reverse(vec_t<V> x)
{
    x = V::or_(V::and_(V::template shr16<4>(x), V::bytes(0x0F)), V::and_(V::template shl16<4>(x), V::bytes(0xF0)));
    x = V::or_(V::and_(V::template shr16<2>(x), V::bytes(0x33)), V::and_(V::template shl16<2>(x), V::bytes(0xCC)));
    x = V::or_(V::and_(V::template shr16<1>(x), V::bytes(0x55)), V::and_(V::add8(x, x), V::bytes(0xAA)));
    return x;
}

}  // namespace
}  // namespace branch

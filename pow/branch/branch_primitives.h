#pragma once
// The byte primitives of the branch operations and the chain that strings
// them together. Each primitive maps the byte x (with the operand byte y) to a
// byte; primitives whose work does not depend on the value of x also have a
// vector form over many bytes at once.
//
// Internal linkage on purpose (see branch_simd.h): the AVX2 unit builds its own
// copies with other instruction sets.
#include "pow/branch/branch_simd.h"

#include <cstdint>

namespace branch {
namespace {

constexpr uint8_t popcount8(unsigned x)
{
#ifdef __POPCNT__
    return static_cast<uint8_t>(__builtin_popcount(x));
#else
    // Software bit count: the baseline build may not assume POPCNT.
    x = x - ((x >> 1) & 0x55);
    x = (x & 0x33) + ((x >> 2) & 0x33);
    return static_cast<uint8_t>((x + (x >> 4)) & 0x0F);
#endif
}

constexpr uint8_t rotl8(unsigned x, unsigned k)
{
    // x is a byte held in an int: x >> 8 is 0, so k = 0 gives x.
    return static_cast<uint8_t>((x << k) | (x >> (8 - k)));
}

constexpr uint8_t reverse8(unsigned x)
{
    x = ((x >> 4) & 0x0F) | ((x << 4) & 0xF0);
    x = ((x >> 2) & 0x33) | ((x << 2) & 0xCC);
    x = ((x >> 1) & 0x55) | ((x << 1) & 0xAA);
    return static_cast<uint8_t>(x);
}

// The step depends on the value being rewritten: no vector form.
struct data_dependent_step {
    static constexpr bool data_dependent = true;
};
struct fixed_step {
    static constexpr bool data_dependent = false;
};

struct popxor : data_dependent_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return x ^ popcount8(x); }
};
struct rolx : data_dependent_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return rotl8(x, x & 7); }
};
struct shlx : data_dependent_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return static_cast<uint8_t>(x << (x & 3)); }
};
struct shrx : data_dependent_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return static_cast<uint8_t>(x >> (x & 3)); }
};

template <int k>
struct rol : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return rotl8(x, k); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return vec_rotl<V, k>(x); }
};
template <int k>
struct ror : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return rotl8(x, 8 - k); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return vec_rotl<V, 8 - k>(x); }
};
struct sq : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return static_cast<uint8_t>(x * x); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return vec_square<V>(x); }
};
struct rev : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return reverse8(x); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return vec_reverse<V>(x); }
};
struct xor_y : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t y) { return x ^ y; }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V> y) { return V::xor_(x, y); }
};
struct and_y : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t y) { return x & y; }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V> y) { return V::and_(x, y); }
};
// "not" is a C++ keyword.
struct not_ : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return static_cast<uint8_t>(~x); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return V::xor_(x, V::bytes(0xFF)); }
};
struct sub97 : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return static_cast<uint8_t>(x - (x ^ 97)); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return V::sub8(x, V::xor_(x, V::bytes(97))); }
};
struct dbl : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return static_cast<uint8_t>(x + x); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return V::add8(x, x); }
};
template <int k>
struct xrol : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return x ^ rotl8(x, k); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return V::xor_(x, vec_rotl<V, k>(x)); }
};
template <int k>
struct xror : fixed_step {
    static constexpr uint8_t apply(uint8_t x, uint8_t) { return x ^ rotl8(x, 8 - k); }
    template <class V> static vec_t<V> vec(vec_t<V> x, vec_t<V>) { return V::xor_(x, vec_rotl<V, 8 - k>(x)); }
};
struct const0 : fixed_step {
    static constexpr uint8_t apply(uint8_t, uint8_t) { return 0; }
    template <class V> static vec_t<V> vec(vec_t<V>, vec_t<V>) { return V::zero(); }
};

// A chain applies its primitives left to right; the byte is stored after the last.
template <class... P>
struct chain {
    static constexpr bool vectorizable = (!P::data_dependent && ...);

    static constexpr uint8_t apply(uint8_t x, uint8_t y)
    {
        ((x = P::apply(x, y)), ...);
        return x;
    }

    template <class V>
    static vec_t<V> vec(vec_t<V> x, vec_t<V> y)
    {
        ((x = P::template vec<V>(x, y)), ...);
        return x;
    }
};

}  // namespace
}  // namespace branch

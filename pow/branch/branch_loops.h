#pragma once
// The specialised loop of every branch operation, generated from the chain
// table. Included by one unit per instruction set; each instantiates its own
// table with the vector widths it may use (widest first).
#include "pow/branch/branch_chains.h"
#include "pow/branch/branch_primitives.h"
#include "pow/branch/pow_branch.h"
#include "pow/pow_context.h"

#include <openssl/rc4.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace branch {
namespace {

// Bytes i .. end - 1, one at a time, four per round after the odd ones.
template <class C>
inline void byte_loop(uint8_t* s, unsigned i, unsigned end, uint8_t y)
{
    for (unsigned r = (end - i) & 3; r != 0; --r, ++i)
        s[i] = C::apply(s[i], y);
    for (; i < end; i += 4) {
        s[i] = C::apply(s[i], y);
        s[i + 1] = C::apply(s[i + 1], y);
        s[i + 2] = C::apply(s[i + 2], y);
        s[i + 3] = C::apply(s[i + 3], y);
    }
}

// Whole registers of width V::width from i on; returns the first byte left.
template <class C, class V>
inline unsigned vector_loop(uint8_t* s, unsigned i, unsigned end, uint8_t y)
{
    if (end - i < V::width)
        return i;
    const vec_t<V> yv = V::bytes(y);
    do {
        V::store(s + i, C::template vec<V>(V::load(s + i), yv));
        i += static_cast<unsigned>(V::width);
    } while (end - i >= V::width);
    return i;
}

template <class C, class... Vs>
inline void range_loop(uint8_t* s, unsigned i, unsigned end, uint8_t y)
{
    if constexpr (C::vectorizable)
        ((i = vector_loop<C, Vs>(s, i, end, y)), ...);
    byte_loop<C>(s, i, end, y);
}

template <int op, class C, class... Vs>
void branch_op(pow_context& ctx)
{
    uint8_t* s = ctx.state;
    const unsigned begin = ctx.range_begin;
    const unsigned end = ctx.range_end;
    const uint8_t y = s[end];

    if constexpr (op == 253) {
        // Running-hash refresh: every byte rewritten is followed by a hash of
        // the prefix up to the operand byte, so this one stays byte by byte.
        for (unsigned i = begin; i < end; ++i) {
            s[i] = C::apply(s[i], y);
            ctx.mix_sum += ctx.mix_hash;
            ctx.mix_hash = XXH64(s, end, 0);
        }
    } else {
        if constexpr (op == 254)
            RC4_set_key(&ctx.rc4, 256, s);  // also for an empty range
        range_loop<C, Vs...>(s, begin, end, y);
        if constexpr (op == 0) {
            if ((end - begin) & 1) {
                const uint8_t a = s[begin];
                s[begin] = reverse8(s[end]);
                s[end] = reverse8(a);
            }
        }
    }
}

// 254 and 255 are one operation: both rows instantiate the 254 function.
#define KESTRUNE_BRANCH_ENTRY(number, ...) &branch_op<((number) == 255 ? 254 : (number)), chain<__VA_ARGS__>, Vs...>,

template <class... Vs>
struct branch_table {
    static constexpr branch_fn entries[256] = {KESTRUNE_BRANCH_CHAINS(KESTRUNE_BRANCH_ENTRY)};
};

#undef KESTRUNE_BRANCH_ENTRY

}  // namespace
}  // namespace branch

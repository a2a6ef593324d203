/*
 * Recomputes each branch operation from a table of 256 comma-separated chains of byte primitives,
 * so that the library's loops can be checked against it. branch_step takes the operand byte just
 * past the range and runs apply_chain on every byte of [range_begin, range_end). apply_chain
 * splits each chain into names once and hands each name to primitive, which matches the name and
 * applies the byte arithmetic. Three operations have extra effects in branch_step: 254 and 255
 * re-key RC4 from the whole state first, 253 folds a running hash after each byte, and 0 swaps two
 * bytes on odd lengths.
 */
#pragma once
// Plain reference for the branch operations: each chain as a list of
// primitive names, applied one byte at a time by a small interpreter.
// Written apart from the library's table so that a slip in one shows up.
#include "pow/pow_context.h"

#include <openssl/rc4.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace branch_reference {

// Indexed by branch_op; each name is applied left to right with the same operand. Worked example,
// entry 0 on x = 181, y = 60: popxor gives 176, ror3 gives 22, sq gives 484 % 256 = 228, and rolx
// rotates left by 228 & 7 = 4 to give 78. Entries 254 and 255 hold the same chain.
inline const char* const chains[256] = {
    "popxor,ror3,sq,rolx",
    "shlx,rol1,and_y,dbl",
    "popxor,rev,shlx,popxor",
    "rolx,rol3,xor_y,rol1",
    "not,shrx,rolx,sub97",
    "popxor,xor_y,shlx,shrx",
    "shlx,rol3,not,sub97",
    "dbl,rolx,popxor,not",
    "not,rol2,shlx",
    "xor_y,xrol4,shrx,xrol2",
    "not,sq,rol3,sq",
    "ror2,and_y,rolx",
    "xrol2,sq,xrol2,not",
    "rol1,xor_y,shrx,ror3",
    "shrx,shlx,sq",
    "xrol2,shlx,and_y,sub97",
    "xrol4,sq,rol1,not",
    "xor_y,sq,ror3,not",
    "xrol4,rol1",
    "sub97,ror3,shlx,dbl",
    "and_y,xor_y,rev,xrol2",
    "rol1,xor_y,dbl,and_y",
    "shlx,rev,sq,rol1",
    "rol4,popxor,and_y",
    "dbl,shrx,xrol4,rol1",
    "popxor,rol3,rolx,sub97",
    "sq,popxor,dbl,rev",
    "ror3,and_y,xrol4,rol1",
    "shlx,dbl,dbl,ror3",
    "sq,xor_y,shrx,dbl",
    "and_y,xrol4,rol1,shlx",
    "xrol2,shlx,sq",
    "rol3,rev,xrol4",
    "rolx,xrol4,rev,sq",
    "sub97,shlx,shlx,sub97",
    "dbl,not,rol1,xor_y",
    "popxor,rol2,xrol2",
    "rolx,shrx,shrx,sq",
    "shrx,rol3,popxor,rolx",
    "xrol2,xor_y,shrx,and_y",
    "rolx,xor_y,popxor,xor_y",
    "ror3,sub97,rol3,xrol4",
    "rol4,xrol2,rolx",
    "and_y,dbl,and_y,sub97",
    "popxor,popxor,rol3,rolx",
    "rol2,and_y,popxor",
    "popxor,dbl,ror3,xrol4",
    "ror3,and_y,ror3,shlx",
    "rolx,ror3",
    "popxor,dbl,rev,xrol4",
    "rev,rol3,dbl,rol1",
    "const0",
    "rolx,shrx,not,popxor",
    "const0",
    "rev,xor_y",
    "const0",
    "xrol2,sq,not,rol1",
    "rolx,rev",
    "rev,xrol2,and_y,dbl",
    "rol1,sq,rolx,not",
    "xor_y,not,sq,rol3",
    "ror3,shlx",
    "and_y,xrol2,dbl",
    "ror3,popxor,sub97,dbl",
    "xor_y,rev,xrol4,sq",
    "xrol2,sq",
    "xrol2,xrol4",
    "rol1,popxor,xrol2,ror3",
    "and_y,xrol4,xor_y",
    "dbl,sq,rev,shrx",
    "xor_y,sq,shrx,xrol4",
    "ror3,not,sq,shlx",
    "rev,popxor,xor_y,shlx",
    "rol3,rev,sub97",
    "sq,rol3,rev,and_y",
    "sq,popxor,and_y,xrol4",
    "rolx,xrol2,ror3,shrx",
    "rol3,dbl,shlx,popxor",
    "rolx,rev,sq,sub97",
    "xrol4,xrol2,dbl,sq",
    "rolx,shlx,dbl,and_y",
    "xrol4,shlx,rolx,popxor",
    "xor_y,shrx",
    "shlx,rol5",
    "sub97,rol1,shlx,dbl",
    "shrx,xor_y,rolx,shlx",
    "xrol4,rolx,xrol4,not",
    "dbl,ror1,xrol4,dbl",
    "xrol2,rol1,sq,not",
    "dbl,sq,xrol2",
    "rev,ror2,shrx",
    "popxor,and_y,xrol4,rev",
    "popxor,not,popxor,and_y",
    "xrol2,sq,and_y,dbl",
    "rol1,rolx,and_y,shlx",
    "rol3,not",
    "xrol4,popxor,rol1",
    "rol1,shlx,popxor,shrx",
    "xrol4,shlx,shrx,xrol4",
    "xrol4,sub97,rev,shrx",
    "rolx,shlx,rev,popxor",
    "shrx,popxor,shrx,not",
    "rol3,sub97,dbl,rol3",
    "rol1,rev,xor_y,rolx",
    "rev,popxor,ror3,dbl",
    "shlx,rol3,rolx,xrol2",
    "rev,xrol4,rol1,sq",
    "shrx,xror2",
    "and_y,xrol2",
    "sq,rolx,xor_y,xrol2",
    "dbl,xrol4,shrx",
    "sq,rev,sq,shrx",
    "not,sub97",
    "ror2,popxor,not",
    "rol1,rev,rolx,not",
    "rolx,ror3,and_y,rol3",
    "and_y,xor_y,popxor,shlx",
    "shlx,rol3,shlx,and_y",
    "shrx,dbl,shlx,ror3",
    "rev,xrol2,not,xor_y",
    "xrol2,sq,xor_y,rev",
    "shrx,dbl,popxor,sq",
    "xrol4,rolx,rol1,xrol2",
    "and_y,not,ror2",
    "xrol4,xor_y,not",
    "rev,xrol2,dbl,shrx",
    "rol1,rev",
    "shlx,sq,and_y,xor_y",
    "rolx,xrol4,rol1",
    "not,popxor,popxor,shrx",
    "shrx,rolx,rol1,xrol4",
    "sub97,rol1,popxor,sq",
    "and_y,rev,ror1,xrol6",
    "xor_y,ror3,xrol2,shlx",
    "xrol4,rol1,and_y",
    "shrx,xrol2,dbl,rev",
    "shrx,sub97,xor_y,ror3",
    "ror3,shrx,rev,rolx",
    "dbl,sub97",
    "xrol2,rol3",
    "rol3,xrol6,xor_y,ror3",
    "rol1,sub97,popxor,dbl",
    "and_y,ror3,rev,xrol2",
    "and_y,rol3,shrx,shlx",
    "rolx,shlx,not,rolx",
    "rev,xrol4,xrol2,xrol4",
    "and_y,shlx,and_y,popxor",
    "not,shlx,xrol4,sq",
    "and_y,ror3,shlx,sub97",
    "xor_y,rev,sub97,dbl",
    "shlx,shlx,and_y",
    "dbl,shlx,sq",
    "shrx,not,shlx,xrol2",
    "rol4",
    "ror3,not,xor_y,popxor",
    "sub97,xor_y,popxor,xor_y",
    "shrx,shrx,rol4",
    "shrx,shlx,rolx,rol1",
    "popxor,rol3,dbl,rol1",
    "sub97,xor_y,rolx,xor_y",
    "shrx,rev,rol4",
    "ror3,rolx",
    "sq,rev,xrol2,sub97",
    "shlx,sub97,xrol4,rol1",
    "sq,popxor,sub97,not",
    "xrol4,xor_y,shlx,dbl",
    "rol3,dbl,xrol2,not",
    "sq,shrx",
    "rolx,and_y,rolx,rol1",
    "rol1,shlx,xrol4,and_y",
    "sub97,rev,sub97,sq",
    "rol3,sub97,popxor,rev",
    "xrol4,sub97,shlx,rol1",
    "not,shlx,sq,dbl",
    "not,rolx,popxor,popxor",
    "rol3,sub97,sq,ror3",
    "xor_y,sq,xor_y,ror3",
    "popxor,xrol4,and_y",
    "and_y,dbl,not,rol1",
    "xrol2,dbl,shrx,rev",
    "shrx,xrol4,xor_y,sub97",
    "not,shlx,xrol2,ror3",
    "xor_y,rol2,xrol4",
    "dbl,sub97,sub97,sq",
    "shlx,sq,ror3,xor_y",
    "xrol4,rol1,shrx",
    "xrol2,xrol4,sub97,shrx",
    "xor_y,not,dbl,rol3",
    "const0",
    "rol1,xrol4,xor_y,sub97",
    "ror3,shrx,and_y,xrol2",
    "dbl,rol3,rolx,shrx",
    "dbl,shlx,dbl,sq",
    "and_y,shlx,rolx,rol1",
    "and_y,rolx,shlx,and_y",
    "popxor,xrol2,xor_y,xrol4",
    "rol3,rev,shlx,rol1",
    "xrol4,rolx,sq,sq",
    "shrx,shrx,rev,rol1",
    "not,dbl,sq,xor_y",
    "shrx,popxor",
    "ror3,xrol6,xrol4,not",
    "xor_y,not,rolx,ror3",
    "xor_y,and_y,rol1,rolx",
    "ror3,xrol2,rolx,xor_y",
    "popxor,xrol4,shlx,dbl",
    "xrol4,popxor",
    "popxor,popxor",
    "dbl,dbl,rol3",
    "ror3,rev,popxor,sub97",
    "xrol2,rolx,ror3,not",
    "xrol4,dbl,sub97,rol7",
    "rolx,xrol2",
    "dbl,shlx,rol3,sub97",
    "xor_y,sub97,shrx,not",
    "xor_y,and_y,shlx,sq",
    "rolx,not,sub97,and_y",
    "ror3,dbl,ror3,xrol4",
    "rev,not,sq,sub97",
    "xrol4,rol3,and_y,rev",
    "rol1,shlx,rev,shlx",
    "ror3,xor_y,not,rev",
    "shrx,shlx,xor_y,sq",
    "rol3,xor_y,rolx,sub97",
    "xrol2,rol4,shlx",
    "not,shrx,rev,rol3",
    "rev,sub97,sq,xor_y",
    "not,shlx,sub97,and_y",
    "dbl,shrx,dbl,popxor",
    "rol3,rolx,xrol2,popxor",
    "sq,and_y,rolx,rolx",
    "rol3,shrx,xor_y,rev",
    "sq,sq,xrol4,rol1",
    "rol1,popxor,rol3,popxor",
    "and_y,sq,shrx,xor_y",
    "xrol2,sq,rol3,not",
    "xor_y,dbl,and_y,sub97",
    "ror3,shlx,xrol2,rol3",
    "rol5,sub97",
    "ror2,sq,and_y",
    "not,dbl,and_y,shlx",
    "xrol4,popxor,xor_y,rol1",
    "dbl,dbl,sub97,xor_y",
    "ror3,xrol2,popxor,rol1",
    "xrol2,rev,ror3",
    "sub97,ror3,xrol2",
    "dbl,rol1,shrx,dbl",
    "rol2,xrol2,not",
    "not,sub97,popxor,ror3",
    "const0",
    "and_y,rolx,popxor,xrol4",
    "dbl,popxor,rev,xrol2",
    "rev,xrol4,xrol2,shlx",
    "rol3,xrol2,xor_y,rol3",
    "popxor,xror2",
    "popxor,xror2",
};

// Rotates one bit at a time, k % 8 times, so a k of 0 or 8 returns x unchanged; right rotations
// below are written as a left rotation by 8 - k.
inline uint8_t rotate_left(uint8_t x, unsigned k)
{
    uint8_t r = x;
    for (unsigned i = 0; i < k % 8; ++i)
        r = static_cast<uint8_t>((r << 1) | (r >> 7));
    return r;
}

// Counts set bits, from 0 to 8; 181 (10110101) gives 5.
inline uint8_t bit_count(uint8_t x)
{
    uint8_t n = 0;
    for (unsigned i = 0; i < 8; ++i)
        n += (x >> i) & 1;
    return n;
}

// Moves bit i to bit 7 - i: 181 (10110101) becomes 10101101, which is 173.
inline uint8_t bit_reverse(uint8_t x)
{
    uint8_t r = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (x & (1u << i))
            r |= static_cast<uint8_t>(1u << (7 - i));
    return r;
}

// One primitive by name, e.g. "rol3", "xor_y", "xrol2".
inline uint8_t primitive(const std::string& name, uint8_t x, uint8_t y)
{
    // Reads the decimal count after a prefix of the given length; std::stoi throws
    // std::invalid_argument when no digit follows.
    auto arg = [&](size_t prefix) { return static_cast<unsigned>(std::stoi(name.substr(prefix))); };
    if (name == "popxor") return x ^ bit_count(x);
    // Must be tested before the generic rol prefix below: "rolx" also starts with "rol", and
    // arg(3) would then throw on the "x". The rotation amount is x's own low three bits.
    if (name == "rolx") return rotate_left(x, x & 7);
    // The shift count is x & 3, so 0 to 3, and bits pushed past bit 7 are dropped by the cast: 181
    // & 3 = 1, so 362 is cut to 106.
    if (name == "shlx") return static_cast<uint8_t>(x << (x & 3));
    if (name == "shrx") return static_cast<uint8_t>(x >> (x & 3));
    // The product is formed in unsigned, at most 65025, then reduced to its low byte: 181 * 181 =
    // 32761 gives 249.
    if (name == "sq") return static_cast<uint8_t>(unsigned{x} * x % 256);
    if (name == "rev") return bit_reverse(x);
    if (name == "xor_y") return x ^ y;
    if (name == "and_y") return x & y;
    if (name == "not") return static_cast<uint8_t>(255 - x);
    // x minus (x ^ 0x61), kept in 0..255 by adding 256 before the modulus. For 181: 181 ^ 0x61 =
    // 212, and 181 - 212 + 256 = 225.
    if (name == "sub97") return static_cast<uint8_t>((x - (x ^ 0x61) + 256) % 256);
    if (name == "dbl") return static_cast<uint8_t>((x + x) % 256);
    if (name == "const0") return 0;
    // xrolk is x XOR x rotated left by k: for 181, rol2 is 214, and 181 ^ 214 = 99.
    if (name.rfind("xrol", 0) == 0) return x ^ rotate_left(x, arg(4));
    if (name.rfind("xror", 0) == 0) return x ^ rotate_left(x, 8 - arg(4));
    if (name.rfind("rol", 0) == 0) return rotate_left(x, arg(3));
    if (name.rfind("ror", 0) == 0) return rotate_left(x, 8 - arg(3));
    // A name that matches none of the branches above throws, so a misspelt table entry fails the
    // first time its chain runs.
    throw std::invalid_argument("unknown primitive " + name);
}

// Splits one table entry on commas, keeping their order; an empty entry yields no steps and so
// leaves x unchanged in apply_chain.
inline std::vector<std::string> chain_steps(unsigned op)
{
    std::vector<std::string> steps;
    std::istringstream in(chains[op]);
    for (std::string step; std::getline(in, step, ',');)
        steps.push_back(step);
    return steps;
}

inline uint8_t apply_chain(unsigned op, uint8_t x, uint8_t y)
{
    // Every chain is split only once, on the first call, and later calls reuse the stored lists.
    static const std::vector<std::vector<std::string>> parsed = [] {
        std::vector<std::vector<std::string>> all;
        for (unsigned i = 0; i < 256; ++i)
            all.push_back(chain_steps(i));
        return all;
    }();
    // at() throws std::out_of_range for an op of 256 or more. y stays the same for every step,
    // while x carries each step's result into the next.
    for (const auto& step : parsed.at(op))
        x = primitive(step, x, y);
    return x;
}

// The whole step on a context, byte by byte.
inline void branch_step(pow_context& ctx)
{
    const unsigned op = ctx.branch_op;
    const unsigned begin = ctx.range_begin;
    const unsigned end = ctx.range_end;
    uint8_t* s = ctx.state;
    // The operand is the byte at range_end, just past the range, and is read once. The loop writes
    // only inside [begin, end), so every byte sees the same y. The caller must keep range_end
    // inside the state.
    const uint8_t y = s[end];
    // Re-keys RC4 from all 256 state bytes before any byte is rewritten, and does so even when the
    // range is empty.
    if (op == 254 || op == 255)
        RC4_set_key(&ctx.rc4, 256, s);
    for (unsigned i = begin; i < end; ++i) {
        s[i] = apply_chain(op, s[i], y);
        if (op == 253) {
            // After each rewritten byte, mix_sum adds the hash held so far, and mix_hash becomes
            // XXH64 (seed 0) of state[0..end), which already includes the byte just written. So n
            // bytes give n additions, the first using the incoming mix_hash.
            ctx.mix_sum += ctx.mix_hash;
            ctx.mix_hash = XXH64(s, end, 0);
        }
    }
    // Only operation 0 with an odd range length swaps, and end - begin assumes end is not below
    // begin. With begin 90 and end 91, state[90] ends as rev of the old operand and state[91] as
    // rev of the chain result.
    if (op == 0 && (end - begin) % 2 == 1) {
        // Saves the first byte's chain result before s[begin] is overwritten.
        const uint8_t a = s[begin];
        s[begin] = bit_reverse(s[end]);
        s[end] = bit_reverse(a);
    }
}

}  // namespace branch_reference

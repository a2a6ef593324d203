#pragma once
// xoshiro256++ (Blackman and Vigna), the generator behind the HeavyHash matrix.
#include <cstdint>

struct xoshiro256pp {
    uint64_t s[4];

    // State words s0..s3 are seed bytes 0..7, 8..15, 16..23, 24..31, little-endian.
    explicit xoshiro256pp(const uint8_t seed[32])
    {
        for (int w = 0; w < 4; ++w) {
            uint64_t v = 0;
            for (int b = 7; b >= 0; --b) v = v << 8 | seed[8 * w + b];
            s[w] = v;
        }
    }

    static constexpr uint64_t rotl(uint64_t x, int k) { return x << k | x >> (64 - k); }

    uint64_t operator()()
    {
        const uint64_t result = rotl(s[0] + s[3], 23) + s[0];
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};

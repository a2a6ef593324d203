#pragma once
// FNV-1a, 64-bit: the running hash of the state prefixes.
#include <cstddef>
#include <cstdint>

constexpr uint64_t k_fnv1a64_offset_basis = 0xcbf29ce484222325ULL;
constexpr uint64_t k_fnv1a64_prime = 0x100000001b3ULL;

inline uint64_t fnv1a64(const uint8_t* data, size_t size)
{
    uint64_t h = k_fnv1a64_offset_basis;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= k_fnv1a64_prime;
    }
    return h;
}

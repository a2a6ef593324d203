#pragma once
// Little-endian loads and stores for the hash inputs and the wire formats,
// byte by byte so that neither alignment nor the host's order matters.
#include <cstdint>

inline uint32_t load_le32(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

inline uint64_t load_le64(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{b[i]} << (8 * i);
    return v;
}

inline void store_le32(void* p, uint32_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void store_le64(void* p, uint64_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

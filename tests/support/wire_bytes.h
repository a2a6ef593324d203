#pragma once
// Little-endian reads for checking bytes the miner wrote. Kept apart from the
// miner's own helpers on purpose: a wrong byte order there must not be
// mirrored here, or the tests and the test peers would agree with it.
#include <cstdint>
#include <string>

inline uint64_t wire_le64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

inline uint64_t wire_le64(const std::string& s, size_t off)
{
    return wire_le64(reinterpret_cast<const uint8_t*>(s.data()) + off);
}

inline uint32_t wire_le32(const std::string& s, size_t off)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(s[off + i])} << (8 * i);
    return v;
}

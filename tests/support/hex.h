/*
 * Converts hex text to bytes and back: hex_to_bytes takes upper- or lower-case digit pairs, high
 * nibble first, and throws std::invalid_argument on odd length or on any other character.
 * bytes_to_hex writes two lowercase digits per byte, and its template overload reads a container's
 * elements as raw bytes.
 */
#pragma once
// Hex helpers shared by the tests.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

inline std::vector<uint8_t> hex_to_bytes(std::string_view hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("bad hex digit");
    };
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return out;
}

inline std::string bytes_to_hex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

template <typename Container>
inline std::string bytes_to_hex(const Container& c)
{
    return bytes_to_hex(reinterpret_cast<const uint8_t*>(c.data()), c.size());
}

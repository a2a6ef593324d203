#pragma once
// Texts for the suffix-array stage and its reference: libdivsufsort's suffix
// array and the SHA-256 of it, entries as 4 little-endian bytes.
#include "pow/pow_context.h"

#include <divsufsort.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// data holds exactly len + 512 bytes (the padding the pipeline writes), so a
// sanitized build catches any read beyond it.
struct suffix_text_case {
    std::string name;
    std::vector<uint8_t> data;
    std::array<uint8_t, k_data_blocks> flags{};
    uint32_t len = 0;
};

inline void write_padding(std::vector<uint8_t>& data, uint32_t len)
{
    data.resize(len + k_data_padding);
    std::fill(data.begin() + len, data.end(), 0);
    data[len + 503] = 0xFF;
}

// Blocks like the hash pipeline makes them: a fresh random block where the RC4
// flag is set (and at block 0), else the previous block with up to 32 bytes of
// one range and byte 255 changed.
inline suffix_text_case pipeline_like_text(std::string name, std::mt19937_64& rng, uint32_t len,
                                           const std::function<bool(uint32_t)>& flag_at,
                                           uint32_t low_byte = 0, uint32_t high_byte = 255)
{
    suffix_text_case c;
    c.name = std::move(name);
    c.len = len;
    c.data.assign(static_cast<size_t>(len) + k_data_padding, 0);
    std::uniform_int_distribution<uint32_t> byte(low_byte, high_byte);
    std::array<uint8_t, k_state_size> block{};
    const uint32_t blocks = (len + k_state_size - 1) / k_state_size;
    for (uint32_t b = 0; b < blocks && b < k_data_blocks; ++b) {
        c.flags[b] = flag_at(b) ? 1 : 0;
        const bool fresh = b == 0 || c.flags[b] != 0;
        if (fresh) {
            for (auto& x : block) x = static_cast<uint8_t>(byte(rng));
        } else {
            const uint32_t begin = rng() % 256;
            const uint32_t end = std::min<uint32_t>(255, begin + rng() % 33);
            for (uint32_t i = begin; i < end; ++i) block[i] = static_cast<uint8_t>(byte(rng));
            block[255] = static_cast<uint8_t>(byte(rng));
        }
        for (uint32_t i = 0; i < k_state_size && b * k_state_size + i < len; ++i)
            c.data[b * k_state_size + i] = block[i];
    }
    write_padding(c.data, len);
    return c;
}

inline std::vector<uint32_t> reference_suffix_array(const uint8_t* data, uint32_t len)
{
    std::vector<saidx_t> sa(len);
    if (len > 0 && divsufsort(data, sa.data(), static_cast<saidx_t>(len)) != 0)
        throw std::runtime_error("divsufsort failed");
    return std::vector<uint32_t>(sa.begin(), sa.end());
}

inline std::array<uint8_t, 32> sha256_of_entries(const std::vector<uint32_t>& entries)
{
    std::array<uint8_t, 32> out{};
    SHA256_CTX sha;
    SHA256_Init(&sha);
    for (uint32_t e : entries) {
        const uint8_t le[4] = {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8),
                               static_cast<uint8_t>(e >> 16), static_cast<uint8_t>(e >> 24)};
        SHA256_Update(&sha, le, 4);
    }
    SHA256_Final(out.data(), &sha);
    return out;
}

inline std::array<uint8_t, 32> reference_digest(const uint8_t* data, uint32_t len)
{
    return sha256_of_entries(reference_suffix_array(data, len));
}

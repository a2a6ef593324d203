#pragma once
// Per-worker scratch record of one AstroBWT v3 hash. One per worker thread,
// reused for every hash; nothing in it is shared between threads.
#include <openssl/rc4.h>

#include <cstddef>
#include <cstdint>

constexpr size_t k_state_size = 256;           // the iteration's working state
constexpr size_t k_max_iterations = 277;        // the loop stops after iteration 277 at the latest
constexpr size_t k_data_blocks = 280;           // 277 blocks written, room for the padding
constexpr size_t k_data_size = k_data_blocks * k_state_size;  // 71,680 bytes
constexpr size_t k_min_data_len = (261 - 4) * 256;            // 65,792
constexpr size_t k_max_data_len = (277 - 4) * 256 + 1023;     // 70,911
constexpr size_t k_data_padding = 512;          // zero bytes after data_len, 0xFF at +503

static_assert(k_data_size == 71680);
static_assert(k_min_data_len == 65792);
static_assert(k_max_data_len == 70911);
static_assert(k_max_data_len + k_data_padding <= k_data_size);

struct pow_context {
    alignas(64) uint8_t data[k_data_size];
    alignas(64) uint8_t state[k_state_size];
    alignas(64) uint8_t hash_buffer[k_state_size];
    uint8_t rc4_flags[k_data_blocks];
    uint8_t key[32];
    uint64_t mix_hash;
    uint64_t mix_sum;
    uint64_t iteration;
    uint8_t* data_pointer;
    RC4_KEY rc4;
    uint8_t branch_op;
    uint8_t range_begin;
    uint8_t range_end;
};

#pragma once
// AstroBWT v3: the proof of work of one input (a 48-byte miniblock blob, or the
// 32-byte HeavyHash pre-hash).
#include "pow/pow_context.h"

#include <cstddef>
#include <cstdint>

// Prepares a freshly allocated context (sets data_pointer). Call once per context.
void pow_context_init(pow_context& ctx);

// Writes the 32-byte hash of input[0 .. length) into out, byte 0 first.
void pow_hash(pow_context& ctx, const uint8_t* input, size_t length, uint8_t out[32]);

// Everything before the suffix array: fills data (one block per iteration),
// rc4_flags and the padding after data_len, and returns data_len.
uint32_t pow_fill_data(pow_context& ctx, const uint8_t* input, size_t length);

// The loop ends after the first iteration from 261 on that leaves
// state[255] >= 0xF0, and after iteration 277 at the latest.
constexpr bool pow_loop_done(uint64_t iteration, uint8_t last_state_byte)
{
    return iteration > 276 || (last_state_byte >= 0xF0 && iteration > 260);
}

// Bytes covered by the suffix array: the blocks of all but the last four
// iterations plus 0..1023 bytes taken from state[253] (two low bits) and state[254].
constexpr uint32_t pow_data_len(uint64_t iteration, uint8_t state253, uint8_t state254)
{
    return static_cast<uint32_t>((iteration - 4) * 256 + (((unsigned{state253} << 8) | state254) & 0x3FF));
}

static_assert(pow_data_len(261, 0, 0) == k_min_data_len);
static_assert(pow_data_len(277, 0xFF, 0xFF) == k_max_data_len);

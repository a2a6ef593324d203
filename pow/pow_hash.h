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

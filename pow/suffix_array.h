#pragma once
// The last stage of AstroBWT v3: SHA-256 over the suffix array of
// data[0 .. data_len), each entry a little-endian 32-bit integer.
#include "pow/pow_context.h"

#include <cstddef>
#include <cstdint>

// Stack the stage needs on the calling thread: its buffers are stack arrays
// sized for the longest data (about 1.41 MiB), plus the sorts' own frames.
constexpr size_t k_suffix_array_stack = 1536 * 1024;

void suffix_array_digest(pow_context& ctx, uint32_t data_len, uint8_t out[32]);

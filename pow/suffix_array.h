#pragma once
// The last stage of AstroBWT v3: SHA-256 over the suffix array of
// data[0 .. data_len), each entry a little-endian 32-bit integer.
#include "pow/pow_context.h"

#include <cstdint>

void suffix_array_digest(pow_context& ctx, uint32_t data_len, uint8_t out[32]);

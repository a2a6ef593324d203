#pragma once
// cSHAKE256 with an empty function name and a customisation string; used by
// HeavyHash before and after the AstroBWT v3 pipeline.
#include <cstddef>
#include <cstdint>

// Writes output_bits / 8 bytes of cSHAKE256(input, N = "", S = customization).
// An empty customisation gives plain SHAKE256, as cSHAKE defines it.
// Throws std::runtime_error when the Keccak digest is not available.
void cshake256(const uint8_t* input, size_t length, const char* customization,
               uint8_t* out, size_t output_bits);

#pragma once
// Targets of HeavyHash jobs: (2^248 - 1) / difficulty, and the share test.
#include "pow/bignum.h"

#include <cstdint>
#include <string>

// 2^248 - 1, built before main and only read afterwards (by every worker at once);
// not for use by other static initialisers.
extern const bignum& max_target;

// max_target divided by the difficulty truncated to a 32-bit integer. A NaN or a
// difficulty outside the 32-bit range counts as -2^31; a difficulty strictly
// between -1 and 1 counts as 1. A negative difficulty gives a negative target.
bignum target_from_difficulty(double difficulty);

// True when the 32 hash bytes, read as an unsigned big-endian number, are at
// most the target. A negative target passes nothing.
bool heavy_hash_meets_target(const uint8_t hash[32], const bignum& target);

// 64 lower-case hex digits, byte 0 first.
std::string hash_to_hex(const uint8_t hash[32]);

// The per-worker target cache: recomputes target and target_difficulty when
// difficulty differs from target_difficulty (a NaN always differs). Returns
// whether it recomputed.
bool refresh_heavy_target(bignum& target, double& target_difficulty, double difficulty);

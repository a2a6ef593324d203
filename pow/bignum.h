#pragma once
// Signed integers of any size, as far as the HeavyHash targets need them:
// parsing from text, the quotient of magnitudes and the magnitude order.
#include <cstdint>
#include <vector>

struct bignum {
    std::vector<uint64_t> limbs;  // magnitude, least significant word first, no zero word on top
    bool negative = false;
};

// Reads an optional '-' and then digits (0-9, then A-Z or a-z for 10..35) up to
// the first character that is no digit below radix. Stores that position in
// *end when end is given. No digits give zero (the sign of a lone '-' is kept).
bignum parse_bignum(const char* text, uint64_t radix, const char** end = nullptr);

// floor(|a| / |b|) as a non-negative bignum, by binary shift and subtract.
// Throws std::domain_error when b is zero.
bignum bignum_divide(const bignum& a, const bignum& b);

// -1, 0 or 1 as |a| is below, equal to or above |b|.
int compare_magnitude(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

#include "pow/heavy_target.h"

#include <cstdlib>
#include <limits>

// Never destroyed: detached workers may still read it while the process exits.
const bignum& max_target = *new bignum(
    parse_bignum("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 16));

namespace {

// Truncation toward zero to int32; what the processor gives for an invalid
// operand (-2^31) stands for NaN and out-of-range values, without the
// undefined behaviour of a plain cast.
int32_t truncate_difficulty(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

}  // namespace

bignum target_from_difficulty(double difficulty)
{
    int32_t e = truncate_difficulty(difficulty);
    // A difficulty that truncates to 0 would divide by zero: use difficulty 1.
    if (e == 0) e = 1;
    bignum divisor;
    divisor.limbs.push_back(static_cast<uint64_t>(std::abs(static_cast<int64_t>(e))));
    divisor.negative = e < 0;
    bignum target = bignum_divide(max_target, divisor);
    target.negative = max_target.negative != divisor.negative;
    return target;
}

bool heavy_hash_meets_target(const uint8_t hash[32], const bignum& target)
{
    if (target.negative) return false;
    // The hash as a big-endian number, the same value its hex text parses to.
    uint64_t h[4];
    for (int w = 0; w < 4; ++w) {
        uint64_t v = 0;
        for (int b = 0; b < 8; ++b) v = v << 8 | hash[8 * (3 - w) + b];
        h[w] = v;
    }
    size_t words = 4;
    while (words > 0 && h[words - 1] == 0) --words;
    if (words != target.limbs.size()) return words < target.limbs.size();
    for (size_t i = words; i-- > 0;)
        if (h[i] != target.limbs[i]) return h[i] < target.limbs[i];
    return true;
}

std::string hash_to_hex(const uint8_t hash[32])
{
    static const char digits[] = "0123456789abcdef";
    std::string out(64, '0');
    for (int i = 0; i < 32; ++i) {
        out[2 * i] = digits[hash[i] >> 4];
        out[2 * i + 1] = digits[hash[i] & 15];
    }
    return out;
}

bool refresh_heavy_target(bignum& target, double& target_difficulty, double difficulty)
{
    if (difficulty == target_difficulty) return false;
    target = target_from_difficulty(difficulty);
    target_difficulty = difficulty;
    return true;
}

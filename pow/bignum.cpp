/*
 * Implements the bignum helpers on magnitudes held as 64-bit words, least significant first, with
 * no zero word on top; every routine that can leave zero words trims them, and comparison and bit
 * length rely on that. Parsing multiplies the accumulated words by the radix and adds each digit.
 * Division is binary long division: it aligns the divisor's top bit with the dividend's and
 * subtracts while shifting right.
 */
#include "pow/bignum.h"

#include <stdexcept>

namespace {

using limbs_t = std::vector<uint64_t>;

void trim(limbs_t& x)
{
    while (!x.empty() && x.back() == 0) x.pop_back();
}

int digit_value(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
    return -1;
}

size_t bit_length(const limbs_t& x)
{
    if (x.empty()) return 0;
    // Trimming keeps the top word non-zero, which __builtin_clzll needs; {5} gives 3 bits.
    return 64 * (x.size() - 1) + (64 - static_cast<size_t>(__builtin_clzll(x.back())));
}

limbs_t shift_left(const limbs_t& x, size_t bits)
{
    const size_t words = bits / 64, rest = bits % 64;
    limbs_t out(x.size() + words + 1, 0);
    for (size_t i = 0; i < x.size(); ++i) {
        out[i + words] |= x[i] << rest;
        if (rest != 0) out[i + words + 1] |= x[i] >> (64 - rest);
    }
    trim(out);
    return out;
}

void shift_right_one(limbs_t& x)
{
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] >>= 1;
        if (i + 1 < x.size()) x[i] |= x[i + 1] << 63;
    }
    trim(x);
}

// x -= y, with |y| <= |x|.
void subtract(limbs_t& x, const limbs_t& y)
{
    uint64_t borrow = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const uint64_t yi = i < y.size() ? y[i] : 0;
        const uint64_t d = x[i] - yi - borrow;
        borrow = (x[i] < yi || (x[i] == yi && borrow)) ? 1 : 0;
        x[i] = d;
    }
    trim(x);
}

}  // namespace

int compare_magnitude(const limbs_t& a, const limbs_t& b)
{
    // Trimmed operands let the word count decide first: more words means a larger magnitude.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

bignum parse_bignum(const char* text, uint64_t radix, const char** end)
{
    bignum out;
    const char* p = text;
    if (*p == '-') {
        out.negative = true;
        ++p;
    }
    for (; *p != '\0'; ++p) {
        const int value = digit_value(*p);
        if (value < 0 || static_cast<uint64_t>(value) >= radix) break;
        uint64_t carry = static_cast<uint64_t>(value);
        for (auto& limb : out.limbs) {
            // One digit step, with 128-bit products carrying into the next word; "1F" in radix 16
            // gives 1, then 1 * 16 + 15 = 31.
            const unsigned __int128 wide = static_cast<unsigned __int128>(limb) * radix + carry;
            limb = static_cast<uint64_t>(wide);
            carry = static_cast<uint64_t>(wide >> 64);
        }
        if (carry != 0) out.limbs.push_back(carry);
        trim(out.limbs);
    }
    if (end != nullptr) *end = p;
    return out;
}

bignum bignum_divide(const bignum& a, const bignum& b)
{
    if (b.limbs.empty()) throw std::domain_error("bignum division by zero");
    bignum quotient;
    const size_t a_bits = bit_length(a.limbs), b_bits = bit_length(b.limbs);
    if (a_bits < b_bits) return quotient;

    const size_t n = a_bits - b_bits;
    limbs_t remainder = a.limbs;
    limbs_t shifted = shift_left(b.limbs, n);
    quotient.limbs.assign(n / 64 + 1, 0);
    // For 13 / 3: n = 2 and shifted is 12; 13 >= 12 leaves 1 and sets bit 2, then 6 and 3 both
    // exceed 1, giving 4.
    for (size_t i = n + 1; i-- > 0;) {
        if (compare_magnitude(remainder, shifted) >= 0) {
            subtract(remainder, shifted);
            quotient.limbs[i / 64] |= uint64_t{1} << (i % 64);
        }
        shift_right_one(shifted);
    }
    trim(quotient.limbs);
    return quotient;
}

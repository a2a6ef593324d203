// The iteration step on crafted states (range rules, hash thresholds, the
// last-byte fold, the stored block) and the loop around it (stop rule,
// data_len, padding) on real inputs.
#include "pow/pow_hash.h"
#include "pow/pow_iteration.h"

#include <gtest/gtest.h>
#include <openssl/rc4.h>
#include <sodium.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

// The tests below depend on this operation clearing its range, which makes the operand A depend
// only on state[end].
constexpr uint8_t k_op_zero_range = 51;  // stores 0 in every byte of the range

// 64-bit FNV-1a with the standard offset basis and prime; with n equal to 0 it returns the offset
// basis and never reads p.
uint64_t fnv1a(const uint8_t* p, size_t n)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001b3ULL;
    return h;
}

// SipHash-2-4 from libsodium. The key is k0 then k1, each written little-endian, and the 8-byte
// output is read back as a little-endian 64-bit value.
uint64_t siphash(const uint8_t* p, size_t n, uint64_t k0, uint64_t k1)
{
    uint8_t key[16], out[8];
    for (int i = 0; i < 8; ++i) {
        key[i] = static_cast<uint8_t>(k0 >> (8 * i));
        key[8 + i] = static_cast<uint8_t>(k1 >> (8 * i));
    }
    crypto_shorthash_siphash24(out, p, n, key);
    uint64_t h = 0;
    for (int i = 7; i >= 0; --i)
        h = h << 8 | out[i];
    return h;
}

struct crafted {
    // The context lives on the heap; t is the iteration number the crafted state is set up for.
    std::unique_ptr<pow_context> ctx = std::make_unique<pow_context>();
    uint64_t t;
};

// A context whose next iteration t draws operation op and the range bytes
// begin_bits, end_bits (before the swap and the cut).
crafted craft(uint64_t t, uint8_t op, uint8_t begin_bits, uint8_t end_bits, uint32_t seed)
{
    crafted c;
    c.t = t;
    pow_context& ctx = *c.ctx;
    // Zeroing the whole context first makes every field not set below (data, rc4_flags and the
    // rest) start at zero in every row.
    std::memset(&ctx, 0, sizeof ctx);
    pow_context_init(ctx);
    // State bytes and the RC4 key come from mt19937 seeded with seed, so each row can be
    // reproduced.
    std::mt19937 rng(seed);
    for (auto& b : ctx.state)
        b = static_cast<uint8_t>(rng());
    uint8_t key[32];
    for (auto& b : key)
        b = static_cast<uint8_t>(rng());
    RC4_set_key(&ctx.rc4, sizeof key, key);
    // Set one below t so that the next pow_iteration runs as iteration t; the tests check that
    // iteration equals t afterwards.
    ctx.iteration = t - 1;
    ctx.mix_hash = 0x0123456789abcdefULL ^ seed;
    // s holds op in byte 0, begin_bits in byte 1 and end_bits in byte 2, with filler above.
    const uint64_t s = (uint64_t{0x5a5a5a5a5a} << 24) | uint64_t{end_bits} << 16 | uint64_t{begin_bits} << 8 | op;
    // XORing mix_hash and t back out of mix_sum gives s, and the step draws op and the range bytes
    // from it.
    ctx.mix_sum = s ^ ctx.mix_hash ^ t;
    return c;
}

TEST(PowIteration, RangeRules)
{
    const struct {
        uint8_t begin_bits, end_bits, begin, end;
    } rows[] = {
        {10, 42, 10, 42},     // exactly 32 bytes: kept
        {10, 43, 10, 11},     // 33 bytes: cut to 33 mod 32
        {10, 74, 10, 10},     // 64 bytes: cut to empty
        {42, 10, 10, 42},     // swapped first
        {200, 100, 100, 104}, // swapped, then cut to 100 mod 32
        {0, 255, 0, 31},
        {255, 255, 255, 255},
        {224, 255, 224, 255},
    };
    // The rows show the range rule: the two bytes are swapped if begin is larger, and if the range
    // is longer than 32 it becomes begin + length % 32. For example 200,100 swaps to 100,200,
    // whose length 100 leaves 4, so end is 104; 0,255 gives 255 % 32 = 31; a length of exactly 32
    // is kept.
    for (const auto& r : rows) {
        auto c = craft(5, k_op_zero_range, r.begin_bits, r.end_bits, 1);
        pow_iteration(*c.ctx);
        EXPECT_EQ(c.ctx->branch_op, k_op_zero_range);
        EXPECT_EQ(c.ctx->range_begin, r.begin) << int{r.begin_bits} << "," << int{r.end_bits};
        EXPECT_EQ(c.ctx->range_end, r.end) << int{r.begin_bits} << "," << int{r.end_bits};
    }
}

TEST(PowIteration, HashThresholds)
{
    // Operation 51 zeroes the range, so A = 0 - state[end]: the operand byte chooses A.
    const struct {
        uint8_t a;
        int hashes;  // XXH64, FNV-1a, SipHash counted from the last
        bool rc4;
    } rows[] = {{0x00, 3, true},  {0x0F, 3, true},  {0x10, 2, true},  {0x1F, 2, true},  {0x20, 1, true},
                {0x2F, 1, true},  {0x30, 0, true},  {0x40, 0, true},  {0x41, 0, false}, {0xFF, 0, false}};
    const uint64_t t = 100;
    const uint8_t begin = 20, end = 45;
    for (const auto& r : rows) {
        auto c = craft(t, k_op_zero_range, begin, end, r.a);
        pow_context& ctx = *c.ctx;
        // state[end] lies just past the cleared range [begin, end), so setting it to -A makes 0 -
        // state[end] equal A.
        ctx.state[end] = static_cast<uint8_t>(0 - r.a);
        // The flag is preset to 0x77 so the test can see the step write an explicit 0 or 1.
        ctx.rc4_flags[t - 1] = 0x77;

        // What the step should do, worked out here on copies.
        uint8_t state[256];
        std::memcpy(state, ctx.state, 256);
        std::memset(state + begin, 0, end - begin);
        uint64_t hash = ctx.mix_hash, sum = ctx.mix_sum;
        // Each hash first adds the previous hash into sum and then replaces it. All three read
        // only the prefix state[0..end), and SipHash is keyed with t and the updated sum.
        if (r.hashes >= 3) {
            sum += hash;
            hash = XXH64(state, end, 0);
        }
        if (r.hashes >= 2) {
            sum += hash;
            hash = fnv1a(state, end);
        }
        if (r.hashes >= 1) {
            sum += hash;
            hash = siphash(state, end, t, sum);
        }
        RC4_KEY rc4 = ctx.rc4;
        if (r.rc4)
            RC4(&rc4, 256, state, state);
        // The fold comes after RC4, so it XORs the encrypted bytes at begin and end into the last
        // byte.
        state[255] ^= state[begin] ^ state[end];

        pow_iteration(ctx);
        const std::string row = "A=" + std::to_string(r.a);
        EXPECT_EQ(ctx.iteration, t) << row;
        EXPECT_EQ(ctx.mix_sum, sum) << row;
        EXPECT_EQ(ctx.mix_hash, hash) << row;
        EXPECT_EQ(ctx.rc4_flags[t - 1], r.rc4 ? 1 : 0) << row;
        EXPECT_EQ(std::memcmp(ctx.state, state, 256), 0) << row;
        EXPECT_EQ(std::memcmp(&ctx.rc4, &rc4, sizeof rc4), 0) << row;
        // The step stores its resulting state as block t-1 of data.
        EXPECT_EQ(std::memcmp(ctx.data + (t - 1) * 256, state, 256), 0) << row;
    }
}

TEST(PowIteration, EmptyRangeRekeysAndHashesEverything)
{
    const uint64_t t = 3;
    // Operation 254 with begin equal to end 77 gives an empty range, and the expected values below
    // run every hash and then re-key RC4 from the state.
    auto c = craft(t, 254, 77, 77, 9);
    pow_context& ctx = *c.ctx;
    uint8_t state[256];
    std::memcpy(state, ctx.state, 256);
    uint64_t hash = ctx.mix_hash, sum = ctx.mix_sum;
    sum += hash;
    hash = XXH64(state, 77, 0);
    sum += hash;
    hash = fnv1a(state, 77);
    sum += hash;
    hash = siphash(state, 77, t, sum);
    RC4_KEY rc4;
    // The new key is all 256 state bytes and replaces the crafted key; the state is then encrypted
    // with it.
    RC4_set_key(&rc4, 256, state);
    RC4(&rc4, 256, state, state);

    pow_iteration(ctx);
    EXPECT_EQ(ctx.mix_sum, sum);
    EXPECT_EQ(ctx.mix_hash, hash);
    EXPECT_EQ(ctx.rc4_flags[t - 1], 1);
    // With begin equal to end, state[begin] ^ state[end] is zero, so the fold leaves byte 255
    // unchanged.
    EXPECT_EQ(std::memcmp(ctx.state, state, 256), 0);  // state[255] untouched by the fold
    EXPECT_EQ(std::memcmp(&ctx.rc4, &rc4, sizeof rc4), 0);
    EXPECT_EQ(std::memcmp(ctx.data + (t - 1) * 256, state, 256), 0);
}

TEST(PowIteration, EmptyPrefixHashesAsEmptyInput)
{
    const uint64_t t = 1;
    // A range of 0,0 gives a hashed prefix of length zero; the expected values pass null with zero
    // length.
    auto c = craft(t, 7, 0, 0, 4);
    pow_context& ctx = *c.ctx;
    uint64_t hash = ctx.mix_hash, sum = ctx.mix_sum;
    sum += hash;
    hash = XXH64(nullptr, 0, 0);
    sum += hash;
    hash = fnv1a(nullptr, 0);
    sum += hash;
    hash = siphash(nullptr, 0, t, sum);
    pow_iteration(ctx);
    EXPECT_EQ(ctx.mix_sum, sum);
    EXPECT_EQ(ctx.mix_hash, hash);
}

TEST(PowIteration, RangeEndingAt255FoldsBeginIntoLastByte)
{
    // The range 240..255 has length 15 and is kept. The fold sets state[255] ^= state[240] ^
    // state[255], which leaves state[255] equal to state[240].
    auto c = craft(50, k_op_zero_range, 240, 255, 21);
    pow_iteration(*c.ctx);
    EXPECT_EQ(c.ctx->range_end, 255);
    EXPECT_EQ(c.ctx->state[255], c.ctx->state[240]);
}

TEST(PowLoop, StopRuleAndDataLength)
{
    const struct {
        uint64_t t;
        uint8_t last;
        bool done;
    } stops[] = {{1, 0xFF, false},   {260, 0xF0, false}, {260, 0xFF, false}, {261, 0xEF, false},
                 {261, 0xF0, true},  {270, 0xFF, true},  {276, 0x00, false}, {276, 0xEF, false},
                 {277, 0x00, true},  {277, 0xFF, true}};
    for (const auto& s : stops)
        EXPECT_EQ(pow_loop_done(s.t, s.last), s.done) << s.t << " " << int{s.last};

    const struct {
        uint64_t t;
        uint8_t b253, b254;
        uint32_t data_len;
    } lens[] = {{261, 0x00, 0x00, 65792},           {261, 0xFC, 0x00, 65792},  // only two bits of state[253]
                {261, 0x03, 0xFF, 65792 + 1023},    {270, 0x01, 0x02, 266 * 256 + 258},
                {277, 0xFF, 0xFF, 70911}};
    for (const auto& l : lens)
        EXPECT_EQ(pow_data_len(l.t, l.b253, l.b254), l.data_len) << l.t;
}

// Real inputs: the loop ran at least to 261 and stopped at the first chance,
// the last block is the final state, and the padding follows data_len.
TEST(PowLoop, FillDataOnRealInputs)
{
#ifdef KESTRUNE_SANITIZED
    const int inputs = 6;
#else
    const int inputs = 48;
#endif
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    std::mt19937 rng(31337);
    int late_high_bytes_passed = 0;
    for (int n = 0; n < inputs; ++n) {
        uint8_t blob[48];
        for (auto& b : blob)
            b = static_cast<uint8_t>(rng());
        // data is filled with 0xAB first, so bytes the fill never writes can't pass for padding
        // zeros.
        std::memset(ctx->data, 0xAB, sizeof ctx->data);
        // Every third input is 32 bytes long, and the rest are 48.
        const uint32_t data_len = pow_fill_data(*ctx, blob, n % 3 == 0 ? 32 : 48);
        const uint64_t t = ctx->iteration;
        ASSERT_GE(t, 261u);
        ASSERT_LE(t, 277u);
        const uint8_t* block_last = ctx->data + (t - 1) * 256;
        // The padding may overwrite the end of the last block; the final state is intact.
        for (uint64_t i = 1; i < t; ++i) {
            // The last byte of block i sits at (i-1)*256+255. It is skipped if it falls inside the
            // 512 padding bytes that start at data_len.
            const uint64_t at = (i - 1) * 256 + 255;
            if (at >= data_len && at < data_len + 512)
                continue;  // overwritten by the padding
            const uint8_t last = ctx->data[at];
            // From 261 on, a last byte of 0xF0 or more would have stopped the loop, so none can
            // appear before the final block; high bytes before 261 are counted to show they did
            // not stop it.
            if (i >= 261) {
                EXPECT_LT(last, 0xF0) << "input " << n << " iteration " << i;
            } else if (last >= 0xF0) {
                ++late_high_bytes_passed;
            }
        }
        // A loop that stopped before 277 can only have done so because the final state's last byte
        // was at least 0xF0.
        if (t < 277) {
            EXPECT_GE(ctx->state[255], 0xF0) << "input " << n;
        }
        EXPECT_EQ(data_len, pow_data_len(t, ctx->state[253], ctx->state[254]));
        // These bounds follow from the formula, whose low ten bits add between 0 and 1023 to
        // (t-4)*256.
        EXPECT_GE(data_len, (t - 4) * 256);
        EXPECT_LT(data_len, (t - 4) * 256 + 1024);
        EXPECT_GE(data_len, k_min_data_len);
        EXPECT_LE(data_len, k_max_data_len);
        // The final block can be compared only when the padding window ends before that block
        // starts.
        if (data_len + 512 <= (t - 1) * 256) {
            EXPECT_EQ(std::memcmp(block_last, ctx->state, 256), 0) << "input " << n;
        }
        // The 512 padding bytes are all zero except byte 503, which is 0xFF.
        for (uint32_t i = 0; i < 512; ++i)
            ASSERT_EQ(ctx->data[data_len + i], i == 503 ? 0xFF : 0) << "input " << n << " padding " << i;
        // Each flag written by an iteration must be exactly 0 or 1.
        for (uint64_t i = 0; i < t; ++i)
            ASSERT_LE(ctx->rc4_flags[i], 1) << "input " << n;
    }
    EXPECT_GT(late_high_bytes_passed, 0);  // early high last bytes did not stop the loop
}

}  // namespace

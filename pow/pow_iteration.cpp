// One round of the AstroBWT v3 iteration loop.
#include "pow/pow_iteration.h"

#include "pow/branch/pow_branch.h"
#include "pow/fnv1a.h"

#include <openssl/rc4.h>
#include <sodium.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>
#include <utility>

namespace {

uint64_t siphash24(const uint8_t* data, size_t size, uint64_t k0, uint64_t k1)
{
    // Key bytes: k0 then k1, both little-endian (x86-64 stores them so).
    uint8_t key[crypto_shorthash_siphash24_KEYBYTES];
    std::memcpy(key, &k0, 8);
    std::memcpy(key + 8, &k1, 8);
    uint8_t out[crypto_shorthash_siphash24_BYTES];
    crypto_shorthash_siphash24(out, data, size, key);
    uint64_t h;
    std::memcpy(&h, out, 8);
    return h;
}

}  // namespace

void pow_iteration(pow_context& ctx)
{
    const uint64_t t = ++ctx.iteration;
    const uint64_t s = ctx.mix_sum ^ ctx.mix_hash ^ t;

    ctx.branch_op = static_cast<uint8_t>(s);
    uint8_t begin = static_cast<uint8_t>(s >> 8);
    uint8_t end = static_cast<uint8_t>(s >> 16);
    if (begin > end)
        std::swap(begin, end);
    if (end - begin > 32)
        end = static_cast<uint8_t>(begin + ((end - begin) & 0x1F));  // 64 becomes an empty range
    ctx.range_begin = begin;
    ctx.range_end = end;

    pow_branch_step(ctx);

    uint8_t* state = ctx.state;
    // Decided once from the state the branch left; the steps below do not recompute it.
    const uint8_t a = static_cast<uint8_t>(state[begin] - state[end]);

    if (a < 0x10) {
        ctx.mix_sum += ctx.mix_hash;
        ctx.mix_hash = XXH64(state, end, 0);
    }
    if (a < 0x20) {
        ctx.mix_sum += ctx.mix_hash;
        ctx.mix_hash = fnv1a64(state, end);
    }
    if (a < 0x30) {
        ctx.mix_sum += ctx.mix_hash;
        std::memcpy(ctx.hash_buffer, state, end);
        ctx.mix_hash = siphash24(ctx.hash_buffer, end, t, ctx.mix_sum);
    }
    const bool rc4 = a <= 0x40;
    ctx.rc4_flags[t - 1] = rc4 ? 1 : 0;
    if (rc4)
        RC4(&ctx.rc4, k_state_size, state, state);

    state[255] ^= state[begin] ^ state[end];
    std::memcpy(ctx.data_pointer + (t - 1) * k_state_size, state, k_state_size);
}

// The AstroBWT v3 pipeline: key, keystream, RC4, the iteration loop, the data
// length and padding, then the suffix-array digest.
#include "pow/pow_hash.h"

#include "pow/fnv1a.h"
#include "pow/pow_iteration.h"
#include "pow/suffix_array.h"

#include <openssl/rc4.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <cstring>

void pow_context_init(pow_context& ctx)
{
    ctx.data_pointer = ctx.data;
}

uint32_t pow_fill_data(pow_context& ctx, const uint8_t* input, size_t length)
{
    SHA256_CTX sha;
    SHA256_Init(&sha);
    SHA256_Update(&sha, input, length);
    SHA256_Final(ctx.key, &sha);

    // Salsa20/20, zero nonce, block counter from 0: four whole 64-byte blocks
    // of keystream XORed over a zero state are the keystream itself.
    static constexpr uint8_t zero_nonce[crypto_stream_salsa20_NONCEBYTES] = {};
    static_assert(sizeof(ctx.key) == crypto_stream_salsa20_KEYBYTES);
    crypto_stream_salsa20(ctx.state, k_state_size, zero_nonce, ctx.key);

    // The whole state keys RC4; the iterations run on in the same keystream.
    RC4_set_key(&ctx.rc4, static_cast<int>(k_state_size), ctx.state);
    RC4(&ctx.rc4, k_state_size, ctx.state, ctx.state);

    ctx.mix_hash = fnv1a64(ctx.state, k_state_size);
    ctx.mix_sum = ctx.mix_hash;
    ctx.iteration = 0;

    do {
        pow_iteration(ctx);
    } while (!pow_loop_done(ctx.iteration, ctx.state[255]));

    const uint32_t data_len = pow_data_len(ctx.iteration, ctx.state[253], ctx.state[254]);

    // The suffix-array stage reads past data_len into these bytes.
    uint8_t* padding = ctx.data_pointer + data_len;
    std::memset(padding, 0, k_data_padding);
    padding[503] = 0xFF;
    return data_len;
}

void pow_hash(pow_context& ctx, const uint8_t* input, size_t length, uint8_t out[32])
{
    const uint32_t data_len = pow_fill_data(ctx, input, length);
    suffix_array_digest(ctx, data_len, out);
}

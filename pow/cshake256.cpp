#include "pow/cshake256.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t k_rate_bytes = 136;  // Keccak-f[1600] with a 512-bit capacity

// "KECCAK-KMAC-256" is the bare Keccak sponge with the cSHAKE pad byte 0x04;
// the bytepad(encode_string(N) || encode_string(S)) block is ours to feed.
const EVP_MD* keccak_cshake_digest()
{
    static EVP_MD* md = EVP_MD_fetch(nullptr, "KECCAK-KMAC-256", nullptr);
    return md;
}

const EVP_MD* shake_digest()
{
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHAKE256", nullptr);
    return md;
}

// left_encode(x) of the cSHAKE encoding: the byte count, then x big-endian.
size_t left_encode(uint64_t x, uint8_t* out)
{
    uint8_t bytes[8];
    size_t n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(x);
        x >>= 8;
    } while (x != 0);
    out[0] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) out[1 + i] = bytes[n - 1 - i];
    return n + 1;
}

struct digest_context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~digest_context() { EVP_MD_CTX_free(ctx); }
};

}  // namespace

void cshake256(const uint8_t* input, size_t length, const char* customization,
               uint8_t* out, size_t output_bits)
{
    // One context per thread, reused: workers hash concurrently.
    thread_local digest_context holder;
    EVP_MD_CTX* ctx = holder.ctx;
    const size_t custom_len = std::strlen(customization);
    const bool plain_shake = custom_len == 0;
    const EVP_MD* md = plain_shake ? shake_digest() : keccak_cshake_digest();
    if (ctx == nullptr || md == nullptr || !EVP_DigestInit_ex2(ctx, md, nullptr))
        throw std::runtime_error("cSHAKE256 digest unavailable");

    bool ok = true;
    if (!plain_shake) {
        // bytepad(encode_string("") || encode_string(S), 136), absorbed block by block.
        uint8_t head[32];
        size_t n = left_encode(k_rate_bytes, head);
        n += left_encode(0, head + n);                               // N = ""
        n += left_encode(static_cast<uint64_t>(custom_len) * 8, head + n);
        ok = EVP_DigestUpdate(ctx, head, n) &&
             EVP_DigestUpdate(ctx, customization, custom_len);
        const size_t used = (n + custom_len) % k_rate_bytes;
        if (used != 0) {
            static const uint8_t zeros[k_rate_bytes] = {};
            ok = ok && EVP_DigestUpdate(ctx, zeros, k_rate_bytes - used);
        }
    }
    ok = ok && EVP_DigestUpdate(ctx, input, length) &&
         EVP_DigestFinalXOF(ctx, out, output_bits / 8);
    if (!ok) throw std::runtime_error("cSHAKE256 failed");
}

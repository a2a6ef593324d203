// Plain suffix array digest: sorts the suffixes of data[0 .. data_len) by
// comparison (a proper prefix first) and hashes the entries. Simple and slow;
// the reference the fast digest is checked against.
#include "pow/suffix_array.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <numeric>

void suffix_array_digest(pow_context& ctx, uint32_t data_len, uint8_t out[32])
{
    // Reused per thread: no allocation after the first hash.
    thread_local uint32_t sa[k_max_data_len];

    const uint8_t* data = ctx.data_pointer;
    std::iota(sa, sa + data_len, 0u);
    std::sort(sa, sa + data_len, [data, data_len](uint32_t a, uint32_t b) {
        const uint32_t la = data_len - a;
        const uint32_t lb = data_len - b;
        const int c = std::memcmp(data + a, data + b, std::min(la, lb));
        return c != 0 ? c < 0 : la < lb;
    });

    SHA256_CTX sha;
    SHA256_Init(&sha);
    uint8_t chunk[4096];
    size_t used = 0;
    for (uint32_t i = 0; i < data_len; ++i) {
        for (int b = 0; b < 4; ++b)
            chunk[used++] = static_cast<uint8_t>(sa[i] >> (8 * b));  // little-endian entry
        if (used == sizeof chunk) {
            SHA256_Update(&sha, chunk, used);
            used = 0;
        }
    }
    SHA256_Update(&sha, chunk, used);
    SHA256_Final(out, &sha);
}

// Published known answers of the hash primitives the pipeline calls:
// Salsa20/20, SipHash-2-4, XXH64 and FNV-1a 64.
#include "pow/fnv1a.h"
#include "support/hex.h"

#include <gtest/gtest.h>
#include <sodium.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Salsa20, DesignersExpansionExample)
{
    // The Salsa20 document's example: k0 = 1..16, k1 = 201..216, n = 101..116,
    // n being the 8-byte nonce followed by the 64-bit block counter, little-endian.
    uint8_t key[32], nonce[8];
    for (int i = 0; i < 16; ++i) {
        key[i] = static_cast<uint8_t>(1 + i);
        key[16 + i] = static_cast<uint8_t>(201 + i);
    }
    for (int i = 0; i < 8; ++i)
        nonce[i] = static_cast<uint8_t>(101 + i);
    uint64_t counter = 0;
    // Packs bytes 109..116 little-endian: the loop starts from the top byte, so 109 ends in the
    // low eight bits and 116 in the high eight.
    for (int i = 7; i >= 0; --i)
        counter = counter << 8 | static_cast<uint8_t>(109 + i);
    const uint8_t expected[64] = {69,  37,  68,  39,  41,  15,  107, 193, 255, 139, 122, 6,   170, 233, 217, 98,
                                  89,  144, 182, 106, 21,  51,  200, 65,  239, 49,  222, 34,  215, 114, 40,  126,
                                  104, 197, 7,   225, 197, 153, 31,  2,   102, 78,  76,  176, 84,  245, 246, 184,
                                  177, 160, 133, 130, 6,   72,  149, 119, 192, 195, 132, 236, 234, 103, 246, 74};
    uint8_t block[64] = {};
    // XOR of a zero block with the keystream leaves the keystream block at that counter.
    crypto_stream_salsa20_xor_ic(block, block, sizeof block, nonce, counter, key);
    EXPECT_EQ(std::memcmp(block, expected, 64), 0) << bytes_to_hex(block, 64);
}

TEST(Salsa20, StreamStartsAtBlockZero)
{
    // The pipeline's call (zero nonce, counter 0) continues block by block.
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i * 37 + 1);
    const uint8_t nonce[8] = {};
    uint8_t stream[256];
    // The 256 bytes are four 64-byte blocks, and each must equal the block fetched alone with
    // counter 0 to 3.
    crypto_stream_salsa20(stream, sizeof stream, nonce, key);
    for (uint64_t block = 0; block < 4; ++block) {
        uint8_t one[64] = {};
        crypto_stream_salsa20_xor_ic(one, one, 64, nonce, block, key);
        EXPECT_EQ(std::memcmp(one, stream + 64 * block, 64), 0) << block;
    }
}

TEST(SipHash24, ReferenceVectors)
{
    // Key 00 01 .. 0f; message 00 01 .. (len - 1); 64-bit result little-endian.
    uint8_t key[16], message[64];
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 64; ++i)
        message[i] = static_cast<uint8_t>(i);
    const struct {
        size_t length;
        uint64_t expected;
    } rows[] = {{0, 0x726fdb47dd0e0e31ULL}, {15, 0xa129ca6149be45e5ULL}};
    for (const auto& r : rows) {
        uint8_t out[8];
        crypto_shorthash_siphash24(out, message, r.length, key);
        uint64_t h = 0;
        // Rebuilds the result with out[0] as the lowest byte.
        for (int i = 7; i >= 0; --i)
            h = h << 8 | out[i];
        EXPECT_EQ(h, r.expected) << r.length;
    }
}

TEST(Xxh64, ReferenceVectors)
{
    // xxHash's own sanity buffer: byte i is the top byte of PRIME32 * PRIME64^i.
    std::vector<uint8_t> buffer(16);
    uint64_t gen = 2654435761ULL;
    for (auto& b : buffer) {
        b = static_cast<uint8_t>(gen >> 56);
        // Unsigned multiplication wraps modulo 2^64, so the generator advances by one factor per
        // byte without overflow concerns.
        gen *= 11400714785074694797ULL;
    }
    const uint64_t prime = 2654435761ULL;
    const struct {
        size_t length;
        uint64_t seed;
        uint64_t expected;
    } rows[] = {
        {0, 0, 0xEF46DB3751D8E999ULL},  {0, prime, 0xAC75FDA2929B17EFULL}, {1, 0, 0xE934A84ADB052768ULL},
        {1, prime, 0x5014607643A9B4C3ULL}, {4, 0, 0x9136A0DCA57457EEULL}, {14, 0, 0x8282DCC4994E35C8ULL},
        {14, prime, 0xC3BD6BF63DEB6DF0ULL},
    };
    // Each length reads the first bytes of the same 16-byte buffer, with seed 0 and, for some
    // lengths, with PRIME32 as well.
    for (const auto& r : rows)
        EXPECT_EQ(XXH64(buffer.data(), r.length, r.seed), r.expected) << r.length << " seed " << r.seed;
}

TEST(Fnv1a64, ReferenceVectors)
{
    const struct {
        std::string input;
        uint64_t expected;
    } rows[] = {{"", 0xcbf29ce484222325ULL}, {"a", 0xaf63dc4c8601ec8cULL}, {"foobar", 0x85944171f73967e8ULL}};
    // The characters are hashed as bytes; the empty input returns the 64-bit offset basis
    // untouched.
    for (const auto& r : rows)
        EXPECT_EQ(fnv1a64(reinterpret_cast<const uint8_t*>(r.input.data()), r.input.size()), r.expected) << r.input;
}

}  // namespace

/*
 * Checks that heavy_pow_hash gives the same 32 bytes as running its stages by hand: cSHAKE256 of
 * the header with the name "ProofOfWorkHash", then pow_hash on that pre-hash, then heavy_hash with
 * a matrix generated from the header's seed bytes. It also runs the pow-hash tool on heavy: lines,
 * with and without a given seed, and compares the tool's output with the library's results.
 * make_header builds each header, and new_context gives each test a heap context that
 * pow_context_init has set up before any hashing.
 */
#include "pow/heavy_pow_hash.h"

#include "pow/cshake256.h"
#include "pow/pow_hash.h"
#include "support/hex.h"
#include "support/run_program.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using matrix = uint16_t[k_matrix_dim][k_matrix_dim];

// A header as a worker builds it: pre-pow hash, timestamp, zeros, nonce.
std::vector<uint8_t> make_header(uint8_t seed_byte, uint32_t nonce)
{
    // The header starts as all zeros, so every byte not set below stays zero; the seed bytes come
    // first, and generate_matrix(header.data()) reads them as the matrix seed.
    std::vector<uint8_t> h(k_heavy_header_size, 0);
    std::memset(h.data(), seed_byte, k_heavy_seed_size);
    for (int i = 0; i < 8; ++i) h[32 + i] = static_cast<uint8_t>(0x61 + i);
    // The nonce goes in little-endian order, so 0x01020304 is stored as 04 03 02 01 at
    // k_heavy_nonce_offset, and the four bytes after it are fixed at 0x9c.
    for (int i = 0; i < 4; ++i) h[k_heavy_nonce_offset + i] = static_cast<uint8_t>(nonce >> (8 * i));
    for (int i = 4; i < 8; ++i) h[k_heavy_nonce_offset + i] = 0x9c;
    return h;
}

std::unique_ptr<pow_context> new_context()
{
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    return ctx;
}

}  // namespace

TEST(HeavyPowHash, PreHashThenAstroBwtThenMatrix)
{
    auto ctx = new_context();
    auto header = make_header(0x2a, 0x01020304);
    matrix m;
    generate_matrix(header.data(), m);

    uint8_t pre[32], expected[32];
    // The pre-hash is cSHAKE256 of the whole header, including the nonce, producing 256 bits.
    cshake256(header.data(), header.size(), "ProofOfWorkHash", pre, 256);
    pow_hash(*ctx, pre, 32, expected);
    // heavy_hash gets the same buffer as input and output, so this expected value relies on it
    // allowing the two to overlap.
    heavy_hash(expected, m, expected);

    uint8_t got[32];
    heavy_pow_hash(*ctx, header.data(), m, got);
    EXPECT_EQ(bytes_to_hex(got, 32), bytes_to_hex(expected, 32));

    // The nonce bytes reach the hash.
    auto other = make_header(0x2a, 0x01020305);
    uint8_t got_other[32];
    heavy_pow_hash(*ctx, other.data(), m, got_other);
    EXPECT_NE(bytes_to_hex(got_other, 32), bytes_to_hex(got, 32));
}

TEST(HeavyPowHash, ToolHashesHeadersWithTheirOwnOrAGivenSeed)
{
    auto ctx = new_context();
    const auto header = make_header(0x11, 77);
    const std::string header_hex = bytes_to_hex(header);
    // Sixty-four 'a' digits, so the given seed differs from the header's own 0x11 seed bytes.
    const std::string seed_hex(64, 'a');  // 32 bytes 0xaa

    uint8_t own[32], given[32];
    matrix m;
    generate_matrix(header.data(), m);
    heavy_pow_hash(*ctx, header.data(), m, own);
    const auto seed = hex_to_bytes(seed_hex);
    // Only the matrix changes here; the header stays the same, so own and given can differ only
    // through the seed.
    generate_matrix(seed.data(), m);
    heavy_pow_hash(*ctx, header.data(), m, given);

    temp_dir dir;
    // Four input lines: a header alone, the same header with a seed, the header with one extra
    // byte (a malformed length), and an ascii line.
    dir.write("input.txt", "heavy:" + header_hex + "\nheavy:" + header_hex + ":" + seed_hex + "\nheavy:" + header_hex +
                               "00\nascii:a\n");
    const program_result run = run_program(binary_path("pow-hash"), {}, dir.path(), {}, {}, dir.file("input.txt"));
    const auto lines = output_lines(run.output);
    // The tool keeps going after the bad line, printing an empty line for it, but still exits with
    // 1.
    EXPECT_EQ(run.exit_code, 1) << "a malformed heavy: line fails the run";
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], bytes_to_hex(own, 32));
    EXPECT_EQ(lines[1], bytes_to_hex(given, 32));
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_EQ(lines[2], "");
    // The ascii line is hashed without any matrix and is checked against a fixed digest.
    EXPECT_EQ(lines[3], "54e2324ddacc3f0383501a9e5760f85d63e9bc6705e9124ca7aef89016ab81ea");
}

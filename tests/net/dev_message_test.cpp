// Checksum trailer, key stream and brand string of the developer channel.
#include "net/dev_message.h"
#include "support/dev_constants.h"
#include "support/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

class DevMessage : public ::testing::Test {
protected:
    scoped_dev_channel constants;
};

// The empty string gives 0 in both halves.
TEST_F(DevMessage, ChecksumByHand)
{
    // h = ((h + b) * 31) mod m, high and low halves with their own modulus.
    EXPECT_EQ(message_checksum(std::string()), 0u);
    // "a" is byte 97, so each half is (0 + 97) * 31 = 3007. The high half is shifted into the
    // upper 32 bits and the low half fills the lower ones.
    EXPECT_EQ(message_checksum(std::string("a")), 3007ull << 32 | 3007);
    // "ab": ((3007 + 98) * 31) = 96255 in both halves (below both moduli).
    EXPECT_EQ(message_checksum(std::string("ab")), 96255ull << 32 | 96255);
    // Long enough for the moduli to differ: compare with a direct evaluation.
    std::string s(300, '\xff');
    uint64_t hi = 0, lo = 0;
    for (unsigned char c : s) {
        hi = (hi + c) * 31 % 1000003;
        lo = (lo + c) * 31 % 999983;
    }
    // Proves the two moduli have diverged, so the check below would catch swapped halves.
    EXPECT_NE(hi, lo);
    EXPECT_EQ(message_checksum(s), hi << 32 | lo);
}

// The trailer is 8 bytes placed after the message, read back little-endian at offset 9 for the
// 9-byte "developer". The empty message's checksum is 0, so its trailer is 8 zero bytes.
TEST_F(DevMessage, AppendAndStripTrailer)
{
    std::string empty;
    append_message_checksum(empty);
    EXPECT_EQ(empty, std::string(8, '\0'));

    std::string m = "developer";
    append_message_checksum(m);
    ASSERT_EQ(m.size(), 17u);
    EXPECT_EQ(wire_le64(m, 9), message_checksum(std::string("developer")));
    EXPECT_TRUE(strip_message_checksum(m));
    EXPECT_EQ(m, "developer");
}

// Under 8 bytes the string is left as it is and false is returned. With 8 or more, the trailer is
// removed whether or not it matches.
TEST_F(DevMessage, StripEdgeCases)
{
    std::string seven = "1234567";
    EXPECT_FALSE(strip_message_checksum(seven));
    EXPECT_EQ(seven, "1234567");

    std::string zeros(8, '\0');
    EXPECT_TRUE(strip_message_checksum(zeros));
    EXPECT_TRUE(zeros.empty());

    std::string eight_nonzero(8, '\0');
    eight_nonzero[0] = 1;
    EXPECT_FALSE(strip_message_checksum(eight_nonzero));
    EXPECT_TRUE(eight_nonzero.empty());

    // A failed check still costs the message its last 8 bytes.
    std::string m = "payload";
    append_message_checksum(m);
    m[0] ^= 1;
    EXPECT_FALSE(strip_message_checksum(m));
    // 'p' (0x70) with its low bit flipped is 'q' (0x71).
    EXPECT_EQ(m, std::string("qayload"));
}

// The key seeds std::mt19937_64, and each 64-bit word is laid little-endian over the next 8 bytes.
// A short last chunk takes the low bytes of the next word, so 11 bytes use all of w0 and three
// bytes of w1.
TEST_F(DevMessage, KeystreamFollowsTheGenerator)
{
    const uint64_t key = 0x0123456789abcdefull;
    std::mt19937_64 gen(key);
    uint64_t w0 = gen(), w1 = gen();

    std::string three(3, '\0');
    scramble_message(three, key);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(static_cast<uint8_t>(three[j]), uint8_t(w0 >> (8 * j))) << j;

    std::string eleven(11, '\0');
    scramble_message(eleven, key);
    EXPECT_EQ(wire_le64(eleven, 0), w0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(static_cast<uint8_t>(eleven[8 + j]), uint8_t(w1 >> (8 * j))) << j;

    // Scrambling zeros yields the bare key stream, which must equal message_keystream for the same
    // key and length.
    EXPECT_EQ(message_keystream(key, 11), eleven);
}

// Scrambling is an XOR, so a second pass with the same key restores the input. A change is
// asserted only from 8 bytes on.
TEST_F(DevMessage, KeystreamTwiceRestores)
{
    for (size_t n : {0, 1, 3, 7, 8, 11, 16, 64, 84, 100}) {
        std::string m(n, '\0');
        for (size_t i = 0; i < n; ++i) m[i] = static_cast<char>(i * 37 + 5);
        std::string original = m;
        scramble_message(m, 42);
        if (n >= 8) {
            EXPECT_NE(m, original) << n;
        }
        scramble_message(m, 42);
        EXPECT_EQ(m, original) << n;
    }
}

// Zero and negative lengths leave the buffer untouched.
TEST_F(DevMessage, XorKeystreamIgnoresNonPositiveLength)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    xor_keystream(bytes, 0, 7);
    xor_keystream(bytes, -5, 7);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
}

// Fake processors for the brand string: leaf 0x80000000 gives the maximum.
uint32_t fake_max_leaf;
// Leaf 0x80000000 reports the highest extended leaf in regs[0]. Leaves from 0x80000002 on copy
// successive 16-byte slices of text into the four registers.
void fake_cpuid(uint32_t leaf, uint32_t regs[4])
{
    if (leaf == 0x80000000u) {
        regs[0] = fake_max_leaf;
        regs[1] = regs[2] = regs[3] = 0;
        return;
    }
    // Each leaf spells 16 letters; the last leaf ends in NULs.
    static const char text[49] = "Kestrune Test Processor @ 3.0GHz\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
    std::memcpy(regs, text + 16 * (leaf - 0x80000002u), 16);
}

// out starts as 'X' so every one of the 48 bytes must be written. A maximum of 0x80000001 gives
// "Not supported". Otherwise only the leaves up to the maximum are copied, and NULs and unread
// bytes become spaces.
TEST(CpuBrand, LeavesAndPadding)
{
    struct row {
        uint32_t max_leaf;
        const char* expected;
    } rows[] = {
        {0x80000001u, "Not supported                                   "},
        {0x80000002u, "Kestrune Test Pr                                "},
        {0x80000003u, "Kestrune Test Processor @ 3.0GHz                "},
        {0x80000008u, "Kestrune Test Processor @ 3.0GHz                "},
    };
    for (const auto& r : rows) {
        fake_max_leaf = r.max_leaf;
        char out[48];
        std::memset(out, 'X', sizeof out);
        cpu_brand_string_from(fake_cpuid, out);
        EXPECT_EQ(std::string(out, 48), std::string(r.expected)) << std::hex << r.max_leaf;
    }
}

// On the real CPU all 48 bytes must be written with no NUL, as the padding rule requires.
TEST(CpuBrand, RealProcessorHasNoNul)
{
    char out[48];
    cpu_brand_string(out);
    for (char c : out) EXPECT_NE(c, '\0');
}

}  // namespace

// Layout of the reports sent to the developer node.
#include "miner/dev_report.h"
#include "miner/counters.h"
#include "net/dev_message.h"
#include "support/dev_constants.h"
#include "support/wire_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fixture fills the five global hash counters with distinct values so each one's position in
// an encoded report can be located. TearDown zeroes them for later tests.
class DevReport : public ::testing::Test {
protected:
    scoped_dev_channel constants;
    void SetUp() override
    {
        alt_user_hashes = 0x2401;
        alt_fee_hashes = 0x3202;
        heavy_fee_hashes = 0x4003;
        user_hashes = 0x5604;
        fee_hashes = 0x6405;
    }
    void TearDown() override
    {
        for (auto* c : {&alt_user_hashes, &alt_fee_hashes, &heavy_fee_hashes, &user_hashes, &fee_hashes}) *c = 0;
    }
};

TEST_F(DevReport, StatisticsLayout)
{
    std::string m = encode_dev_report(make_statistics_report());
    // A statistics report is 84 bytes. Bytes 0..23 and 48..55 are zero, alt_user, alt_fee and
    // heavy_fee are little-endian 64-bit values at 24, 32 and 40, user and fee are at 56 and 64,
    // and the 32-bit kind at 72 is 0.
    ASSERT_EQ(m.size(), 84u);
    EXPECT_EQ(m.substr(0, 24), std::string(24, '\0'));
    EXPECT_EQ(m.substr(48, 8), std::string(8, '\0'));
    EXPECT_EQ(wire_le64(m, 24), 0x2401u);
    EXPECT_EQ(wire_le64(m, 32), 0x3202u);
    EXPECT_EQ(wire_le64(m, 40), 0x4003u);
    EXPECT_EQ(wire_le64(m, 56), 0x5604u);
    EXPECT_EQ(wire_le64(m, 64), 0x6405u);
    EXPECT_EQ(wire_le32(m, 72), 0u);
    EXPECT_TRUE(strip_message_checksum(m));
}

TEST_F(DevReport, MiniblockShareCarriesTheHashedBlob)
{
    uint8_t blob[48];
    for (int i = 0; i < 48; ++i) blob[i] = static_cast<uint8_t>(0xa0 + i);
    for (bool user_owned : {false, true}) {
        // A miniblock share puts the job id at 0 and the 48-byte blob at 8..55, so record bytes
        // 44..55 are blob bytes 36..47. The kind is 3 for a user-owned developer job, otherwise 1.
        std::string m = encode_dev_report(make_miniblock_share_report(0x1234, blob, user_owned));
        ASSERT_EQ(m.size(), 84u);
        EXPECT_EQ(wire_le64(m, 0), 0x1234u);
        EXPECT_EQ(m.substr(8, 48), std::string(reinterpret_cast<char*>(blob), 48));
        // Extra nonce at record 44..51, nonce at 52..55: blob bytes 36..47.
        EXPECT_EQ(static_cast<uint8_t>(m[44]), 0xa0 + 36);
        EXPECT_EQ(static_cast<uint8_t>(m[55]), 0xa0 + 47);
        EXPECT_EQ(wire_le64(m, 56), 0x5604u);
        EXPECT_EQ(wire_le64(m, 64), 0x6405u);
        EXPECT_EQ(wire_le32(m, 72), user_owned ? 3u : 1u);
        EXPECT_TRUE(strip_message_checksum(m));
    }
}

TEST_F(DevReport, HeavyShareLayout)
{
    // A heavy share holds three 64-bit fields at 0, 8 and 16, keeps the alt_user and heavy_fee
    // counters at 24 and 40, leaves 48..55 zero and has kind 2.
    std::string m = encode_dev_report(make_heavy_share_report(77, 0x0102030405060708ull, 5));
    ASSERT_EQ(m.size(), 84u);
    EXPECT_EQ(wire_le64(m, 0), 77u);
    EXPECT_EQ(wire_le64(m, 8), 0x0102030405060708ull);
    EXPECT_EQ(wire_le64(m, 16), 5u);
    EXPECT_EQ(wire_le64(m, 24), 0x2401u);
    EXPECT_EQ(wire_le64(m, 40), 0x4003u);
    EXPECT_EQ(m.substr(48, 8), std::string(8, '\0'));
    EXPECT_EQ(wire_le32(m, 72), 2u);
}

TEST_F(DevReport, DecodeReversesEncode)
{
    uint8_t blob[48] = {1, 2, 3};
    for (const dev_report& r : {make_statistics_report(), make_heavy_share_report(9, 10, 11),
                                make_miniblock_share_report(12, blob, true)}) {
        std::string m = encode_dev_report(r);
        dev_report back = decode_dev_report(reinterpret_cast<const uint8_t*>(m.data()));
        // The comparison is between encodings, so it checks that decoding keeps every byte each
        // kind's layout writes.
        EXPECT_EQ(encode_dev_report(back), m) << r.kind;
    }
}

}  // namespace

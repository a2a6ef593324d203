/*
 * Checks cshake256 in three ways. Rows of cshake256.tsv give an empty function name, a
 * customisation string, hex input, output bits and the expected hex. An empty customisation must
 * match SHAKE256 of the empty message. Another thread must produce the same result.
 */
#include "pow/cshake256.h"

#include "pow/vector_file.h"
#include "support/hex.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Cshake256, KnownAnswers)
{
    auto rows = read_vector_rows("cshake256.tsv");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        SCOPED_TRACE(row[1] + " " + row[2].substr(0, 16));
        ASSERT_TRUE(row[0].empty()) << "only an empty function name is supported";
        auto input = hex_to_bytes(row[2]);
        size_t bits = std::stoul(row[3]);
        // The buffer holds bits / 8 bytes, so output lengths are whole bytes.
        std::vector<uint8_t> out(bits / 8);
        cshake256(input.data(), input.size(), row[1].c_str(), out.data(), bits);
        EXPECT_EQ(bytes_to_hex(out), row[4]);
    }
}

TEST(Cshake256, EmptyCustomisationIsShake256)
{
    // SHAKE256 of the empty message, first 32 bytes.
    uint8_t out[32];
    cshake256(nullptr, 0, "", out, 256);
    EXPECT_EQ(bytes_to_hex(out, 32),
              "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f");
}

TEST(Cshake256, SameResultOnEveryThread)
{
    const uint8_t msg[4] = {0xc1, 0xec, 0xfd, 0xfc};
    uint8_t here[32], there[32];
    cshake256(msg, 4, "ProofOfWorkHash", here, 256);
    std::thread t([&] { cshake256(msg, 4, "ProofOfWorkHash", there, 256); });
    t.join();
    EXPECT_EQ(bytes_to_hex(here, 32), bytes_to_hex(there, 32));
}

// The suffix-array digest of real pipeline data (pow_fill_data on random
// inputs) against SHA-256 of libdivsufsort's suffix array.
#include "pow/pow_hash.h"
#include "pow/suffix_array.h"
#include "pow/suffix_array_internal.h"
#include "support/hex.h"
#include "support/suffix_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

#ifdef KESTRUNE_SANITIZED
constexpr int k_pipeline_inputs = 100;
#else
constexpr int k_pipeline_inputs = 2000;
#endif

// Appends each chunk that suffix_array_stream hands over into the vector passed as context, so the
// chunks add up to the whole array.
void record(void* context, const uint32_t* entries, uint32_t count)
{
    auto* out = static_cast<std::vector<uint32_t>*>(context);
    out->insert(out->end(), entries, entries + count);
}

// Names the first entry where the stage and the reference part.
std::string first_difference(const pow_context& ctx, uint32_t data_len, const std::vector<uint32_t>& want)
{
    // Runs only after a digest mismatch. It rebuilds the array through the stream and reports the
    // first index where it differs; if one array is a prefix of the other, that index is the
    // shorter array's length.
    std::vector<uint32_t> got;
    suffix_array_stream(ctx.data, ctx.rc4_flags, data_len, record, &got);
    const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (at.first == got.end() && at.second == want.end()) return "arrays equal";
    return "entry " + std::to_string(at.first - got.begin()) + " differs";
}

}  // namespace

TEST(SuffixArrayPipeline, DigestMatchesReferenceForRandomInputs)
{
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    std::mt19937_64 rng(0x5eed);
    // Tracking the shortest and longest data_len lets the final check confirm that the inputs
    // reached different lengths.
    uint32_t shortest = k_max_data_len, longest = 0;
    for (int i = 0; i < k_pipeline_inputs; ++i) {
        // Mostly 48-byte blobs, every fourth a 32-byte HeavyHash pre-hash.
        uint8_t input[48];
        for (auto& b : input) b = static_cast<uint8_t>(rng());
        // Every fourth input (i % 4 == 3) is 32 bytes long.
        const size_t length = i % 4 == 3 ? 32 : 48;
        const uint32_t data_len = pow_fill_data(*ctx, input, length);
        ASSERT_GE(data_len, k_min_data_len);
        ASSERT_LE(data_len, k_max_data_len);
        shortest = std::min(shortest, data_len);
        longest = std::max(longest, data_len);

        uint8_t got[32];
        // The digest covers data[0..data_len) of the context that pow_fill_data just filled; want
        // is SHA-256 over the reference array's entries.
        suffix_array_digest(*ctx, data_len, got);
        const auto want_sa = reference_suffix_array(ctx->data, data_len);
        const auto want = sha256_of_entries(want_sa);
        if (bytes_to_hex(got, 32) != bytes_to_hex(want)) {
            ADD_FAILURE() << "input " << bytes_to_hex(input, length) << ", data_len " << data_len << ": "
                          << first_difference(*ctx, data_len, want_sa);
            // The test stops at the first mismatch, so one fault produces a single report.
            return;
        }
    }
    EXPECT_LT(shortest, longest);
}

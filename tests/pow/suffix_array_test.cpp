// The suffix-array stage against libdivsufsort: whole suffix arrays on crafted
// and pipeline-like texts, the group rule, the flush points, the stack budget.
#include "pow/suffix_array.h"
#include "pow/suffix_array_internal.h"
#include "support/hex.h"
#include "support/suffix_texts.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

#ifdef KESTRUNE_SANITIZED
constexpr int k_random_texts = 12;
#else
constexpr int k_random_texts = 300;
#endif

struct streamed {
    // entries gathers every streamed entry in order, and chunks records the count from each
    // callback so flush sizes can be checked.
    std::vector<uint32_t> entries;
    std::vector<uint32_t> chunks;
};

void record(void* context, const uint32_t* entries, uint32_t count)
{
    auto* s = static_cast<streamed*>(context);
    s->entries.insert(s->entries.end(), entries, entries + count);
    s->chunks.push_back(count);
}

streamed stream(const suffix_text_case& c)
{
    streamed s;
    // c.flags holds one RC4 flag per 256-byte block, as the flag functions below produce them.
    suffix_array_stream(c.data.data(), c.flags.data(), c.len, record, &s);
    return s;
}

void expect_reference_order(const suffix_text_case& c)
{
    SCOPED_TRACE(c.name);
    const streamed got = stream(c);
    const std::vector<uint32_t> want = reference_suffix_array(c.data.data(), c.len);
    ASSERT_EQ(got.entries.size(), want.size());
    const auto mismatch = std::mismatch(got.entries.begin(), got.entries.end(), want.begin());
    EXPECT_TRUE(mismatch.first == got.entries.end())
        << "first difference at entry " << (mismatch.first - got.entries.begin()) << ": " << *mismatch.first
        << " instead of " << *mismatch.second;
    // Every chunk except the last must hold at least k_flush_entries; the last one may be shorter.
    for (size_t i = 0; i + 1 < got.chunks.size(); ++i) EXPECT_GE(got.chunks[i], k_flush_entries);
}

uint32_t random_len(std::mt19937_64& rng)
{
    // Gives a uniform length between k_min_data_len and k_max_data_len, both included.
    return k_min_data_len + static_cast<uint32_t>(rng() % (k_max_data_len - k_min_data_len + 1));
}

// An RC4 flag with the pipeline's odds (A <= 0x40 out of 256).
std::function<bool(uint32_t)> pipeline_flags(std::mt19937_64& rng)
{
    // The lambda holds rng by reference, so rng must outlive the returned function. It returns
    // true for 65 of the 256 values (0 through 0x40).
    return [&rng](uint32_t) { return rng() % 256 <= 0x40; };
}

std::function<bool(uint32_t)> runs_of(uint32_t n)
{
    // Flags every n-th block, so the flags split the blocks into runs of n.
    return [n](uint32_t b) { return b % n == 0; };
}

void zero_tail(suffix_text_case& c, uint32_t zeros)
{
    // Clears the last zeros bytes of the text; zeros must not exceed len.
    std::fill(c.data.begin() + (c.len - zeros), c.data.begin() + c.len, 0);
}

}  // namespace

TEST(SuffixArray, MatchesReferenceOnPipelineLikeTexts)
{
    std::mt19937_64 rng(20240601);
    for (int i = 0; i < k_random_texts; ++i) {
        const uint32_t len = random_len(rng);
        auto c = pipeline_like_text("random text " + std::to_string(i), rng, len, pipeline_flags(rng));
        // Texts with i % 4 == 1 get between 1 and 300 trailing zeros.
        if (i % 4 == 1) zero_tail(c, 1 + rng() % 300);
        expect_reference_order(c);
        // The test stops at the first failing text so that a single fault doesn't flood the log.
        if (HasFailure()) return;
    }
}

TEST(SuffixArray, MatchesReferenceOnCraftedTexts)
{
    std::mt19937_64 rng(7);
    std::vector<suffix_text_case> cases;
    auto add = [&](suffix_text_case c) { cases.push_back(std::move(c)); };
    const auto never = [](uint32_t) { return false; };

    // The last two arguments bound the byte values ("alphabet of 4" uses 7..10), so 1..255 keeps
    // zeros out of this text.
    add(pipeline_like_text("no trailing zeros", rng, k_max_data_len, pipeline_flags(rng), 1, 255));
    {
        auto c = pipeline_like_text("5000 trailing zeros", rng, k_min_data_len, pipeline_flags(rng));
        zero_tail(c, 5000);
        add(std::move(c));
    }
    {
        auto c = pipeline_like_text("nonzero_len 200", rng, k_min_data_len, pipeline_flags(rng), 1, 255);
        // Clears all but the first 200 bytes, so only 200 nonzero bytes come before the zeros.
        zero_tail(c, c.len - 200);
        add(std::move(c));
    }
    add(pipeline_like_text("data_len 200", rng, 200, never, 1, 255));
    add(pipeline_like_text("data_len 1", rng, 1, never, 1, 255));
    // A text of length zero, with no bytes at all.
    add(pipeline_like_text("data_len 0", rng, 0, never));
    add(pipeline_like_text("nonzero_len 256 * 270", rng, 270 * 256, pipeline_flags(rng), 1, 255));
    {
        auto c = pipeline_like_text("nonzero_len 256 * 258 before zeros", rng, k_min_data_len + 700,
                                    pipeline_flags(rng), 1, 255);
        // Keeps exactly 258 whole blocks in front of the trailing zeros.
        zero_tail(c, c.len - 258 * 256);
        add(std::move(c));
    }
    add(pipeline_like_text("every RC4 flag set", rng, k_max_data_len, [](uint32_t) { return true; }));
    // The run lengths include 256, 257 and 276, which come close to the number of blocks in a text
    // of maximum length.
    for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 12u, 16u, 24u, 25u, 26u, 40u, 256u, 257u, 276u})
        add(pipeline_like_text("runs of " + std::to_string(n) + " blocks", rng, k_max_data_len, runs_of(n)));
    add(pipeline_like_text("one run of every block", rng, k_max_data_len, never));
    add(pipeline_like_text("runs of 5, small alphabet", rng, k_max_data_len, runs_of(5), 1, 2));
    add(pipeline_like_text("runs of 30, alphabet of 4", rng, k_max_data_len, runs_of(30), 7, 10));
    {
        // 276 identical blocks (no flag), then the same again with a flag every 4 blocks
        auto c = pipeline_like_text("identical blocks", rng, k_max_data_len, never);
        // Copies block 0 into every later block; the last block, which may be partial, is copied
        // only as far as len.
        for (uint32_t b = 1; b * 256 < c.len; ++b)
            for (uint32_t i = 0; i < 256 && b * 256 + i < c.len; ++i) c.data[b * 256 + i] = c.data[i];
        add(c);
        c.name = "identical blocks in runs of 4";
        // The same data again, now with a flag on every fourth of the k_data_blocks blocks.
        for (uint32_t b = 0; b < k_data_blocks; ++b) c.flags[b] = b % 4 == 0;
        add(std::move(c));
    }
    {
        auto c = pipeline_like_text("600 zero bytes inside", rng, k_max_data_len, pipeline_flags(rng), 1, 255);
        std::fill(c.data.begin() + 30000, c.data.begin() + 30600, 0);
        add(std::move(c));
    }
    {
        // The shorter suffix "x" prefixes "x" + 600 zeros + "x": only the end of
        // the text, not the padding, may decide their order.
        suffix_text_case c;
        c.name = "prefix before 600 zeros";
        c.len = 602;
        c.data.assign(c.len, 0);
        c.data[0] = c.data[601] = 7;
        // Padding is written after the 602 bytes, and the expected order must come from the text
        // itself, not from the padding.
        write_padding(c.data, c.len);
        add(std::move(c));
    }
    {
        auto c = pipeline_like_text("repeated tail after 700 zeros", rng, 4000, never, 1, 255);
        std::fill(c.data.begin() + 1000, c.data.begin() + 1700, 0);
        // Copies the last 300 bytes to offset 700, so the text's tail appears again just before
        // the 700-byte zero run.
        std::copy(c.data.begin() + 3700, c.data.begin() + 4000, c.data.begin() + 700);
        add(std::move(c));
    }
    for (const auto& c : cases) {
        expect_reference_order(c);
        if (HasFailure()) return;
    }
}

TEST(SuffixArray, DigestOfTheContextIsSha256OfTheReferenceArray)
{
    std::mt19937_64 rng(99);
    auto ctx = std::make_unique<pow_context>();
    // This context is never passed through pow_context_init, so data_pointer is pointed at data by
    // hand.
    ctx->data_pointer = ctx->data;
    for (int i = 0; i < 8; ++i) {
        const uint32_t len = random_len(rng);
        const auto c = pipeline_like_text("context " + std::to_string(i), rng, len, pipeline_flags(rng));
        std::copy(c.data.begin(), c.data.end(), ctx->data);
        std::copy(c.flags.begin(), c.flags.end(), ctx->rc4_flags);
        uint8_t out[32];
        suffix_array_digest(*ctx, c.len, out);
        // reference_digest is the expected value: the SHA-256 of libdivsufsort's array for the
        // same bytes.
        const auto want = reference_digest(c.data.data(), c.len);
        EXPECT_EQ(bytes_to_hex(out, 32), bytes_to_hex(want)) << c.name;
    }
}

TEST(SuffixArray, GroupRuleAtItsEdges)
{
    struct row {
        uint32_t size, runs;
        group_action action;
    };
    // The edges: one run keeps, two runs merge the pair, and from three runs on the choice depends
    // on size against runs. With three runs, 10 entries sort but 11 merge_all; with 12 entries, 9
    // runs sort but 8 merge_all; past 3072 runs the rule always sorts.
    const row rows[] = {
        {1, 1, group_action::keep},       {5, 1, group_action::keep},
        {2, 2, group_action::merge_two},  {40, 2, group_action::merge_two},
        {10, 3, group_action::sort},      {11, 3, group_action::merge_all},
        {12, 9, group_action::sort},      {12, 8, group_action::merge_all},
        {4000, 3000, group_action::sort}, {8000, 3072, group_action::merge_all},
        {9000, 3073, group_action::sort},  // more runs than lengths are kept for
    };
    for (const row& r : rows)
        EXPECT_EQ(choose_group_action(r.size, r.runs), r.action) << r.size << " entries in " << r.runs << " runs";

    // The same shapes built in real texts: one key (01 02 03) that occurs only at
    // offset 100 of the blocks of chosen runs, one pair per run.
    struct shape {
        std::vector<uint32_t> run_blocks;
        uint32_t size;
    };
    // Each shape rebuilds a row above: {4,3,3} has 10 entries in 3 runs, {4,4,3} has 11 in 3, and
    // the last two have 12 entries in 9 and 8 runs.
    const shape shapes[] = {{{4, 3, 3}, 10}, {{4, 4, 3}, 11}, {{4, 1, 1, 1, 1, 1, 1, 1, 1}, 12},
                            {{5, 1, 1, 1, 1, 1, 1, 1}, 12}};
    std::mt19937_64 rng(5);
    for (const shape& s : shapes) {
        std::vector<uint32_t> starts;  // first block of each marked run
        // Runs start at block 3, with two unmarked blocks between runs (next += n + 2).
        uint32_t next = 3;
        for (uint32_t n : s.run_blocks) {
            starts.push_back(next);
            next += n + 2;
        }
        auto flag_at = [&](uint32_t b) {
            for (size_t i = 0; i < starts.size(); ++i)
                if (b == starts[i] || b == starts[i] + s.run_blocks[i]) return true;
            return false;
        };
        auto c = pipeline_like_text("group of " + std::to_string(s.size) + " in " +
                                        std::to_string(s.run_blocks.size()) + " runs",
                                    rng, k_min_data_len, flag_at, 16, 255);
        for (size_t i = 0; i < starts.size(); ++i)
            for (uint32_t b = starts[i]; b < starts[i] + s.run_blocks[i]; ++b) {
                c.data[b * 256 + 100] = 1;
                c.data[b * 256 + 101] = 2;
                c.data[b * 256 + 102] = 3;
            }
        SCOPED_TRACE(c.name);

        std::vector<suffix_pair> pairs(c.len + 1);
        std::vector<uint32_t> positions(c.len);
        std::vector<suffix_pair> scratch(c.len);
        std::vector<uint32_t> histograms(8192);
        const suffix_text text{c.data.data(), c.len};
        const auto count = static_cast<uint32_t>(
            build_suffix_keys(c.flags.data(), pairs.data(), text, positions.data(), c.len));
        // The pairs are sorted by their 24-bit key, so all pairs with one key end up next to each
        // other.
        radix_sort_pairs24(pairs.data(), count, scratch.data(), histograms.data());
        uint32_t size = 0, runs = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (pairs[i].key == 0x010203) {
                // The bits of run above k_pair_index_bits hold how many positions the run covers;
                // their sum is the size of the group.
                size += pairs[i].run >> k_pair_index_bits;
                ++runs;
            }
        EXPECT_EQ(size, s.size);
        EXPECT_EQ(runs, s.run_blocks.size());
        expect_reference_order(c);
    }
}

TEST(SuffixArray, FlushesAfterTheCloseThatReaches4064)
{
    // Trailing zeros open the array; the three smallest keys each hold one
    // position, so after the k-th close zeros + k entries are pending.
    struct row {
        uint32_t zeros;
        uint32_t closes_before_flush;
    };
    // The rows fit a flush after the close that brings pending entries to 4064 or more: 4061 zeros
    // need 3 closes, 4063 needs 1, and 4064 or 9000 flush after the first close.
    const row rows[] = {{4061, 3}, {4062, 2}, {4063, 1}, {4064, 1}, {9000, 1}};
    std::mt19937_64 rng(11);
    for (const row& r : rows) {
        auto c = pipeline_like_text("zeros " + std::to_string(r.zeros), rng, k_min_data_len,
                                    pipeline_flags(rng), 16, 255);
        zero_tail(c, r.zeros);
        // The single bytes 1, 2 and 3 are the three smallest nonzero keys, each at one position,
        // since the other bytes are 16..255.
        c.data[1000] = 1;
        c.data[2000] = 2;
        c.data[3000] = 3;
        SCOPED_TRACE(c.name);
        const streamed s = stream(c);
        ASSERT_GE(s.chunks.size(), 2u);
        // The first chunk holds the zero-suffixes plus one entry for each close before the flush.
        EXPECT_EQ(s.chunks[0], r.zeros + r.closes_before_flush);
        expect_reference_order(c);
    }
}

TEST(SuffixArray, FitsTheStackItDeclares)
{
    std::mt19937_64 rng(3);
    const auto c = pipeline_like_text("worker stack", rng, k_max_data_len, pipeline_flags(rng));
    streamed s;
    boost::thread::attributes attributes;
    // The thread gets the stack size the stage declares plus 64 KiB, and the whole stream runs on
    // that stack.
    attributes.set_stack_size(k_suffix_array_stack + 64 * 1024);
    boost::thread worker(attributes, [&] { suffix_array_stream(c.data.data(), c.flags.data(), c.len, record, &s); });
    worker.join();
    // The array built on the limited stack must equal the reference array exactly.
    EXPECT_EQ(s.entries, reference_suffix_array(c.data.data(), c.len));
}

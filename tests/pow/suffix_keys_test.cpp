// The pieces of the suffix-array stage on their own: the comparator, the
// sorting networks, the key builders' pairs and the radix sort of the pairs.
#include "pow/sorting_network.h"
#include "pow/suffix_array_internal.h"
#include "support/suffix_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace {

// Builds a test case from raw bytes: the bytes double as its name, len is their count, and
// write_padding then appends padding after the len bytes.
suffix_text_case text_of(const std::string& bytes)
{
    suffix_text_case c;
    c.name = bytes;
    c.len = static_cast<uint32_t>(bytes.size());
    c.data.assign(bytes.begin(), bytes.end());
    write_padding(c.data, c.len);
    return c;
}

// Runs every check of a key build over a text: the positions form a
// permutation, every pair's slice shares the pair's key and is in suffix order.
struct key_build {
    std::vector<suffix_pair> pairs;
    std::vector<uint32_t> positions;
    uint32_t count = 0;
};

// Builds the pairs for one case, checks them and returns them so that callers can make further
// checks.
key_build build_and_check(const suffix_text_case& c)
{
    const uint32_t nonzero_len = count_nonzero_len(c.data.data(), c.len);
    key_build b;
    // The pair array gets one slot more than nonzero_len for the terminating pair. Both arrays
    // start as all-ones, so any slot the builder leaves unwritten shows up: a stray 0xFFFFFFFF
    // position breaks the permutation check, and a missing terminator fails the two zero checks.
    b.pairs.assign(nonzero_len + 1, {0xFFFFFFFF, 0xFFFFFFFF});
    b.positions.assign(nonzero_len, 0xFFFFFFFF);
    const suffix_text text{c.data.data(), c.len};
    b.count = static_cast<uint32_t>(build_suffix_keys(c.flags.data(), b.pairs.data(), text, b.positions.data(),
                                                      nonzero_len));
    EXPECT_LE(b.count, nonzero_len);
    EXPECT_EQ(b.pairs[b.count].key, 0u);
    EXPECT_EQ(b.pairs[b.count].run, 0u);

    std::vector<uint32_t> sorted = b.positions;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> all(nonzero_len);
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(sorted, all) << "run_positions is not a permutation";

    uint32_t covered = 0;
    for (uint32_t i = 0; i < b.count; ++i) {
        // run packs the slice length above k_pair_index_bits and the slice start below it; 1 <<
        // k_pair_index_bits | 7, for instance, is a slice of one position starting at index 7.
        const uint32_t len = b.pairs[i].run >> k_pair_index_bits;
        const uint32_t s = b.pairs[i].run & k_pair_index_mask;
        // Slices must follow each other with no gap or overlap, so each start equals the total
        // length of the slices before it.
        EXPECT_EQ(s, covered) << "pairs do not tile run_positions in order";
        covered += len;
        for (uint32_t j = s; j < s + len; ++j) {
            EXPECT_EQ(suffix_key(c.data.data(), b.positions[j]), b.pairs[i].key) << "pair " << i;
            if (j > s) {
                // Within a slice, each position must sort before the next one by compare_suffixes.
                EXPECT_TRUE(compare_suffixes(text, b.positions[j - 1], b.positions[j])) << "pair " << i;
            }
        }
        // HasFailure covers the whole test, so an earlier failure, even from another case, also
        // ends the loop after the first pair; this keeps one bad build from flooding the output.
        if (testing::Test::HasFailure()) break;
    }
    // With the tiling check, this proves that every position lies in exactly one pair.
    EXPECT_EQ(covered, nonzero_len);
    return b;
}

}  // namespace

TEST(SuffixCompare, PlainLexicographicOrderWithProperPrefixFirst)
{
    struct row {
        std::string text;
        uint32_t a, b;
        bool a_first;
    };
    const std::string zeros600(600, '\0');
    // Each row asks whether the suffix at a sorts before the suffix at b; for "aa" with a = 1 and
    // b = 0, the suffix "a" is a proper prefix of "aa", so it comes first and a_first is true.
    const row rows[] = {
        {"ba", 0, 1, false},                      // "ba" after "a"
        {"ab", 0, 1, true},                       // "ab" before "b"
        {"aa", 1, 0, true},                       // "a" prefixes "aa"
        {"abcdefghXabcdefghY", 0, 9, true},       // first difference in the second word
        {"abcdefgh\x80" "abcdefgh\x7f", 0, 9, false},  // bytes are unsigned
        {"\x07" + zeros600 + "\x07", 601, 0, true},    // a prefix before 600 zeros, not the padding's 0xFF
        {"\x07" + zeros600 + "\x07", 0, 601, false},
        {"x" + std::string(700, '\0') + "x" + std::string(10, '\0'), 701, 0, true},
    };
    for (const row& r : rows) {
        const auto c = text_of(r.text);
        const suffix_text text{c.data.data(), c.len};
        EXPECT_EQ(compare_suffixes(text, r.a, r.b), r.a_first) << "positions " << r.a << ", " << r.b;
    }
}

TEST(SortingNetwork, SortsEveryZeroOneInput)
{
    // By the 0-1 principle a network that sorts every 0/1 input sorts all
    // inputs; 64 inputs at once, one bit lane each.
#ifdef KESTRUNE_SANITIZED
    constexpr uint32_t largest = 22;
#else
    // Sanitized builds stop at 22 inputs, since the batch count doubles with each extra input.
    constexpr uint32_t largest = k_max_network_blocks;
#endif
    // Instantiates one lambda for each n from 2 to k_max_network_blocks through a comma fold over
    // the index pack, because k_sorting_network takes n as a template argument; an n above largest
    // is still compiled but returns at once.
    [&]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        (
            [&] {
                constexpr uint32_t n = I + 2;
                if (n > largest) return;
                const auto& net = k_sorting_network<n>;
                // The 2^n inputs are packed 64 per batch, rounded up: n = 8 gives (256 + 63) / 64
                // = 4 batches, and any n below 6 gives one batch whose repeated lanes do no harm.
                for (uint64_t batch = 0; batch < ((1ull << n) + 63) / 64; ++batch) {
                    // wire w of input x carries bit w of x, x = batch * 64 + lane
                    constexpr uint64_t lane_bits[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull,
                                                       0xF0F0F0F0F0F0F0F0ull, 0xFF00FF00FF00FF00ull,
                                                       0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
                    uint64_t wires[n];
                    for (uint32_t w = 0; w < n; ++w)
                        wires[w] = w < 6 ? lane_bits[w] : ((batch >> (w - 6) & 1) ? ~0ull : 0);
                    for (const auto& c : net) {
                        // On 0/1 values AND is the minimum and OR the maximum, so each comparator
                        // moves the smaller value to c.lo and the larger to c.hi in all 64 lanes
                        // at once.
                        const uint64_t lo = wires[c.lo] & wires[c.hi];
                        wires[c.hi] |= wires[c.lo];
                        wires[c.lo] = lo;
                    }
                    // Ascending order means no lane has a 1 on wire w above a 0 on wire w + 1.
                    for (uint32_t w = 0; w + 1 < n; ++w)
                        ASSERT_EQ(wires[w] & ~wires[w + 1], 0u) << n << " inputs, batch " << batch;
                }
            }(),
            ...);
    }(std::make_integer_sequence<uint32_t, k_max_network_blocks - 1>{});
}

TEST(SortingNetwork, SortsWordsLikeTheReorder)
{
    std::mt19937_64 rng(1);
    uint32_t words[25];
    for (int round = 0; round < 200; ++round) {
        // Each word puts a value from 0 to 3 at bit 24, its index r at bits 16 and up, and a
        // random low byte; the index makes all 25 words distinct, so the sorted result is unique
        // and std::sort gives the exact expected array.
        for (uint32_t r = 0; r < 25; ++r) words[r] = static_cast<uint32_t>(rng() % 4) << 24 | r << 16 | (rng() & 0xFF);
        std::vector<uint32_t> want(words, words + 25);
        std::sort(want.begin(), want.end());
        network_sort<25>(words);
        ASSERT_EQ(std::vector<uint32_t>(words, words + 25), want);
    }
}

TEST(SuffixKeys, PairsAreSortedSlicesForEveryRunLength)
{
    std::mt19937_64 rng(17);
    // Flags are set on blocks whose index is a multiple of n, so n sets the spacing between
    // flagged blocks; each n is checked on a full-length text and on a shorter text with a
    // two-symbol alphabet.
    for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 9u, 13u, 25u, 26u, 255u, 256u, 257u, 276u}) {
        auto c = pipeline_like_text("runs of " + std::to_string(n), rng, k_max_data_len,
                                    [n](uint32_t b) { return b % n == 0; });
        SCOPED_TRACE(c.name);
        build_and_check(c);
        // A small alphabet makes many equal keys and long common prefixes.
        c = pipeline_like_text("runs of " + std::to_string(n) + ", alphabet 2", rng, 20000,
                               [n](uint32_t b) { return b % n == 0; }, 1, 2);
        build_and_check(c);
        // Stops at the first run length that fails, which keeps the log to one case.
        if (HasFailure()) return;
    }
}

TEST(SuffixKeys, RunsTailAndTrailingZeros)
{
    std::mt19937_64 rng(23);
    const auto every = [](uint32_t) { return true; };
    const auto never = [](uint32_t) { return false; };
    {
        // Every flag set: one-block runs, one pair per position, in position order.
        const auto c = pipeline_like_text("every flag", rng, k_max_data_len, every, 1, 255);
        const auto b = build_and_check(c);
        ASSERT_EQ(b.count, c.len);
        // Pair i must read 1 << k_pair_index_bits | i, that is length one and start i; the fourth
        // pair, for example, starts at 3.
        for (uint32_t i = 0; i < b.count; ++i) ASSERT_EQ(b.pairs[i].run, 1u << k_pair_index_bits | i);
    }
    {
        // Below one block: tail positions only, each its own pair.
        auto c = pipeline_like_text("tail only", rng, 1000, never, 1, 255);
        // Zeroing bytes 200 to 999 leaves 200 nonzero bytes, so nonzero_len is 200 and the builder
        // must return 200 single-position pairs.
        std::fill(c.data.begin() + 200, c.data.begin() + 1000, 0);
        const auto b = build_and_check(c);
        ASSERT_EQ(b.count, 200u);
        for (uint32_t i = 0; i < b.count; ++i) ASSERT_EQ(b.pairs[i].run, 1u << k_pair_index_bits | i);
    }
    {
        // 276 identical blocks in one run: offsets 0..253 give one pair of all 276.
        auto c = pipeline_like_text("identical", rng, 276 * 256, never, 1, 255);
        // Copying each byte from 256 places earlier makes every block a copy of block 0.
        for (uint32_t p = 256; p < c.len; ++p) c.data[p] = c.data[p - 256];
        const auto b = build_and_check(c);
        uint32_t whole = 0;
        // Counts the pairs whose length field is 276, the number of blocks.
        for (uint32_t i = 0; i < b.count; ++i) whole += (b.pairs[i].run >> k_pair_index_bits) == 276;
        EXPECT_GE(whole, 254u);
    }
    {
        // Flags on block 0 and beyond the last block change nothing.
        auto c = pipeline_like_text("outer flags", rng, 10 * 256 + 17, never, 1, 255);
        const auto plain = build_and_check(c);
        c.flags[0] = 1;
        for (uint32_t b = 10; b < k_data_blocks; ++b) c.flags[b] = 1;
        const auto flagged = build_and_check(c);
        // Equal counts and identical positions show that the extra flags changed neither the
        // number of pairs nor the order.
        ASSERT_EQ(plain.count, flagged.count);
        EXPECT_EQ(plain.positions, flagged.positions);
    }
}

TEST(RadixSortPairs, AscendingBigEndianKeysAndStable)
{
    std::mt19937_64 rng(29);
    // Counts 0 to 3 check the edges; 1000 and 70000 check larger inputs.
    for (uint32_t count : {0u, 1u, 2u, 3u, 1000u, 70000u}) {
        std::vector<suffix_pair> pairs(count + 1);
        for (uint32_t i = 0; i < count; ++i)
            pairs[i] = {static_cast<uint32_t>(rng() % (count < 100 ? 4 : 1u << 24)), i};  // run = input order
        // pairs[count] is a terminator that the sort must leave with run 0.
        pairs[count] = {0, 0};
        std::vector<suffix_pair> want(pairs.begin(), pairs.begin() + count);
        // From two pairs up, the expected keys have their three low bytes reversed, so 0x010203
        // becomes 0x030201, and they are sorted by that value; with fewer pairs the keys stay as
        // given.
        if (count >= 2)
            for (auto& p : want)
                p.key = (p.key & 0xFF) << 16 | (p.key & 0xFF00) | (p.key >> 16 & 0xFF);
        // stable_sort keeps equal keys in input order, and the radix sort must match that order.
        std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.key < b.key; });
        std::vector<suffix_pair> scratch(count);
        // scratch holds count pairs and histograms holds 8192 words, the two buffers
        // radix_sort_pairs24 is given.
        std::vector<uint32_t> histograms(8192);
        radix_sort_pairs24(pairs.data(), count, scratch.data(), histograms.data());
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(pairs[i].key, want[i].key) << count << " pairs, entry " << i;
            ASSERT_EQ(pairs[i].run, want[i].run) << count << " pairs, entry " << i;
        }
        EXPECT_EQ(pairs[count].run, 0u);
    }
}

TEST(MergeRuns, MergesAnyRunLayoutIntoSuffixOrder)
{
    std::mt19937_64 rng(31);
    // A 5000-byte text with no flags set; the merge needs only the text and its suffix order.
    auto c = pipeline_like_text("merge", rng, 5000, [](uint32_t) { return false; }, 1, 3);
    const suffix_text text{c.data.data(), c.len};
    auto less = [&](uint32_t a, uint32_t b) { return compare_suffixes(text, a, b); };
    std::vector<uint32_t> pool(c.len);
    std::iota(pool.begin(), pool.end(), 0u);
    for (int round = 0; round < 300; ++round) {
        std::shuffle(pool.begin(), pool.end(), rng);  // distinct positions across all runs
        // Between 3 and 22 runs of 1 to 12 positions each, at most 264 positions, well under the
        // 5000 in the pool.
        const uint32_t runs = 3 + static_cast<uint32_t>(rng() % 20);
        std::vector<uint32_t> lengths(runs), entries;
        for (auto& len : lengths) {
            len = 1 + static_cast<uint32_t>(rng() % 12);
            const size_t at = entries.size();
            // Each run takes the next len positions of the shuffled pool and is sorted by suffix
            // on its own, so every run handed to merge_runs is already in suffix order.
            entries.insert(entries.end(), pool.begin() + at, pool.begin() + at + len);
            std::sort(entries.begin() + at, entries.end(), less);
        }
        std::vector<uint32_t> want = entries;
        std::sort(want.begin(), want.end(), less);
        std::vector<uint32_t> starts(runs), scratch(entries.size());
        // merge_runs must leave the entries in full suffix order in place, given the run lengths
        // and buffers sized to the run count and the entry count.
        merge_runs(text, entries.data(), lengths.data(), runs, starts.data(), scratch.data());
        ASSERT_EQ(entries, want) << "round " << round;
    }
}

// Ordering pieces of the suffix-array stage: the 24-bit radix sort of the
// pairs, and sorting or merging the suffixes of one key.
#include "pow/suffix_array_internal.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Sorts the pairs by a 24-bit key in two stable counting passes of 12 bits each, low half first.
// Scratch holds the pairs between the passes, and histograms holds two 4096-entry tables. Each
// pair leaves with its key replaced by the byte-reversed form.
void radix_sort_pairs24(suffix_pair* pairs, uint32_t count, suffix_pair* scratch, uint32_t* histograms)
{
    if (count < 2) return;
    uint32_t* const lo = histograms;
    uint32_t* const hi = histograms + 4096;
    std::memset(histograms, 0, 2 * 4096 * sizeof(uint32_t));
    for (uint32_t i = 0; i < count; ++i) {
        // (k & 0xFF) << 16 | (k & 0xFF00) | (k >> 16 & 0xFF) for a 24-bit key
        const uint32_t big = __builtin_bswap32(pairs[i].key) >> 8;
        pairs[i].key = big;
        ++lo[big & 0xFFF];
        ++hi[big >> 12];
    }
    uint32_t sum_lo = 0;
    uint32_t sum_hi = 0;
    // Exclusive prefix sums turn the counts into each bucket's first output index; for example,
    // counts 2, 0, 3 become 0, 2, 2.
    for (uint32_t i = 0; i < 4096; ++i) {
        const uint32_t a = lo[i];
        const uint32_t b = hi[i];
        lo[i] = sum_lo;
        hi[i] = sum_hi;
        sum_lo += a;
        sum_hi += b;
    }
    for (uint32_t i = 0; i < count; ++i) scratch[lo[pairs[i].key & 0xFFF]++] = pairs[i];
    // The first pass is stable, so pairs with equal high halves stay in low-half order, which
    // gives full 24-bit order.
    for (uint32_t i = 0; i < count; ++i) pairs[hi[scratch[i].key >> 12]++] = scratch[i];
}

// Sorts suffix positions by compare_suffixes. Two or three entries take one to three comparisons
// inline, and longer ranges go to std::sort.
void sort_suffixes(const suffix_text& text, uint32_t* first, uint32_t* last)
{
    const auto n = last - first;
    if (n <= 1) return;
    if (n == 2) {
        if (compare_suffixes(text, first[1], first[0])) std::swap(first[0], first[1]);
        return;
    }
    if (n == 3) {
        if (compare_suffixes(text, first[1], first[0])) std::swap(first[0], first[1]);
        const uint32_t third = first[2];
        // The first two are already ordered here, so third is inserted by shifting each larger
        // entry up one place.
        if (compare_suffixes(text, third, first[1])) {
            first[2] = first[1];
            if (compare_suffixes(text, third, first[0])) {
                first[1] = first[0];
                first[0] = third;
            } else {
                first[1] = third;
            }
        }
        return;
    }
    std::sort(first, last, [&text](uint32_t a, uint32_t b) { return compare_suffixes(text, a, b); });
}

// Merges, in place, a sorted first run of total - second_len entries with the sorted second run
// that follows it; scratch must hold total entries.
void merge_two_runs(const suffix_text& text, uint32_t* base, uint32_t second_len, uint32_t total,
                    uint32_t* scratch)
{
    if (total == 2) {
        if (compare_suffixes(text, base[1], base[0])) std::swap(base[0], base[1]);
        return;
    }
    const uint32_t first_len = total - second_len;
    // The first run's last entry precedes the second run's first, so the whole range is already in
    // order.
    if (compare_suffixes(text, base[first_len - 1], base[first_len])) return;
    // The second run's last entry precedes the first run's first, so the two runs only swap places
    // as blocks.
    if (compare_suffixes(text, base[total - 1], base[0])) {
        std::memcpy(scratch, base + first_len, second_len * sizeof(uint32_t));
        std::memcpy(scratch + second_len, base, first_len * sizeof(uint32_t));
        std::memcpy(base, scratch, total * sizeof(uint32_t));
        return;
    }
    const uint32_t* a = base;
    const uint32_t* const a_end = base + first_len;
    const uint32_t* b = a_end;
    const uint32_t* const b_end = base + total;
    uint32_t* out = scratch;
    while (a != a_end && b != b_end) {
        if (compare_suffixes(text, *a, *b))
            *out++ = *a++;
        else
            *out++ = *b++;
    }
    while (a != a_end) *out++ = *a++;
    while (b != b_end) *out++ = *b++;
    std::memcpy(base, scratch, total * sizeof(uint32_t));
}

// Merges runs adjacent sorted runs in rounds of pairwise merges until one is left; each round
// halves the count, rounding up, so 5 runs become 3, then 2, then 1.
void merge_runs(const suffix_text& text, uint32_t* base, uint32_t* lengths, uint32_t runs, uint32_t* starts,
                uint32_t* scratch)
{
    uint32_t at = 0;
    for (uint32_t i = 0; i < runs; ++i) {
        starts[i] = at;
        at += lengths[i];
    }
    while (runs > 1) {
        const uint32_t f = runs / 2;
        for (uint32_t i = 0; i < f; ++i) {
            const uint32_t total = lengths[2 * i] + lengths[2 * i + 1];
            merge_two_runs(text, base + starts[2 * i], lengths[2 * i + 1], total, scratch);
            // Index i never exceeds 2i, so writing the merged run's place never overwrites an
            // entry still to be read.
            starts[i] = starts[2 * i];
            lengths[i] = total;
        }
        // An odd last run carries into the next round unmerged.
        if (runs % 2 != 0) {
            starts[f] = starts[runs - 1];
            lengths[f] = lengths[runs - 1];
        }
        runs -= f;
    }
}

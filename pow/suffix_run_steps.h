#pragma once
// The walk shared by every key builder of a run of n >= 2 blocks: from offset
// 255 down to 0, write the positions of each offset in rank order, emit one pair
// per stretch of equal keys, then reorder the ranks by the byte in front.
// The builders differ only in the initial order and in how they reorder.
#include "pow/suffix_array_internal.h"

// order: block numbers in rank order, sorted for offset 255 on entry.
// reorder(order, prev): stable sort of order by prev[order[r] << 8], where prev
// points at the byte in front of the current offset of block 0; called only
// when those bytes are not all equal.
// N is the run length when known at compile time (0: use n).
template <uint32_t N, class Reorder>
inline int emit_run_steps(suffix_pair* out, const suffix_text& text, uint32_t* run_positions,
                          uint32_t l, uint32_t n, uint32_t* order, Reorder&& reorder)
{
    if constexpr (N != 0) n = N;
    const uint8_t* const data = text.data;
    const uint8_t* const block0 = data + l;

    // differs[w] != 0 when the run's blocks do not all agree at offset w. Blocks
    // of one run mostly agree, and where three offsets agree every key of the
    // step is the same; where the byte in front agrees the order stays.
    uint8_t differs[k_state_size + 2];
    for (uint32_t w = 0; w < k_state_size; ++w) differs[w] = 0;
    for (uint32_t k = 1; k < n; ++k) {
        const uint8_t* const block = block0 + (k << 8);
        for (uint32_t w = 0; w < k_state_size; ++w) differs[w] |= block[w] ^ block0[w];
    }
    differs[k_state_size] = differs[k_state_size + 1] = 1;  // keys at 254, 255 reach into the next block

    uint32_t starts[N != 0 ? N : k_max_run_blocks];  // position of offset 0 of the block of rank r
    for (uint32_t r = 0; r < n; ++r) starts[r] = l + (order[r] << 8);

    suffix_pair* const first = out;
    uint32_t slot = l;  // index in run_positions of the current offset's rank 0
    for (uint32_t w = k_state_size; w-- > 0;) {
        uint32_t* const slots = run_positions + (slot - l);
        for (uint32_t r = 0; r < n; ++r) slots[r] = starts[r] + w;
        if ((differs[w] | differs[w + 1] | differs[w + 2]) == 0) {
            *out++ = {suffix_key(data, starts[0] + w), n << k_pair_index_bits | slot};
        } else {
            uint32_t group_key = suffix_key(data, starts[0] + w);
            uint32_t group_start = 0;
            for (uint32_t r = 1; r < n; ++r) {
                const uint32_t key = suffix_key(data, starts[r] + w);
                if (key != group_key) {
                    *out++ = {group_key, (r - group_start) << k_pair_index_bits | (slot + group_start)};
                    group_key = key;
                    group_start = r;
                }
            }
            *out++ = {group_key, (n - group_start) << k_pair_index_bits | (slot + group_start)};
        }
        slot += n;
        if (w > 0 && differs[w - 1] != 0) {
            reorder(order, block0 + w - 1);
            for (uint32_t r = 0; r < n; ++r) starts[r] = l + (order[r] << 8);
        }
    }
    return static_cast<int>(out - first);
}

// Straight-line insertion by previous byte for very short runs; strict less
// keeps equal bytes in their current rank.
template <uint32_t N>
inline void insertion_by_prev_byte(uint32_t* order, const uint8_t* prev)
{
    uint8_t bytes[N];
    for (uint32_t r = 0; r < N; ++r) bytes[r] = prev[order[r] << 8];
    for (uint32_t i = 1; i < N; ++i) {
        const uint8_t b = bytes[i];
        const uint32_t k = order[i];
        uint32_t j = i;
        while (j > 0 && b < bytes[j - 1]) {
            bytes[j] = bytes[j - 1];
            order[j] = order[j - 1];
            --j;
        }
        bytes[j] = b;
        order[j] = k;
    }
}

// Orders the n suffixes at offset 255 of the run's blocks by insertion.
inline void initial_order_by_insertion(const suffix_text& text, uint32_t l, uint32_t n, uint32_t* order)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t p = l + (i << 8) + 255;
        uint32_t j = i;
        while (j > 0 && compare_suffixes(text, p, l + (order[j - 1] << 8) + 255)) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
    }
}

// Orders the n suffixes at offset 255 with sort_suffixes.
inline void initial_order_by_sort(const suffix_text& text, uint32_t l, uint32_t n, uint32_t* order)
{
    for (uint32_t k = 0; k < n; ++k) order[k] = l + (k << 8) + 255;
    sort_suffixes(text, order, order + n);
    for (uint32_t r = 0; r < n; ++r) order[r] = (order[r] - l) >> 8;
}

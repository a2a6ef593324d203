// Suffix keys: splits the data into block runs at the RC4 flags and lets one
// key builder per run emit pairs whose slices of run_positions are already in
// suffix order.
#include "pow/suffix_array_internal.h"
#include "pow/suffix_run_steps.h"

#include <algorithm>

// Example: bytes 5, 0, 0 with data_len 3 give 1, and all-zero data gives 0.
uint32_t count_nonzero_len(const uint8_t* data, uint32_t data_len)
{
    uint32_t n = data_len;
    while (n > 0 && data[n - 1] == 0) --n;
    return n;
}

int build_keys_2blocks(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l)
{
    uint32_t order[2] = {0, 1};
    // Starts from the order of the suffixes beginning at each block's last byte, with block 1
    // first when its suffix is smaller.
    if (compare_suffixes(text, l + 256 + 255, l + 255)) std::swap(order[0], order[1]);
    // The reorder swaps the two block numbers only when the second block's byte at prev is
    // strictly smaller, so equal bytes keep their order.
    return emit_run_steps<2>(out, text, run_positions, l, 2, order, [](uint32_t* o, const uint8_t* prev) {
        if (prev[o[1] << 8] < prev[o[0] << 8]) std::swap(o[0], o[1]);
    });
}

int build_keys_3blocks(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l)
{
    uint32_t order[3];
    initial_order_by_insertion(text, l, 3, order);
    return emit_run_steps<3>(out, text, run_positions, l, 3, order, insertion_by_prev_byte<3>);
}

int build_keys_4blocks(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l)
{
    uint32_t order[4];
    initial_order_by_insertion(text, l, 4, order);
    return emit_run_steps<4>(out, text, run_positions, l, 4, order, insertion_by_prev_byte<4>);
}

namespace {

// Stable reorder of a long run by sorting (previous byte, rank, block) words:
// reorder_word for ranks below 256, 64-bit words with wider fields beyond.
template <class Word>
int build_keys_long(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l,
                    uint32_t n)
{
    constexpr uint32_t rank_shift = sizeof(Word) == 4 ? 16 : 32;
    constexpr uint32_t byte_shift = sizeof(Word) == 4 ? 24 : 48;
    uint32_t order[k_max_run_blocks];
    initial_order_by_sort(text, l, n, order);
    return emit_run_steps<0>(out, text, run_positions, l, n, order, [n](uint32_t* o, const uint8_t* prev) {
        Word words[k_max_run_blocks];
        for (uint32_t r = 0; r < n; ++r)
            words[r] = static_cast<Word>(prev[o[r] << 8]) << byte_shift | static_cast<Word>(r) << rank_shift | o[r];
        // Ranks are distinct, so sorting whole words orders blocks by previous byte and keeps rank
        // order on ties: o {2, 0, 1} with bytes 7, 3, 7 becomes {0, 2, 1}.
        std::sort(words, words + n);
        for (uint32_t r = 0; r < n; ++r) o[r] = static_cast<uint32_t>(words[r] & 0xFFFF);
    });
}

}  // namespace

int build_keys_nblocks(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l,
                       uint32_t n)
{
    // Ranks reach n - 1, so runs of up to 256 blocks fit the 8-bit rank field of reorder_word.
    if (n <= 256) return build_keys_long<reorder_word>(out, text, run_positions, l, n);
    return build_keys_long<uint64_t>(out, text, run_positions, l, n);
}

int build_suffix_keys(const uint8_t* rc4_flags, suffix_pair* pairs, const suffix_text& text,
                      uint32_t* run_positions, uint32_t nonzero_len)
{
    const uint8_t* const data = text.data;
    suffix_pair* out = pairs;
    // Only whole blocks of the nonzero prefix form runs: nonzero_len 65,800 gives 257 blocks and
    // leaves 8 bytes for the loop at the end.
    const uint32_t blocks = nonzero_len >> 8;
    uint32_t g = 0;
    for (uint32_t i = 1; i <= blocks; ++i) {
        // A run closes before each block whose RC4 flag is set, and at the last whole block; flags
        // 0, 0, 1, 0, 0 over five blocks give runs of 2 and 3 blocks.
        if (i != blocks && rc4_flags[i] == 0) continue;
        const uint32_t n = i - g;
        const uint32_t l = g << 8;
        uint32_t* const positions = run_positions + l;
        // A one-block run needs no reordering: each position is its own one-entry slice, and its
        // key is its first three bytes.
        if (n == 1) {
            for (uint32_t w = 0; w < k_state_size; ++w) {
                positions[w] = l + w;
                *out++ = {suffix_key(data, l + w), 1u << k_pair_index_bits | (l + w)};
            }
        } else if (n == 2) {
            out += build_keys_2blocks(out, text, positions, l);
        } else if (n == 3) {
            out += build_keys_3blocks(out, text, positions, l);
        } else if (n == 4) {
            out += build_keys_4blocks(out, text, positions, l);
        } else if (n <= k_max_network_blocks) {
            out += build_keys_network(out, text, positions, l, n);
        } else {
            out += build_keys_nblocks(out, text, positions, l, n);
        }
        g = i;
    }
    // The bytes after the last whole block each become a one-entry pair as well.
    for (uint32_t p = blocks << 8; p < nonzero_len; ++p) {
        run_positions[p] = p;
        *out++ = {suffix_key(data, p), 1u << k_pair_index_bits | p};
    }
    *out = {0, 0};
    // The terminating pair is not counted.
    return static_cast<int>(out - pairs);
}

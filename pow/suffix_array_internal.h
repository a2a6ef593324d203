#pragma once
// Pieces of the suffix-array stage, shared by its source files and the tests.
//
// Order used throughout: plain lexicographic order of unsigned bytes over
// data[0 .. len), a suffix that is a proper prefix of another coming first.
#include "pow/pow_context.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "entries are hashed as little-endian words");

// The text whose suffixes are sorted; data[len .. len + 512) is the zero padding
// (0xFF at +503) that word-wise reads may run into.
struct suffix_text {
    const uint8_t* data;
    uint32_t len;
};

// 8 bytes. key: the first three bytes of every suffix of the pair, data[p] in
// bits 0..7 as built, rewritten big-endian (data[p] in bits 16..23) by the
// radix sort. run: length L << 17 | index s of the first entry in run_positions.
struct suffix_pair {
    uint32_t key;
    uint32_t run;
};

// Longest text whose padding still fits in pow_context.data (the pipeline stays below 70,911).
constexpr uint32_t k_max_text_len = k_data_size - k_data_padding;
// Sorting key of one rank in a run's reorder: previous byte << 24 | rank << 16
// | block number. All distinct, so an ascending sort is the stable sort by
// previous byte; ranks must stay below 256 (longer runs use 64-bit words).
using reorder_word = uint32_t;

constexpr uint32_t k_pair_index_bits = 17;  // s below 131072
constexpr uint32_t k_pair_index_mask = (1u << k_pair_index_bits) - 1;
constexpr uint32_t k_max_run_blocks = k_max_text_len / k_state_size;  // one run spans at most 278 blocks
constexpr uint32_t k_flush_entries = 4064;      // pending entries that trigger a SHA-256 update
constexpr uint32_t k_group_run_capacity = 3072; // runs of one group whose lengths are kept for merging
constexpr uint32_t k_min_network_blocks = 5;    // runs of 5..25 blocks reorder with a sorting network
constexpr uint32_t k_max_network_blocks = 25;

static_assert(k_max_data_len <= k_max_text_len && k_max_text_len == 71168);
static_assert(k_max_text_len <= k_pair_index_mask);
static_assert(k_max_run_blocks == 278);
static_assert(k_max_run_blocks < (1u << (32 - k_pair_index_bits)));

inline uint64_t load_u64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// data[p] | data[p + 1] << 8 | data[p + 2] << 16: one unaligned load, masked.
inline uint32_t suffix_key(const uint8_t* data, uint32_t p)
{
    uint32_t v;
    std::memcpy(&v, data + p, sizeof v);
    return v & 0xFFFFFF;
}

// True when the suffix at a comes before the suffix at b (a != b, both < len).
// Compares eight bytes at a time, eight words per pass. The comparison stops at
// the end of the shorter suffix, so a long stretch of zeros in the data cannot
// let the padding decide the order, and no read goes beyond len + 63.
inline bool compare_suffixes(const suffix_text& text, uint32_t a, uint32_t b)
{
    const uint32_t shorter = text.len - (a > b ? a : b);
    const uint8_t* pa = text.data + a;
    const uint8_t* pb = text.data + b;
    for (uint32_t k = 0;; k += 64) {
        for (uint32_t j = 0; j < 64; j += 8) {
            const uint64_t wa = load_u64(pa + k + j);
            const uint64_t wb = load_u64(pb + k + j);
            if (wa != wb) {
                const uint32_t at = k + j + (static_cast<uint32_t>(std::countr_zero(wa ^ wb)) >> 3);
                if (at >= shorter) return a > b;  // the shorter suffix is a prefix of the other
                return __builtin_bswap64(wa) < __builtin_bswap64(wb);
            }
        }
        if (k + 64 >= shorter) return a > b;
    }
}

// data_len without its trailing zero bytes.
uint32_t count_nonzero_len(const uint8_t* data, uint32_t data_len);

// Key building (block runs). Each returns the number of pairs written.
int build_suffix_keys(const uint8_t* rc4_flags, suffix_pair* pairs, const suffix_text& text,
                      uint32_t* run_positions, uint32_t nonzero_len);
int build_keys_2blocks(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l);
int build_keys_3blocks(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l);
int build_keys_4blocks(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l);
template <uint32_t N>
int build_keys_blocks_n(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l);
int build_keys_nblocks(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l,
                       uint32_t n);
// Picks the build_keys_blocks_n instance for 5 <= n <= 25.
int build_keys_network(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l,
                       uint32_t n);

// Sorting and merging.
void radix_sort_pairs24(suffix_pair* pairs, uint32_t count, suffix_pair* scratch, uint32_t* histograms);
void sort_suffixes(const suffix_text& text, uint32_t* first, uint32_t* last);
void merge_two_runs(const suffix_text& text, uint32_t* base, uint32_t second_len, uint32_t total,
                    uint32_t* scratch);
void merge_runs(const suffix_text& text, uint32_t* base, uint32_t* lengths, uint32_t runs,
                uint32_t* starts, uint32_t* scratch);

// What closing a group of `size` entries in `runs` runs does.
enum class group_action { keep, merge_two, sort, merge_all };

inline group_action choose_group_action(uint32_t size, uint32_t runs)
{
    if (runs <= 1) return group_action::keep;
    if (runs == 2) return group_action::merge_two;
    if (size <= 10 || 4 * runs >= 3 * size) return group_action::sort;
    if (runs > k_group_run_capacity) return group_action::sort;  // lengths not kept; same order
    return group_action::merge_all;
}

// Receives finished suffix-array entries in order, in chunks.
using suffix_sink = void (*)(void* context, const uint32_t* entries, uint32_t count);

// The whole stage with an arbitrary sink (SHA-256 in production, a recorder in tests).
void suffix_array_stream(const uint8_t* data, const uint8_t* rc4_flags, uint32_t data_len,
                         suffix_sink sink, void* sink_context);

// Key builders for runs of 5 to 25 blocks: one instance per length, each
// reordering by the previous byte with a fixed sorting network.
#include "pow/sorting_network.h"
#include "pow/suffix_array_internal.h"
#include "pow/suffix_run_steps.h"

#include <utility>

// For a run of N blocks, sorts the blocks' offset-255 suffixes with sort_suffixes and then hands
// the walk to emit_run_steps, which calls the lambda to reorder whenever the byte in front
// differs; the result is the number of pairs written.
template <uint32_t N>
int build_keys_blocks_n(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l)
{
    static_assert(N >= k_min_network_blocks && N <= k_max_network_blocks);
    uint32_t order[N];
    initial_order_by_sort(text, l, N, order);
    return emit_run_steps<N>(out, text, run_positions, l, N, order, [](uint32_t* o, const uint8_t* prev) {
        reorder_word words[N];
        // Each word holds the previous byte above the current rank above the block number, so one
        // network sort on whole words orders by byte with ties kept in their old rank, which makes
        // the reorder stable; the low byte then gives back the block number.
        for (uint32_t r = 0; r < N; ++r) words[r] = reorder_word{prev[o[r] << 8]} << 24 | r << 16 | o[r];
        network_sort<N>(words);
        for (uint32_t r = 0; r < N; ++r) o[r] = words[r] & 0xFF;
    });
}

namespace {

using blocks_n_builder = int (*)(suffix_pair*, const suffix_text&, uint32_t*, uint32_t);

template <size_t... I>
constexpr auto make_builder_table(std::index_sequence<I...>)
{
    // Entry i is the builder instantiated for N = k_min_network_blocks + i.
    return std::array<blocks_n_builder, sizeof...(I)>{&build_keys_blocks_n<k_min_network_blocks + I>...};
}

constexpr auto k_builders =
    make_builder_table(std::make_index_sequence<k_max_network_blocks - k_min_network_blocks + 1>{});
static_assert(k_builders.size() == 21);

}  // namespace

int build_keys_network(suffix_pair* out, const suffix_text& text, uint32_t* run_positions, uint32_t l,
                       uint32_t n)
{
    // n must lie between k_min_network_blocks and k_max_network_blocks; for example, n equal to
    // k_min_network_blocks selects entry 0.
    return k_builders[n - k_min_network_blocks](out, text, run_positions, l);
}

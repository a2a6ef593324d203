// The suffix-array stage: keys, radix sort, then the groups of equal key in
// ascending order, each put in suffix order and streamed into SHA-256.
#include "pow/suffix_array.h"

#include "pow/suffix_array_internal.h"

#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t k_prefetch_pairs = 16;  // distance of the read-ahead in the group walk
constexpr uint32_t k_copy_block = 8;       // entries a slice copy always moves

// Every buffer of the stage, sized for the longest text; lives on the stack of
// the hashing thread (about 1.41 MiB, of which only what data_len needs is touched).
struct suffix_workspace {
    alignas(64) uint32_t run_positions[k_max_text_len + k_copy_block];
    // one more for the terminating pair, and room to read ahead of the last
    alignas(64) suffix_pair pairs[k_max_text_len + 1 + k_prefetch_pairs];
    // The radix scratch is dead once the pairs are sorted; its room then holds
    // the pending entries (never more than data_len) and the merge scratch (one group).
    union {
        suffix_pair radix_scratch[k_max_text_len];
        struct {
            uint32_t sa_pending[k_max_text_len + k_copy_block];
            uint32_t merge_scratch[k_max_text_len];
        } walk;
    } area;
    uint32_t histograms[2 * 4096];
    uint32_t group_run_lengths[k_group_run_capacity];
    uint32_t run_starts[k_group_run_capacity];
};

static_assert(sizeof(suffix_workspace) + 64 * 1024 <= k_suffix_array_stack);

// Entries go in as they lie in memory: 4 little-endian bytes each.
void sha256_sink(void* context, const uint32_t* entries, uint32_t count)
{
    SHA256_Update(static_cast<SHA256_CTX*>(context), entries, size_t{count} * sizeof(uint32_t));
}

}  // namespace

void suffix_array_stream(const uint8_t* data, const uint8_t* rc4_flags, uint32_t data_len, suffix_sink sink,
                         void* sink_context)
{
    if (data_len > k_max_text_len) std::abort();  // the padding would not fit in pow_context.data
    suffix_workspace ws;
    const suffix_text text{data, data_len};
    const uint32_t nonzero_len = count_nonzero_len(data, data_len);
    const uint32_t count =
        static_cast<uint32_t>(build_suffix_keys(rc4_flags, ws.pairs, text, ws.run_positions, nonzero_len));
    radix_sort_pairs24(ws.pairs, count, ws.area.radix_scratch, ws.histograms);
    // The read-ahead and the fixed-size copies touch these beyond the last real entry.
    std::memset(ws.run_positions + nonzero_len, 0, k_copy_block * sizeof(uint32_t));
    std::memset(ws.pairs + count + 1, 0, k_prefetch_pairs * sizeof(suffix_pair));

    uint32_t* const sa_pending = ws.area.walk.sa_pending;
    uint32_t* const merge_scratch = ws.area.walk.merge_scratch;
    uint32_t pending = 0;
    // The all-zero suffixes are the smallest, the shortest first.
    for (uint32_t p = data_len; p-- > nonzero_len;) sa_pending[pending++] = p;

    uint32_t group_start = pending;
    uint32_t runs = 0;
    auto close_group = [&] {
        const uint32_t size = pending - group_start;
        uint32_t* const base = sa_pending + group_start;
        switch (choose_group_action(size, runs)) {
        case group_action::keep:
            break;
        case group_action::merge_two:
            merge_two_runs(text, base, ws.group_run_lengths[1], size, merge_scratch);
            break;
        case group_action::sort:
            sort_suffixes(text, base, base + size);
            break;
        case group_action::merge_all:
            merge_runs(text, base, ws.group_run_lengths, runs, ws.run_starts, merge_scratch);
            break;
        }
        if (pending >= k_flush_entries) {
            sink(sink_context, sa_pending, pending);
            pending = 0;
        }
        group_start = pending;
        runs = 0;
    };

    uint32_t key = count > 0 ? ws.pairs[0].key : 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The slices lie scattered over run_positions: fetch ahead.
        __builtin_prefetch(ws.run_positions + (ws.pairs[i + k_prefetch_pairs].run & k_pair_index_mask));
        const suffix_pair pair = ws.pairs[i];
        if (pair.key != key) {
            close_group();
            key = pair.key;
        }
        const uint32_t len = pair.run >> k_pair_index_bits;
        const uint32_t* const slice = ws.run_positions + (pair.run & k_pair_index_mask);
        // Most slices hold a few entries: copy a fixed block without a
        // length-dependent branch (both arrays have the slack), then the rest.
        uint32_t* const to = sa_pending + pending;
        std::memcpy(to, slice, k_copy_block * sizeof(uint32_t));
        for (uint32_t j = k_copy_block; j < len; ++j) to[j] = slice[j];
        pending += len;
        if (runs < k_group_run_capacity) ws.group_run_lengths[runs] = len;
        ++runs;
    }
    if (count > 0) close_group();
    if (pending > 0) sink(sink_context, sa_pending, pending);
}

void suffix_array_digest(pow_context& ctx, uint32_t data_len, uint8_t out[32])
{
    SHA256_CTX sha;
    SHA256_Init(&sha);
    suffix_array_stream(ctx.data_pointer, ctx.rc4_flags, data_len, sha256_sink, &sha);
    SHA256_Final(out, &sha);
}

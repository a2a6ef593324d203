// The suffix-array stage on arbitrary texts and RC4 flags, against a plain
// comparison sort of the suffixes. Input: 1 byte of flag bits (one per block),
// 2 bytes of length, then block contents and edits; the text is built block
// by block as the pipeline does (a flagged block is fresh, any other repeats
// the previous block with a few edits), so similar block runs are reachable.
// Texts stay below 7 blocks to keep runs fast; longer runs are in the tests.
#include "pow/suffix_array_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr uint32_t k_fuzz_max_len = 7 * 256 - 1;

void record(void* context, const uint32_t* entries, uint32_t count)
{
    auto* out = static_cast<std::vector<uint32_t>*>(context);
    out->insert(out->end(), entries, entries + count);
}

// Suffix array by plain comparison, a suffix that ends sorting first.
std::vector<uint32_t> plain_suffix_array(const uint8_t* data, uint32_t len)
{
    std::vector<uint32_t> sa(len);
    std::iota(sa.begin(), sa.end(), 0u);
    std::sort(sa.begin(), sa.end(), [&](uint32_t a, uint32_t b) {
        const uint32_t la = len - a, lb = len - b;
        const int c = std::memcmp(data + a, data + b, std::min(la, lb));
        return c != 0 ? c < 0 : la < lb;
    });
    return sa;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    constexpr size_t flag_bytes = 1;
    static_assert(k_fuzz_max_len / k_state_size <= 8 * flag_bytes);
    if (size < flag_bytes + 3) return 0;
    uint8_t flags[k_data_blocks] = {};
    for (size_t b = 0; b < 8 * flag_bytes; ++b) flags[b] = input[b / 8] >> (b % 8) & 1;
    input += flag_bytes;
    size -= flag_bytes;

    const uint32_t len = (uint32_t{input[0]} << 8 | input[1]) % (k_fuzz_max_len + 1);
    input += 2;
    size -= 2;
    std::vector<uint8_t> data(size_t{len} + k_data_padding, 0);
    uint8_t block[k_state_size] = {};
    size_t at = 0;
    auto next = [&] { return input[at++ % size]; };
    for (uint32_t b = 0; b * k_state_size < len; ++b) {
        if (b == 0 || flags[b]) {
            for (auto& x : block) x = next();
        } else {
            const uint32_t edits = next() % 4;
            for (uint32_t e = 0; e < edits; ++e) block[next()] = next();
        }
        std::memcpy(data.data() + b * k_state_size, block, std::min<uint32_t>(k_state_size, len - b * k_state_size));
    }
    if (len > 0 && (next() & 1)) {
        // sometimes a trailing stretch of zeros
        const uint32_t zeros = (uint32_t{next()} << 8 | next()) % (len + 1);
        std::fill(data.begin() + (len - zeros), data.begin() + len, 0);
    }
    data[len + 503] = 0xFF;

    std::vector<uint32_t> got;
    suffix_array_stream(data.data(), flags, len, record, &got);

    if (got != plain_suffix_array(data.data(), len)) std::abort();
    return 0;
}

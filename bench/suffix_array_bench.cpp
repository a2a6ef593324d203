// The suffix-array stage against libdivsufsort + SHA-256 on the same pipeline
// buffers, and whole pow_hash on one thread. Every digest made is checked
// against the libdivsufsort one, so a fast wrong stage cannot pass.
#include "pow/pow_hash.h"
#include "pow/suffix_array.h"

#include <benchmark/benchmark.h>
#include <divsufsort.h>
#include <openssl/sha.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The number of prepared inputs the benchmarks cycle through, using i % k_buffers.
constexpr int k_buffers = 32;

// Built once by buffers(). contexts holds each filled pipeline, lengths its data length, and
// expected its libdivsufsort digest. sa is scratch space shared by every divsufsort_digest call
// and sized for the longest data.
struct pipeline_buffers {
    std::vector<std::unique_ptr<pow_context>> contexts;
    std::vector<uint32_t> lengths;
    std::vector<std::array<uint8_t, 32>> expected;
    std::vector<saidx_t> sa = std::vector<saidx_t>(k_max_data_len);
};

// Sorts data into sa, which needs room for len entries, and hashes the entries as raw memory. The
// digest therefore depends on the width and byte order of saidx_t.
void divsufsort_digest(const uint8_t* data, uint32_t len, saidx_t* sa, uint8_t out[32])
{
    divsufsort(data, sa, static_cast<saidx_t>(len));
    SHA256_CTX sha;
    SHA256_Init(&sha);
    SHA256_Update(&sha, sa, size_t{len} * sizeof(saidx_t));  // little-endian entries
    SHA256_Final(out, &sha);
}

pipeline_buffers& buffers()
{
    // A function-local static: it is filled on the first call and reused by every benchmark after
    // that, and the fixed seed gives the same 32 inputs on each run.
    static pipeline_buffers b = [] {
        pipeline_buffers b;
        std::mt19937_64 rng(42);
        for (int i = 0; i < k_buffers; ++i) {
            auto ctx = std::make_unique<pow_context>();
            pow_context_init(*ctx);
            uint8_t input[48];
            for (auto& x : input) x = static_cast<uint8_t>(rng());
            // pow_fill_data returns the length of data that the suffix stage works on.
            b.lengths.push_back(pow_fill_data(*ctx, input, sizeof input));
            std::array<uint8_t, 32> digest;
            divsufsort_digest(ctx->data, b.lengths.back(), b.sa.data(), digest.data());
            b.expected.push_back(digest);
            b.contexts.push_back(std::move(ctx));
        }
        return b;
    }();
    return b;
}

void check(benchmark::State& state, const pipeline_buffers& b, int i, const uint8_t got[32])
{
    // Only a mismatch is reported; a match costs one 32-byte compare inside the timed loop.
    if (std::memcmp(got, b.expected[i].data(), 32) != 0) state.SkipWithError("digest differs from libdivsufsort");
}

void BM_suffix_array_digest(benchmark::State& state)
{
    auto& b = buffers();
    int i = 0;
    uint8_t out[32];
    for (auto _ : state) {
        suffix_array_digest(*b.contexts[i], b.lengths[i], out);
        check(state, b, i, out);
        // Walks the buffers in turn: 0, 1, up to 31, then back to 0.
        i = (i + 1) % k_buffers;
    }
    // Every iteration is counted as lengths[0] bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.lengths[0]);
}
BENCHMARK(BM_suffix_array_digest)->Unit(benchmark::kMicrosecond);

void BM_divsufsort_sha256(benchmark::State& state)
{
    auto& b = buffers();
    int i = 0;
    uint8_t out[32];
    for (auto _ : state) {
        divsufsort_digest(b.contexts[i]->data, b.lengths[i], b.sa.data(), out);
        check(state, b, i, out);
        i = (i + 1) % k_buffers;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.lengths[0]);
}
BENCHMARK(BM_divsufsort_sha256)->Unit(benchmark::kMicrosecond);

// Both over the same buffers, each in a pass of its own (as in mining, where
// the stage follows the pipeline rather than the other sort): their mean times
// per buffer and the ratio in one row.
void BM_stage_vs_divsufsort(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    auto& b = buffers();
    uint8_t out[32];
    clock::duration stage{}, reference{};
    for (auto _ : state) {
        // Each pass times all 32 buffers with one method before the other. stage and reference
        // hold the sums of their passes over all iterations.
        const auto t0 = clock::now();
        for (int i = 0; i < k_buffers; ++i) {
            suffix_array_digest(*b.contexts[i], b.lengths[i], out);
            check(state, b, i, out);
        }
        const auto t1 = clock::now();
        for (int i = 0; i < k_buffers; ++i) {
            divsufsort_digest(b.contexts[i]->data, b.lengths[i], b.sa.data(), out);
            check(state, b, i, out);
        }
        const auto t2 = clock::now();
        stage += t1 - t0;
        reference += t2 - t1;
    }
    // Mean per buffer is the total time divided by iterations * 32. A ratio above 1 means the
    // stage is faster: 300 us against 100 us gives 3.
    const double n = static_cast<double>(state.iterations()) * k_buffers;
    const double stage_us = std::chrono::duration<double, std::micro>(stage).count() / n;
    const double reference_us = std::chrono::duration<double, std::micro>(reference).count() / n;
    state.counters["stage_us"] = stage_us;
    state.counters["divsufsort_sha256_us"] = reference_us;
    state.counters["ratio"] = reference_us / stage_us;
}
BENCHMARK(BM_stage_vs_divsufsort)->Unit(benchmark::kMicrosecond);

void BM_pow_hash_one_thread(benchmark::State& state)
{
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    uint8_t input[48] = {};
    uint8_t out[32];
    uint64_t nonce = 0;
    for (auto _ : state) {
        // An 8-byte counter at offset 40, in host byte order, over input that is otherwise zero,
        // so each hash has a different input.
        std::memcpy(input + 40, &nonce, sizeof nonce);
        ++nonce;
        pow_hash(*ctx, input, sizeof input, out);
        benchmark::DoNotOptimize(out);
    }
    // kIsRate divides the iteration count by the measured time, which gives hashes per second.
    state.counters["hashes_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_pow_hash_one_thread)->Unit(benchmark::kMicrosecond);

}  // namespace

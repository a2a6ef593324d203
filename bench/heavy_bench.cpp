// HeavyHash: the whole proof of work of one nonce, heavy_hash alone and its
// matrix stage per instruction set. Every run checks what it hashed against
// the plain reference, so a fast wrong variant shows up as an error.
#include "pow/cshake256.h"
#include "pow/heavy_pow_hash.h"
#include "pow/pow_hash.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct heavy_job {
    alignas(32) uint16_t matrix[k_matrix_dim][k_matrix_dim];
    uint8_t header[k_heavy_header_size] = {};
    // Zeroes the header, fills only its first k_heavy_seed_size bytes with one fixed byte, and
    // builds the matrix from that header, so every benchmark starts from the same job.
    heavy_job()
    {
        std::memset(header, 0x2a, k_heavy_seed_size);
        generate_matrix(header, matrix);
    }
};

std::string hex8(const uint8_t* p)
{
    // 16 hex digits plus the terminator. Each snprintf writes two digits and a zero byte, and the
    // next call overwrites that zero byte.
    char text[17];
    for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", p[i]);
    return text;
}

// Matrix stage, then cshake256 named HeavyHash, then the digest reversed (out[0] = digest[31]). in
// may be the same buffer as out, because in is fully read into mixed before out is written.
void reference_heavy_hash(const uint8_t in[32], const heavy_job& job, uint8_t out[32])
{
    uint8_t mixed[32], digest[32];
    heavy_product_reference(in, job.matrix, mixed);
    cshake256(mixed, 32, "HeavyHash", digest, 256);
    for (int k = 0; k < 32; ++k) out[k] = digest[31 - k];
}

void nonce_into(uint8_t* header, uint32_t nonce)
{
    // Little-endian: nonce 0x01020304 puts the bytes 04 03 02 01 at k_heavy_nonce_offset.
    for (int i = 0; i < 4; ++i) header[k_heavy_nonce_offset + i] = static_cast<uint8_t>(nonce >> (8 * i));
}

void BM_heavy_pow_hash(benchmark::State& state)
{
    heavy_job job;
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);

    // First nonce checked against the stages run one by one with the reference.
    uint8_t first[32], pre[32], expected[32];
    heavy_pow_hash(*ctx, job.header, job.matrix, first);
    // The expected value is rebuilt one stage at a time: cshake256 of the header named
    // ProofOfWorkHash, then pow_hash of that, then the reference heavy stage.
    cshake256(job.header, k_heavy_header_size, "ProofOfWorkHash", pre, 256);
    pow_hash(*ctx, pre, 32, expected);
    reference_heavy_hash(expected, job, expected);
    if (std::memcmp(first, expected, 32) != 0) {
        state.SkipWithError("whole HeavyHash differs from its stages");
        return;
    }

    uint8_t fold[32] = {}, out[32];
    uint32_t nonce = 0;
    for (auto _ : state) {
        nonce_into(job.header, ++nonce);
        heavy_pow_hash(*ctx, job.header, job.matrix, out);
        // XOR of every output, shown in the label, so the hashes are used and any change in the
        // results shows as a different fold.
        for (int i = 0; i < 32; ++i) fold[i] ^= out[i];
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("first " + hex8(first) + " = reference, fold " + hex8(fold));
}
BENCHMARK(BM_heavy_pow_hash)->Unit(benchmark::kMicrosecond);

void BM_heavy_hash(benchmark::State& state)
{
    heavy_job job;
    uint8_t h[32];
    std::memcpy(h, job.header, 32);
    uint64_t n = 0;
    for (auto _ : state) {
        // Each output becomes the next input, forming a chain of n links that the reference
        // replays after timing, outside the measured loop.
        heavy_hash(h, job.matrix, h);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());

    // Replays the chain with the reference stage.
    uint8_t r[32];
    std::memcpy(r, job.header, 32);
    for (uint64_t i = 0; i < n; ++i) reference_heavy_hash(r, job, r);
    if (std::memcmp(h, r, 32) != 0) {
        state.SkipWithError("heavy_hash chain differs from the reference");
        return;
    }
    state.SetLabel("chain " + hex8(h) + " = reference");
}
BENCHMARK(BM_heavy_hash);

void BM_heavy_product(benchmark::State& state, heavy_product_fn fn, bool available)
{
    // A missing instruction set shows as an error row rather than being run.
    if (!available) {
        state.SkipWithError("instruction set not available");
        return;
    }
    heavy_job job;
    uint8_t h[32], r[32];
    std::memcpy(h, job.header, 32);
    std::memcpy(r, job.header, 32);
    uint64_t n = 0;
    for (auto _ : state) {
        fn(h, job.matrix, h);
        benchmark::DoNotOptimize(h);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    for (uint64_t i = 0; i < n; ++i) heavy_product_reference(r, job.matrix, r);
    if (std::memcmp(h, r, 32) != 0) state.SkipWithError("matrix stage differs from the reference");
}
BENCHMARK_CAPTURE(BM_heavy_product, reference, heavy_product_reference, true);
BENCHMARK_CAPTURE(BM_heavy_product, sse2, heavy_product_sse2, true);
// AVX2 is checked at run time, while SSE2 is passed as always available.
BENCHMARK_CAPTURE(BM_heavy_product, avx2, heavy_product_avx2, __builtin_cpu_supports("avx2") != 0);

}  // namespace

// AstroBWT v3 speed, one thread: whole hashes of 48-byte blobs, and the stage
// before the suffix array alone. Every hash is folded into a digest that is
// printed at the end, and a known answer is checked first, so a fast wrong
// hash does not go unnoticed.
#include "pow/pow_hash.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A published 48-byte miniblock blob and its hash.
constexpr const char* k_blob_hex = "419ebb000000001bbdc9bf2200000000635d6e4e24829b4249fe0e67878ad4350000000043f53e5436cf610000086b00";
// Compared with strcmp against the output of to_hex, which is lower-case, so this must stay
// lower-case.
constexpr const char* k_blob_hash = "c392762a462fd991ace791bfe858c338c10c23c555796b50f665b636cb8c8440";

struct blob {
    uint8_t bytes[48];
};

blob reference_blob()
{
    blob b{};
    for (int i = 0; i < 48; ++i) {
        unsigned v = 0;
        // Two hex digits per byte: the 96 characters give the 48 bytes.
        std::sscanf(k_blob_hex + 2 * i, "%2x", &v);
        b.bytes[i] = static_cast<uint8_t>(v);
    }
    return b;
}

// out needs 2 * n + 1 bytes, because the last snprintf also writes the terminator.
void to_hex(const uint8_t* p, size_t n, char* out)
{
    for (size_t i = 0; i < n; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", p[i]);
}

uint64_t g_digest = 0xcbf29ce484222325ULL;
uint64_t g_hashes = 0;

void fold(const uint8_t* p, size_t n)
{
    // For each byte: XOR it into the digest, then multiply modulo 2^64. g_hashes counts calls from
    // both benchmarks.
    for (size_t i = 0; i < n; ++i)
        g_digest = (g_digest ^ p[i]) * 0x100000001b3ULL;
    ++g_hashes;
}

void set_nonce(blob& b, uint32_t nonce)
{
    // The last 4 bytes of the 48, in host byte order.
    std::memcpy(b.bytes + 44, &nonce, 4);
}

void bm_pow_hash(benchmark::State& state)
{
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    // Each iteration rewrites only the nonce, so the other 44 bytes stay those of the published
    // blob.
    blob b = reference_blob();
    uint32_t nonce = 0;
    uint8_t out[32];
    for (auto _ : state) {
        set_nonce(b, nonce++);
        pow_hash(*ctx, b.bytes, sizeof b.bytes, out);
        fold(out, 32);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_pow_hash)->Unit(benchmark::kMillisecond);

void bm_pow_fill_data(benchmark::State& state)
{
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    blob b = reference_blob();
    uint32_t nonce = 0;
    for (auto _ : state) {
        set_nonce(b, nonce++);
        const uint32_t data_len = pow_fill_data(*ctx, b.bytes, sizeof b.bytes);
        // Folds the 256 bytes that end at data_len, so the filled data is used and goes into the
        // printed digest.
        fold(ctx->data_pointer + data_len - 256, 256);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_pow_fill_data)->Unit(benchmark::kMicrosecond);

bool known_answer_ok()
{
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    const blob b = reference_blob();
    uint8_t out[32];
    pow_hash(*ctx, b.bytes, sizeof b.bytes, out);
    char hex[65];
    to_hex(out, 32, hex);
    const bool ok = std::strcmp(hex, k_blob_hash) == 0;
    std::printf("known answer: %s (expected %s) %s\n", hex, k_blob_hash, ok ? "ok" : "WRONG");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong hash ends the run with exit code 1 before any benchmark is timed.
    if (!known_answer_ok())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The digest depends on how many iterations each benchmark ran, so two runs match only when
    // their counts match.
    std::printf("digest of %llu results: %016llx\n", static_cast<unsigned long long>(g_hashes),
                static_cast<unsigned long long>(g_digest));
    return 0;
}

/*
 * Recomputes a reported share's hash from the job and tests it against the job's difficulty.
 * Miniblock shares hash their reported 48-byte blob, while HeavyHash shares rebuild an 80-byte
 * header from the job blob and the reported nonce. check_share runs the cheap field checks first
 * and hashes last, returning the name of the first check that fails.
 */
#include "tests/peers/dev_share_check.h"

#include "pow/cshake256.h"
#include "pow/heavy_hash.h"
#include "pow/heavy_matrix.h"
#include "pow/heavy_target.h"
#include "pow/pow_hash.h"

#include <cstring>
#include <memory>

namespace dev_peer {

void miniblock_hash(const uint8_t blob[48], uint8_t out[32])
{
    // A fresh context is built and initialized on each call, so every share pays for that
    // initialization.
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    pow_hash(*ctx, blob, 48, out);
}

void heavy_share_hash(const job_params& job, uint64_t nonce, uint8_t out[32])
{
    std::string blob = job_blob(job);
    uint8_t header[80] = {};
    std::memcpy(header, blob.data(), 40);  // pre-pow hash and timestamp
    // Header bytes 40 to 71 stay zero; the nonce goes little-endian into bytes 72 to 79.
    for (int i = 0; i < 8; ++i) header[72 + i] = static_cast<uint8_t>(nonce >> (8 * i));

    uint8_t pre[32];
    cshake256(header, sizeof header, "ProofOfWorkHash", pre, 256);
    uint8_t mid[32];
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    pow_hash(*ctx, pre, 32, mid);
    // 8 KiB: kept off the coroutine stack.
    auto matrix = std::make_unique<uint16_t[][k_matrix_dim]>(k_matrix_dim);
    generate_matrix(header, matrix.get());
    heavy_hash(mid, matrix.get(), out);
}

bool meets_difficulty(const uint8_t hash[32], uint64_t difficulty)
{
    // Multiplies the 256-bit hash by difficulty one little-endian word at a time; a share passes
    // when nothing carries out of the top word. So difficulty 0 or 1 always passes, and difficulty
    // 2 passes only when the top bit of byte 31 is clear.
    unsigned __int128 carry = 0;
    for (int w = 0; w < 4; ++w) {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word |= uint64_t(hash[8 * w + i]) << (8 * i);
        unsigned __int128 product = (unsigned __int128)difficulty * word + carry;
        carry = product >> 64;
    }
    return carry == 0;
}

std::string check_share(const dev_report& report, const job_params& job)
{
    if (report.job_id != job.job_id) return "job id";
    if (job.heavy) {
        if (report.kind != dev_report_heavy_share) return "kind";
        if (report.job_type != job.job_type) return "job type";
        uint8_t hash[32];
        heavy_share_hash(job, report.nonce, hash);
        if (!heavy_hash_meets_target(hash, target_from_difficulty(job.heavy_difficulty))) return "target";
        return "";
    }
    uint32_t expected_kind = job.user_owned ? dev_report_user_owned_share : dev_report_miniblock_share;
    if (report.kind != expected_kind) return "kind";
    // The worker writes its extra nonce and nonce from byte 36 on; the rest is the job's.
    std::string blob = job_blob(job);
    if (std::memcmp(report.blob, blob.data(), 36) != 0) return "blob";
    uint8_t hash[32];
    miniblock_hash(report.blob, hash);
    if (!meets_difficulty(hash, job.difficulty)) return "difficulty";
    return "";
}

}  // namespace dev_peer

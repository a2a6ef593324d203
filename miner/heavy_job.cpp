/*
 * Holds a worker's HeavyHash matrix and cached target behind an opaque pointer type, so callers
 * see only the deleter and the functions. set_up_heavy_job rebuilds the matrix from a job header
 * and refreshes the target. heavy_job_hash and heavy_job_meets_target then use both for every
 * nonce of that job.
 */
#include "miner/heavy_job.h"

#include "pow/cshake256.h"
#include "pow/heavy_hash.h"
#include "pow/heavy_matrix.h"
#include "pow/heavy_target.h"
#include "pow/pow_hash.h"

struct heavy_job_state {
    uint16_t matrix[k_matrix_dim][k_matrix_dim] = {};
    // Starts at difficulty 1.0, so target and target_difficulty agree before any job.
    bignum target = target_from_difficulty(1.0);
    double target_difficulty = 1.0;
};

void heavy_job_state_deleter::operator()(heavy_job_state* state) const
{
    delete state;
}

heavy_job_ptr make_heavy_job_state()
{
    return heavy_job_ptr(new heavy_job_state);
}

void reset_heavy_target(heavy_job_state& heavy)
{
    heavy.target = target_from_difficulty(1.0);
    heavy.target_difficulty = 1.0;
}

void set_up_heavy_job(heavy_job_state& heavy, const uint8_t header[80], double difficulty)
{
    generate_matrix(header, heavy.matrix);
    refresh_heavy_target(heavy.target, heavy.target_difficulty, difficulty);
}

void heavy_job_hash(heavy_job_state& heavy, pow_context& ctx, const uint8_t header[80], uint8_t out[32])
{
    uint8_t pre[32];
    // The header is first reduced to a 32-byte cSHAKE256 digest. pow_hash takes that digest rather
    // than the header, and the matrix step then rewrites out in place.
    cshake256(header, 80, "ProofOfWorkHash", pre, 256);
    pow_hash(ctx, pre, sizeof pre, out);
    heavy_hash(out, heavy.matrix, out);
}

bool heavy_job_meets_target(const heavy_job_state& heavy, const uint8_t hash[32])
{
    return heavy_hash_meets_target(hash, heavy.target);
}

double heavy_target_difficulty_of(const heavy_job_state& heavy)
{
    return heavy.target_difficulty;
}

#pragma once
// One hash of a worker, split where a test can step in: the plan (counter, job
// choice, nonce), the hash itself, and the settling (counters, freshness, share
// test, sending).
#include "miner/worker_state.h"

#include <cstddef>
#include <cstdint>

struct pow_context;

struct hash_plan {
    uint32_t counter;     // hash_counter after the increment
    bool on_dev_job;
    bool heavy;
    const uint8_t* input;
    size_t length;
};

enum class hash_result {
    dropped,     // the developer link was stale: the caller pauses 50 ms
    no_share,
    user_share,  // a share_submission went to the daemon
    dev_share,   // a dev_report of kind 1, 2 or 3 went to the developer node
};

// Advances hash_counter, picks the job and writes a fresh nonce into its input.
hash_plan plan_hash(worker_state& w);

// The proof of work of the planned input.
void run_hash(worker_state& w, pow_context& ctx, const hash_plan& plan, uint8_t hash[32]);

// Counts the hash, tests freshness at `now`, tests for a share and sends it.
hash_result settle_hash(worker_state& w, const hash_plan& plan, const uint8_t hash[32], int64_t now);

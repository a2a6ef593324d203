#pragma once
// Per-thread state of one mining worker and the decisions it makes for every
// hash. Nothing here is shared between workers; the thread loop lives in
// miner/miner_thread.cpp, so the rules below can be driven directly.
#include "miner/heavy_job.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

/*
 * miniblock_blob, 48 bytes:
 *   0      bits 0..3 version (1), bit 4 alt flag
 *   3..7   height, 40-bit big-endian
 *   36..43 extra nonce, u64 little-endian (written at pick-up)
 *   44..47 nonce, u32 little-endian (written before each hash)
 * A developer job's blob carries dev_job_flags in bytes 40..47 instead:
 *   40 job type (0 miniblock, else HeavyHash), 41 fee percent, 42 fee percent
 *   for alt, 43 bit 0 user_owned.
 * heavy_header, 80 bytes: 0..31 pre-pow hash, 32..39 timestamp, 40..71 zero,
 *   72..79 u64 nonce (low half replaced per hash).
 */
constexpr size_t k_blob_size = 48;
constexpr size_t k_heavy_header_size = 80;
constexpr size_t k_extra_nonce_offset = 36;
constexpr size_t k_nonce_offset = 44;
constexpr size_t k_heavy_nonce_offset = 72;
constexpr size_t k_dev_flags_offset = 40;
constexpr uint64_t k_unseen_generation = ~uint64_t{0};
constexpr int64_t k_fresh_ms = 7000;             // developer link fresh below this age
constexpr uint64_t k_fee_warmup_hashes = 999;    // all hashes to the developer job up to here
constexpr uint64_t k_fee_catch_up_hashes = 100000;  // fresh hashes before the low-fee rule
constexpr int32_t k_fee_floor_sum = 19;          // fee pairs summing to this or less become 10/10

struct worker_state {
    worker_state();
    ~worker_state();
    worker_state(const worker_state&) = delete;
    worker_state& operator=(const worker_state&) = delete;

    int id = 0;
    std::mt19937_64 thread_rng;
    uint64_t extra_nonce_user = 0;
    uint64_t extra_nonce_fee = 0;
    uint64_t nonce_state = 1;

    uint64_t user_job_seen = k_unseen_generation;
    nlohmann::json user_job_copy;   // the last user job taken whole
    bool has_user_job = false;      // user_job_copy, user_blob and user_difficulty belong to one job
    uint8_t user_blob[k_blob_size] = {};
    uint64_t user_difficulty = ~uint64_t{0};
    bool alt_selected = false;

    uint64_t dev_job_seen = k_unseen_generation;
    uint8_t dev_input[k_heavy_header_size] = {};
    uint64_t dev_job_id = 0;
    uint8_t dev_difficulty[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    int32_t dev_job_type = 0;
    int32_t fee_percent = 10;
    int32_t fee_percent_alt = 10;
    bool dev_user_owned = false;
    bool dev_alt = false;
    bool dev_heavy = false;
    heavy_job_ptr heavy;  // matrix and target of the current HeavyHash job

    int32_t fee_share = 10;

    uint32_t hash_counter = 0;
    uint64_t fresh_hashes = 0;
    uint64_t fresh_alt_hashes = 0;
};

// Thread start: generators, extra nonces, nonce state, zeroed inputs, target 1.0.
// nonce_seed is random64's value, rng_seed the nanosecond clock.
void start_worker_state(worker_state& w, uint64_t nonce_seed, uint64_t rng_seed);

// Decodes hexadecimal text into blob as strtol does pair by pair; never
// writes past byte 47 (longer text is cut); bytes beyond the text keep their values.
void decode_blob_hex(const std::string& text, uint8_t blob[k_blob_size]);

// Takes user_job when its generation changed. Throws the JSON library's error
// for a malformed job, which then counts as taken but leaves the worker's last
// whole job as it was. Returns the version byte (bits 0..4 of byte 0) when the
// version is not 1, so the caller can log and pause; -1 otherwise.
int pick_up_user_job(worker_state& w);

// Takes dev_job when its generation changed, then sets fee_share.
void pick_up_dev_job(worker_state& w);

// Both percentages become 10 when they sum to 19 or less.
void apply_fee_floor(int32_t& fee_percent, int32_t& fee_percent_alt);

// Uniform 0..99: the high half of x * 100 for a 64-bit draw x, drawing again
// while the low half is below 16 (2^64 mod 100), the values that would bias it.
template <typename Generator>
uint32_t fee_draw(Generator& next)
{
    for (;;) {
        unsigned __int128 product = static_cast<unsigned __int128>(static_cast<uint64_t>(next())) * 100u;
        if (static_cast<uint64_t>(product) >= 16) return static_cast<uint32_t>(product >> 64);
    }
}

// One xorshift64 step; the low 32 bits are the nonce.
uint32_t next_nonce(uint64_t& state);

// fee_share, raised to 10 for a worker past 100000 fresh hashes of which
// fewer than a third were alt.
int32_t effective_fee_share(const worker_state& w);

// True when the hash with worker counter value c goes to the developer job.
bool choose_dev_job(worker_state& w, uint32_t c);

// The developer link is fresh: connected and the last job younger than 7000 ms.
bool link_is_fresh(int64_t now);

// Counters of a fresh hash.
void count_fresh_hash(worker_state& w, bool on_dev_job);

// hash (256-bit little-endian) x difficulty < 2^256.
bool share_test(const uint8_t hash[32], uint64_t difficulty);

// {"jobid":..., "mbl_blob":...} in compact form; throws when "jobid" is not a string.
std::string build_share_submission(const nlohmann::json& user_job_copy, const uint8_t blob[k_blob_size]);

// The 48 hex digits of blob bytes as sent ("mbl_blob").
std::string blob_to_hex(const uint8_t* data, size_t size);

// The worker holds a user job to hash (in developer-node mode it needs none).
bool ready_to_hash(const worker_state& w);

// All three connection flags are up.
bool both_connected();

// Bit 4 of byte 0 of a miniblock blob.
int has_alt_flag(const uint8_t* blob);

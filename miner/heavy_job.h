#pragma once
// The HeavyHash side of a worker: its matrix and its cached target, set up at
// each pick-up of a HeavyHash developer job and used for every hash of it.
#include <cstddef>
#include <cstdint>
#include <memory>

struct pow_context;

struct heavy_job_state;
struct heavy_job_state_deleter {
    void operator()(heavy_job_state* state) const;
};
using heavy_job_ptr = std::unique_ptr<heavy_job_state, heavy_job_state_deleter>;

// A fresh state with the target of difficulty 1.0.
heavy_job_ptr make_heavy_job_state();

// Target back to difficulty 1.0 (thread start).
void reset_heavy_target(heavy_job_state& heavy);

// Builds the matrix from header bytes 0..31 and refreshes the target unless the
// difficulty equals the cached one (a NaN never does).
void set_up_heavy_job(heavy_job_state& heavy, const uint8_t header[80], double difficulty);

// The HeavyHash of the 80-byte header as it stands.
void heavy_job_hash(heavy_job_state& heavy, pow_context& ctx, const uint8_t header[80], uint8_t out[32]);

// The hash meets the cached target.
bool heavy_job_meets_target(const heavy_job_state& heavy, const uint8_t hash[32]);

// The difficulty the cached target was computed for (tests).
double heavy_target_difficulty_of(const heavy_job_state& heavy);

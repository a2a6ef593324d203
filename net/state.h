#pragma once
// Connection flags, chain figures and the stored jobs, shared between the
// connection loops (writers) and the workers, status line and /stats (readers).
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>

extern std::mutex job_mutex;

// Last getwork message that was a job; under job_mutex.
extern nlohmann::json user_job;
extern std::atomic<uint64_t> user_job_generation;

// Last developer job as received; under job_mutex.
struct dev_job_record {
    uint8_t blob[48];
    uint8_t difficulty[8];   // u64 for job type 0, IEEE double otherwise (little-endian)
    uint64_t job_id;
};
extern dev_job_record dev_job;
extern std::atomic<uint64_t> dev_job_generation;
extern std::atomic<int64_t> dev_job_time;     // now_ms of the last good job or challenge
extern std::atomic<int64_t> dev_report_time;  // now_ms of the last report or challenge

extern std::atomic<bool> main_connected;
extern std::atomic<bool> dev_connected;
extern std::atomic<bool> dev_ever_connected;
extern std::atomic<int32_t> active_dev_index;  // 0: no developer node in use

extern std::atomic<uint64_t> height;
extern std::atomic<uint64_t> difficultyuint64;
extern std::atomic<int32_t> blocks;
extern std::atomic<int32_t> miniblocks;
extern std::atomic<int32_t> rejected;
extern std::atomic<int32_t> orphans;
extern std::atomic<bool> tovrik33_mod;
extern std::atomic<int32_t> miniblocks_total;  // "dev_node:443" mode accumulations
extern std::atomic<int32_t> rejected_total;
extern std::atomic<int32_t> orphans_total;

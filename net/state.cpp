/*
 * Defines the shared connection flags, chain counters and stored jobs, each starting at zero or
 * false; dev_job stays zero-filled until a developer job is stored.
 */
#include "net/state.h"

std::mutex job_mutex;
nlohmann::json user_job;
std::atomic<uint64_t> user_job_generation{0};

dev_job_record dev_job{};
std::atomic<uint64_t> dev_job_generation{0};
std::atomic<int64_t> dev_job_time{0};
std::atomic<int64_t> dev_report_time{0};

std::atomic<bool> main_connected{false};
std::atomic<bool> dev_connected{false};
std::atomic<bool> dev_ever_connected{false};
std::atomic<int32_t> active_dev_index{0};

std::atomic<uint64_t> height{0};
std::atomic<uint64_t> difficultyuint64{0};
std::atomic<int32_t> blocks{0};
std::atomic<int32_t> miniblocks{0};
std::atomic<int32_t> rejected{0};
std::atomic<int32_t> orphans{0};
std::atomic<bool> tovrik33_mod{false};
std::atomic<int32_t> miniblocks_total{0};
std::atomic<int32_t> rejected_total{0};
std::atomic<int32_t> orphans_total{0};

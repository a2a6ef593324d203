#pragma once
// The mining workers: one thread per worker, numbered 1 to N.
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstddef>

// One hash at the largest data length needs about 1.6 MB of stack (its own
// frame and the suffix-array arrays); the workers get ample room.
constexpr size_t k_worker_stack_bytes = 8 * 1024 * 1024;
static_assert(k_worker_stack_bytes >= 1600 * 1024);

// The worker body. Never returns in the program; returns only once
// miner_threads_stop is set (tests).
void miner_thread(int id);

// Routes the workers' messages to the node queues (sessions), unless a
// receiver is already installed. Called by start_miner_thread.
void install_session_sender();

// Starts worker `id` on a thread with k_worker_stack_bytes of stack.
boost::thread start_miner_thread(int id);

// Test only: workers leave their loops at the next check.
extern std::atomic<bool> miner_threads_stop;

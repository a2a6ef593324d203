#pragma once
// The connection loop of one node: one session after another, with back-off;
// developer loops add the start gate and the start barrier.
#include <atomic>
#include <cstdint>
#include <mutex>

// Serialises the creation of TLS contexts.
extern std::mutex ssl_context_mutex;
// Developer start barrier: open flag, and loops counted in.
extern std::atomic<int32_t> dev_start_release;
extern std::atomic<int32_t> dev_start_waiting;

// Never returns. main runs node 0's and nodes 2 to 5's on threads of their own
// and node 1's on the main thread.
[[noreturn]] void node_connection_thread(int index);

// Test only: when set, loops end at their next wait and sessions stop resolving.
extern std::atomic<bool> connection_loops_stop;
// Test only: sets connection_loops_stop and closes the socket of every running
// loop's current session, so that a pending read ends too. Call until the loops end.
void request_connection_loops_stop();
// The loop itself; returns only once connection_loops_stop is set.
void run_connection_loop(int index);

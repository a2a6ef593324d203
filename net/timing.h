#pragma once
// Time limits and waits of the node connections, in milliseconds. The shipped
// values are the k_ constants; tests shorten them through set_connection_timing
// so that no rule needs real waiting.
#include <cstdint>

constexpr int32_t k_connect_limit_ms = 5000;     // TCP connect, all endpoints together
constexpr int32_t k_handshake_limit_ms = 5000;   // TLS and WebSocket handshakes, each
constexpr int32_t k_read_limit_ms = 7000;        // one whole message, daemon and developer alike
constexpr int32_t k_resolve_retry_ms = 1000;     // pause before resolving again
constexpr int32_t k_backoff_start_ms = 500;      // first wait, and the wait after a long session
constexpr int32_t k_backoff_max_ms = 4000;       // the doubling stops here
constexpr int32_t k_long_session_ms = 8000;      // a session this long resets the back-off
constexpr int32_t k_dev_gate_poll_ms = 5;        // developer loops waiting for the daemon
constexpr int32_t k_dev_barrier_poll_ms = 1;     // developer loops waiting for each other
constexpr int32_t k_dev_slot_poll_ms = 1000;     // losers waiting until no developer node is in use
constexpr int32_t k_session_stack_bytes = 128 * 1024;

struct connection_timing {
    int32_t connect_limit_ms = k_connect_limit_ms;
    int32_t handshake_limit_ms = k_handshake_limit_ms;
    int32_t read_limit_ms = k_read_limit_ms;
    int32_t resolve_retry_ms = k_resolve_retry_ms;
    int32_t backoff_start_ms = k_backoff_start_ms;
    int32_t backoff_max_ms = k_backoff_max_ms;
    int32_t long_session_ms = k_long_session_ms;
    int32_t dev_gate_poll_ms = k_dev_gate_poll_ms;
    int32_t dev_barrier_poll_ms = k_dev_barrier_poll_ms;
    int32_t dev_slot_poll_ms = k_dev_slot_poll_ms;
    // Waits out a developer node's head start (index, ms); null: sleeps. Tests
    // set it to run the head starts on a clock of their own.
    void (*head_start_wait)(int index, int32_t ms) = nullptr;
};

// The values in force; read by the loops and sessions.
const connection_timing& timing();
// Test only: replaces the values in force (call before any loop starts).
void set_connection_timing(const connection_timing& values);

// Back-off after a session: the wait that follows the previous wait, given
// when the session was started (0: none yet) and the time now.
int32_t next_backoff_wait(int32_t previous_wait, int64_t start_ms, int64_t now_ms);

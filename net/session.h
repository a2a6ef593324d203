#pragma once
// Per-node outgoing queues: one session per entry of nodes, same index.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct session {
    int32_t id = 0;                  // node index; also selects the connected flag
    std::deque<std::string> queue;   // oldest first; the front is being written
    std::mutex mutex;                // guards queue, one operation at a time

    // Queues a copy of message; starts the write loop when the queue was idle.
    void send(const std::string& message);
    // Writes the front message on the node's strand, or drops the queue when
    // the node is down or has no stream or strand.
    void do_write_loop();
    // Empties the queue and reports the loss (nothing when already empty).
    void discard_queue();
};

// Held by pointer: a session owns a mutex and must never move.
extern std::vector<std::unique_ptr<session>> sessions;

// Builds one empty session per node (ids 0 to K-1), replacing any earlier ones.
void init_connection_state();

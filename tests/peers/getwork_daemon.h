#pragma once
// A loopback DERO getwork daemon for tests and local try-outs: TLS with a
// self-signed certificate made at start, WebSocket at "/ws/<wallet>", job
// messages pushed on a timer and on demand, shares checked with pow_hash.
// Every public member may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct getwork_daemon_options {
    uint64_t difficulty = 10000;
    int job_interval_ms = 0;        // 0: jobs only on connect and on demand
    bool job_on_connect = true;     // first job right after the WebSocket handshake
    int block_every = 0;            // every n-th accepted share also counts as a block (0: never)
    uint16_t port = 0;              // 0: any free port
    bool refuse_websocket = false;  // answer the upgrade request with 403
};

// What one accepted WebSocket connection showed.
struct getwork_peer_info {
    std::string target;
    std::string host;
    std::string user_agent;
    std::string server_name;  // TLS SNI
};

class getwork_daemon {
public:
    explicit getwork_daemon(getwork_daemon_options options = {});
    ~getwork_daemon();
    getwork_daemon(const getwork_daemon&) = delete;
    getwork_daemon& operator=(const getwork_daemon&) = delete;

    uint16_t port() const;
    std::string address() const;  // "127.0.0.1:<port>"

    // Driving.
    void send_job();                      // a fresh job to every open connection
    void send_text(const std::string& text);  // any text message to every open connection
    void set_stalled(bool stalled);       // no jobs at all while set (timer, connect, demand)
    void set_lasterror(const std::string& text);  // carried by the next job messages
    void close_connections();             // WebSocket close, code 1000
    void drop_connections();              // TCP reset, no close frame
    void stop_reading(bool stop);         // leave the miner's messages unread (its writes back up)

    // Observing.
    int connections() const;              // WebSocket handshakes completed so far
    int open_connections() const;
    int tcp_accepts() const;
    std::vector<std::string> received() const;  // text and binary messages from the miner, in order
    std::vector<int> close_codes() const;       // close frames received from the miner
    std::vector<getwork_peer_info> peers() const;
    std::string last_job() const;         // the last job message sent
    int blocks() const;
    int miniblocks() const;
    int rejected() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// hash (32 bytes, little-endian 256-bit integer) x difficulty < 2^256.
bool hash_meets_difficulty(const uint8_t hash[32], uint64_t difficulty);

#pragma once
// A loopback TCP listener that accepts and never answers: sessions that reach
// it hang in their TLS handshake. Counts accepts and connections that sent bytes.
#include <cstdint>
#include <memory>
#include <string>

class silent_listener {
public:
    silent_listener();
    ~silent_listener();
    silent_listener(const silent_listener&) = delete;
    silent_listener& operator=(const silent_listener&) = delete;

    uint16_t port() const;
    std::string address() const;  // "127.0.0.1:<port>"
    int accepts() const;
    int talkers() const;          // connections that sent at least one byte

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// A loopback port with nothing listening on it (bound once, then released).
uint16_t unused_loopback_port();

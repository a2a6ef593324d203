#pragma once
// The statistics listener: serves GET /stats on the "--api-listen" address.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace boost::asio {
class io_context;
}

constexpr std::chrono::seconds k_api_deadline{60};        // every connection ends this long after its accept
constexpr std::chrono::seconds k_api_restart_pause{1};    // pause between two listener attempts
constexpr std::chrono::milliseconds k_api_accept_retry_pause{100};  // after a failed accept (a full descriptor table)
constexpr std::size_t k_api_max_connections = 64;         // open at once; one accepted beyond is closed unanswered

// Thread body: listens on host:port and restarts after any failure, forever.
// host must be a numeric IPv6 or IPv4 address (no name is resolved);
// port is read like atoi and cut to its low 16 bits, so "70000" is 4464 and "x" is 0
// (the system then chooses a free port).
[[noreturn]] void api_listen(const std::string& host, const std::string& port);

// The listener's timings, its bound port and a way to end it; api_listen runs with
// the defaults and is never stopped.
class api_listen_control {
public:
    std::chrono::nanoseconds deadline = k_api_deadline;
    std::chrono::nanoseconds restart_pause = k_api_restart_pause;

    // Ends run_api_listen: stops the running I/O context or cuts the restart pause short.
    void stop();
    // Port of the listening attempt; 0 while none listens.
    uint16_t port() const { return bound_port.load(); }
    // Waits up to `timeout` for an attempt to listen; its port, or 0.
    uint16_t wait_port(std::chrono::milliseconds timeout);

private:
    friend void run_api_listen(const std::string&, const std::string&, api_listen_control&);
    bool enter(boost::asio::io_context* context, uint16_t port);
    void leave();
    bool stopped();
    bool pause();  // the restart pause; false when stopped

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    boost::asio::io_context* running = nullptr;
    std::atomic<uint16_t> bound_port{0};
};

// api_listen's loop; returns only after control.stop().
void run_api_listen(const std::string& host, const std::string& port, api_listen_control& control);

// The port number of a port text: atoi's reading (leading blanks, a sign, the leading
// digits; 0 without digits), low 16 bits, without atoi's overflow.
uint16_t api_port_number(const std::string& text);

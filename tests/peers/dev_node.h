#pragma once
// A loopback developer node: TLS (self-signed certificate made at start) and
// WebSocket on 127.0.0.1, speaking the developer channel with the constants of
// dev_channel. It sends the challenge, checks the hello, sends scripted job
// messages, unscrambles the miner's reports with its running key and checks
// their shares with the project's own proof of work. Runs on its own thread.
#include "miner/dev_report.h"
#include "tests/peers/dev_protocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dev_peer {

enum class challenge_kind {
    good,
    size_15,      // one byte short
    size_17,      // one byte too many
    bad_trailer,  // 16 bytes, trailer does not match
    silent,       // no challenge at all
};

// One message the node sends after a good hello.
struct outgoing {
    enum kind_t {
        job,        // a job message, sealed with the running key
        short_71,   // a job message cut to 71 bytes
        corrupted,  // a job message with one byte flipped after scrambling
        raw,        // `bytes` as they are
    };
    kind_t kind = job;
    job_params params;
    std::string bytes;

    static outgoing make_job(const job_params& params) { return {job, params, {}}; }
    static outgoing make(kind_t kind, const job_params& params = {}) { return {kind, params, {}}; }
};

struct node_config {
    challenge_kind challenge = challenge_kind::good;
    uint64_t server_value = 0x6465765f6e6f6465ull;
    std::vector<outgoing> script;  // sent right after a good hello
    int keepalive_ms = 0;          // then repeat the last job this often; 0: go silent
    uint16_t listen_port = 0;      // at construction only; 0: the system picks
};

struct node_stats {
    int tcp_accepted = 0;
    int tls_done = 0;
    int ws_done = 0;
    int challenges_sent = 0;
    int hellos_ok = 0;
    int hellos_bad = 0;
    int messages_sent = 0;
    int reports = 0;        // reports whose trailer matched the running key
    int reports_bad = 0;    // trailer or size wrong
    int statistics = 0;     // kind 0
    int shares_ok = 0;      // kinds 1 to 3 that check out
    int shares_bad = 0;
    int connections_ended = 0;
    int closes_received = 0;  // WebSocket closes sent by the miner
    int last_close_code = 0;
};

// What the miner's upgrade request carried.
struct upgrade_info {
    std::string target;
    std::string host;
    std::string user_agent;
};

// A node that sends one miniblock job (height 1000) after the hello and repeats
// it every keepalive_ms, which keeps the miner's link fresh.
inline node_config repeating_job_config(uint64_t difficulty, int keepalive_ms)
{
    job_params job;
    job.difficulty = difficulty;
    job.height = 1000;
    job.fill = 0x11;
    node_config config;
    config.script = {outgoing::make_job(job)};
    config.keepalive_ms = keepalive_ms;
    return config;
}

class dev_node {
public:
    explicit dev_node(node_config config = {});
    ~dev_node();
    dev_node(const dev_node&) = delete;
    dev_node& operator=(const dev_node&) = delete;

    uint16_t port() const;
    std::string address() const;  // "127.0.0.1:<port>"

    // For connections accepted from now on.
    void set_config(const node_config& config);
    // Sends a message on every connection whose hello was good.
    void send(const outgoing& message);
    // Closes every connection; keeps listening.
    void drop();
    // Stops listening and closes every connection.
    void go_away();

    node_stats stats() const;
    std::vector<dev_report> reports() const;
    std::vector<std::string> share_errors() const;
    std::optional<hello_content> last_hello() const;
    std::optional<upgrade_info> last_upgrade() const;

    // Waits until pred holds for the stats (checked at every change) or the limit passes.
    bool wait_for(const std::function<bool(const node_stats&)>& pred,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

}  // namespace dev_peer

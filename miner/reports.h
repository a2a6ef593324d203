#pragma once
// What the workers send besides daemon shares: the developer statistics
// (at most one per 1990 ms) and the pool hashrate report (at most one per
// 2000 ms), and the hand-over of messages to the nodes' outgoing queues.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Hands a finished message to node `index`'s outgoing queue. start_miner_thread
// installs the session queues; tests install their own receiver.
using node_send_fn = void (*)(int index, const std::string& message);
extern std::atomic<node_send_fn> node_send;

constexpr int64_t k_dev_report_interval_ms = 1990;  // statistics: at most one per period
constexpr int64_t k_pool_report_interval_ms = 2000; // pool hashrate: at most one per period
constexpr int64_t k_dev_report_max_age_ms = 7000;   // no statistics once the last job is older

extern std::atomic<int64_t> report_time;   // last hashrate_report, ms
extern std::mutex dev_report_mutex;
extern std::mutex report_mutex;

// Queues a message for node `index` (0: the daemon).
void queue_on_node(int index, const std::string& message);

// Queues a developer-channel message on the developer node in use; dropped
// with a debug line when none is (never on the daemon's queue).
void send_to_dev_session(const std::string& message);

// The kind-0 report when the link is up, fresh enough and 1990 ms have passed.
void send_dev_statistics();

// {"wallet_address","miner_hashrate","miner_tag"} in compact JSON.
std::string hashrate_report(const std::string& wallet_address, double rate);

// The hashrate report to the daemon, with the option, while connected, every 2000 ms.
void send_pool_hashrate_report();

#pragma once
// Shared set-up of the connection tests: fresh node tables and flags, short
// time limits, debug lines on, and connection loops that end on request.
#include "app/options.h"
#include "miner/counters.h"
#include "net/connection_thread.h"
#include "net/node_table.h"
#include "net/session.h"
#include "net/state.h"
#include "net/timing.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

// Runs the given loops on threads of their own; stop() ends them.
class loop_runner {
public:
    explicit loop_runner(std::vector<int> indexes)
    {
        for (int index : indexes)
            threads_.emplace_back([index] { run_connection_loop(index); });
    }
    ~loop_runner() { stop(); }
    void stop();

private:
    std::vector<std::thread> threads_;
};

// Runs fn on the node's I/O thread (posted to its strand) and waits for it.
void run_on_strand(int index, const std::function<void()>& fn);

class net_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Short limits so that every rule fires within milliseconds.
    static connection_timing short_timing();

    log_capture log;
};

// Counts of the process's open file descriptors and threads.
int open_fd_count();
int thread_count();

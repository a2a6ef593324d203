/*
 * Tests how print_status_line throttles and lays out the console status line. The fixture starts
 * the status clock at t0 while holding status_mutex and turns colors off, so captured text has no
 * escape codes. print_at sets the fake clock to each offset, calls print_status_line and returns
 * everything logged. lines_in counts printed lines by their ">> " marker, and TearDown puts the
 * console flags back for later tests.
 */
#include "console/log.h"
#include "miner/miner_test_state.h"
#include "miner/status_line.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace miner_test;

class status_line_print : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_shared_state();
        t0 = fake_now.load();
        {
            std::lock_guard<std::mutex> lock(status_mutex);
            // start_status_clock is called with status_mutex held.
            start_status_clock(t0);
        }
        no_cr = false;
        no_colors = true;
        log_console_line = 0;
        status_line_shown = false;
    }
    void TearDown() override
    {
        restore_clock_and_sender();
        // Resets the status state and flags so no later test inherits a last-print time or console
        // mode.
        reset_status_state();
        no_cr = false;
        no_colors = false;
        log_console_line = 0;
        status_line_shown = false;
    }
    // Calls print_status_line at each time; returns what it printed.
    std::string print_at(std::initializer_list<int64_t> offsets)
    {
        log_capture out;
        for (int64_t offset : offsets) {
            fake_now = t0 + offset;
            print_status_line();
        }
        return out.text();
    }
    int64_t t0 = 0;
};

size_t lines_in(const std::string& text)
{
    size_t n = 0;
    // Each search restarts one past the last hit, so every marker is counted once.
    for (size_t at = text.find(">> "); at != std::string::npos; at = text.find(">> ", at + 1)) ++n;
    return n;
}

// Offsets 999 and 1999 are inside the current second and print nothing, while 1000 and 2000 print,
// which gives 2 lines. At 2 s, 2000 hashes give 1.000 KH/s. status_line keeps the most recent
// line.
TEST_F(status_line_print, at_most_one_line_per_second)
{
    hash_count = 2000;
    std::string out = print_at({999, 1000, 1999, 2000, 2500});
    EXPECT_EQ(lines_in(out), 2u) << out;
    EXPECT_NE(out.find("\r000:00:01 "), std::string::npos) << out;
    EXPECT_NE(out.find("\r000:00:02 "), std::string::npos) << out;
    EXPECT_NE(out.find("@ 1.000 KH/s (1.000 KH/s) >> "), std::string::npos) << out;
    EXPECT_TRUE(status_line_shown.load());
    std::lock_guard<std::mutex> lock(console_mutex);
    EXPECT_EQ(std::string(status_line).substr(0, 10), "\r000:00:02");
}

TEST_F(status_line_print, a_caller_that_finds_the_lock_taken_returns_at_once)
{
    // Holding status_mutex here plays a busy worker: print_status_line must skip instead of
    // waiting.
    std::unique_lock<std::mutex> other_worker(status_mutex);
    std::string out = print_at({5000});
    EXPECT_TRUE(out.empty()) << out;
    other_worker.unlock();
    EXPECT_EQ(lines_in(print_at({5000})), 1u);
}

TEST_F(status_line_print, log_console_line_keeps_every_nth_line)
{
    log_console_line = 2;
    std::string out = print_at({1000, 2000, 3000, 4000, 5000});
    // Lines 1 and 2 overwrite each other, the 3rd starts a new line, then every 2nd.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_LT(out.find('\n'), out.find("000:00:03"));
    EXPECT_GT(out.find('\n'), out.find("000:00:02"));
}

// Without carriage returns, a newline separates each line from the one before it, so the output
// opens directly with the first timestamp.
TEST_F(status_line_print, without_carriage_returns_each_line_stands_on_its_own)
{
    no_cr = true;
    log_console_line = 1;  // no effect then
    std::string out = print_at({1000, 2000, 3000});
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // before the 2nd and 3rd
    EXPECT_EQ(out.substr(0, 9), "000:00:01");
}

TEST_F(status_line_print, clock_set_back_prints_nothing_until_it_passes_the_last_line)
{
    // 5000 prints. 1000 is earlier than the last line, and 5999 is still under a second past it,
    // so neither prints. 6000 prints: 2 lines.
    std::string out = print_at({5000, 1000, 5999, 6000});
    EXPECT_EQ(lines_in(out), 2u) << out;
}

}  // namespace

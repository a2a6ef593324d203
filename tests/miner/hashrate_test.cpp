/*
 * Tests hashrate text and the status line. format_hashrate picks MH/s, KH/s or H/s and a precision
 * from the rate and cuts the text to the buffer. format_status_text builds the line from global
 * counters (height, blocks, miniblocks, rejected, orphans, difficulty, miner_hashrate) and the
 * flags no_cr, dev_node_mode and tovrik33_mod. take_hashrate_sample averages over a window of the
 * last period samples. The status_text fixture resets these globals before and after each test.
 */
#include "app/options.h"
#include "miner/counters.h"
#include "miner/hashrate.h"
#include "net/state.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

std::string rate_text(double rate)
{
    char buffer[64];
    int n = format_hashrate(buffer, sizeof buffer, rate);
    // When the buffer is large enough, the returned count must equal the written length.
    EXPECT_EQ(n, static_cast<int>(std::string(buffer).size()));
    return buffer;
}

TEST(format_hashrate, picks_unit_and_precision_by_the_first_matching_row)
{
    struct row { double rate; const char* text; };
    // Thresholds are on the raw rate, not the rounded text. At or above 1e6 the text is MH/s with
    // three decimals. In KH/s it has one decimal from 100000, two from 10000 and three below that.
    // So 999999.9 prints "1000.0 KH/s" and 99999 prints "100.00 KH/s". H/s follows the same 100/10
    // pattern, and zero, negative and NaN rates fall to the last row.
    const row rows[] = {
        {12345678.9, "12.346 MH/s"},
        {1000000, "1.000 MH/s"},
        {999999.9, "1000.0 KH/s"},
        {100000, "100.0 KH/s"},
        {99999, "100.00 KH/s"},
        {12345, "12.35 KH/s"},
        {10000, "10.00 KH/s"},
        {9999, "9.999 KH/s"},
        {1000, "1.000 KH/s"},
        {999.94, "999.9 H/s"},
        {100, "100.0 H/s"},
        {99.994, "99.99 H/s"},
        {10, "10.00 H/s"},
        {9.9995, "9.999 H/s"},  // below 10: three decimals
        {0, "0.000 H/s"},
        {-5, "-5.000 H/s"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(rate_text(r.rate), r.text) << "rate " << r.rate;
    }
    EXPECT_EQ(rate_text(std::numeric_limits<double>::quiet_NaN()), "nan H/s");
}

TEST(format_hashrate, is_bounded_by_the_buffer)
{
    char buffer[6];
    int n = format_hashrate(buffer, sizeof buffer, 12345678.9);
    // The return value is the count actually written (5 with a 6-byte buffer), not the untruncated
    // length, and the text is cut with a terminating NUL.
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(buffer, "12.34");
}

class status_text : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_status_state();
        period = 10;
        no_cr = false;
        dev_node_mode = false;
        tovrik33_mod = false;
        height = 123456;
        blocks = 1;
        miniblocks = 20;
        rejected = 0;
        orphans = 7;
        miniblocks_total = rejected_total = orphans_total = 0;
        difficultyuint64 = 1000000;
    }
    void TearDown() override
    {
        reset_status_state();
        no_cr = false;
        dev_node_mode = false;
        tovrik33_mod = false;
    }
    std::string text(uint32_t up, uint64_t h, bool shown = false)
    {
        char buffer[k_status_line_size];
        int n = format_status_text(buffer, sizeof buffer, up, h, shown);
        std::string s(buffer);
        EXPECT_EQ(n, static_cast<int>(s.size()));
        return s;
    }
};

TEST_F(status_text, reads_as_the_documented_line)
{
    miner_hashrate = 12345;
    // 3723000 ms is 1 h 2 min 3 s, printed as 001:02:03. The bracketed figure is the average over
    // the uptime: 45050000 hashes / 3723 s ≈ 12100 H/s, printed as 12.10 KH/s.
    EXPECT_EQ(text(3723000, 45050000),
              "\r001:02:03 Height:123456 IB:1 MB:20 MBR:0 Diff:1000000 @ 12.35 KH/s (12.10 KH/s) >> ");
}

TEST_F(status_text, orphan_count_only_when_asked_or_in_developer_node_mode)
{
    // MBO appears only with tovrik33_mod or dev_node_mode. In developer node mode the totals are
    // added in: MB 20+10=30, MBR 0+2=2, MBO 7+1=8.
    EXPECT_EQ(text(1000, 0).find(" MBO:"), std::string::npos);
    tovrik33_mod = true;
    EXPECT_NE(text(1000, 0).find(" MBR:0 MBO:7 Diff:"), std::string::npos);
    tovrik33_mod = false;
    dev_node_mode = true;
    miniblocks_total = 10;
    rejected_total = 2;
    orphans_total = 1;
    EXPECT_NE(text(1000, 0).find(" MB:30 MBR:2 MBO:8 Diff:"), std::string::npos);
}

TEST_F(status_text, prefix_follows_no_cr_and_the_line_on_screen)
{
    // The prefix is '\r' by default. With no_cr it is '\n' when a line is already on screen and
    // nothing otherwise.
    EXPECT_EQ(text(0, 0, true)[0], '\r');
    no_cr = true;
    EXPECT_EQ(text(1000, 0, true).substr(0, 10), "\n000:00:01");
    EXPECT_EQ(text(1000, 0, false).substr(0, 9), "000:00:01");
}

TEST_F(status_text, uptime_wraps_at_32_bits_and_largest_line_fits)
{
    // 0xffffffff ms is 4294967 s, which is 1193 h 2 min 47 s.
    EXPECT_EQ(text(0xffffffffu, 0).substr(1, 10), "1193:02:47");
    height = ~uint64_t{0};
    difficultyuint64 = ~uint64_t{0};
    blocks = miniblocks = rejected = orphans = INT32_MIN;
    tovrik33_mod = true;
    miner_hashrate = 1e20;
    // The widest value of every field at once still fits and ends with ") >> ".
    std::string s = text(0xffffffffu, ~uint64_t{0});
    EXPECT_LT(s.size(), 220u);
    EXPECT_EQ(s.substr(s.size() - 5), ") >> ");
    // A rate no clock can produce still stays inside the buffer.
    miner_hashrate = -1.7e308;
    // This rate's text would overflow, so the line is cut to exactly k_status_line_size - 1
    // characters.
    EXPECT_EQ(text(0xffffffffu, 0).size(), k_status_line_size - 1);
}

TEST_F(status_text, is_bounded_by_a_small_buffer)
{
    char buffer[16];
    // 15 characters are written, with the leading '\r' counted.
    int n = format_status_text(buffer, sizeof buffer, 3723000, 0, false);
    EXPECT_EQ(n, 15);
    EXPECT_STREQ(buffer, "\r001:02:03 Heig");
}

TEST(hashrate_sample, averages_over_the_last_period_samples)
{
    reset_status_state();
    period = 2;
    // Samples are (ms, total hashes) pairs, and the rate is hashes per second between the new
    // sample and the one period samples back. At 13000 the old sample is (11000, 100): (700-100)/2
    // s = 300. At 14000 it is (12000, 300): 500/2 s = 250.
    start_status_clock(10000);
    EXPECT_EQ(start_time.load(), 10000);
    // Until period samples exist the old pair is (0, start): the average since the start.
    EXPECT_DOUBLE_EQ(take_hashrate_sample(11000, 100), 100.0);
    EXPECT_DOUBLE_EQ(take_hashrate_sample(12000, 300), 150.0);
    // From now on the window is the last two samples.
    EXPECT_DOUBLE_EQ(take_hashrate_sample(13000, 700), 300.0);
    EXPECT_DOUBLE_EQ(take_hashrate_sample(14000, 800), 250.0);
    EXPECT_DOUBLE_EQ(miner_hashrate.load(), 250.0);

    reset_status_state();
    period = 1;  // the time between the last two lines
    start_status_clock(0);
    take_hashrate_sample(1000, 10);
    // (50-10) hashes over 2 s gives 20.
    EXPECT_DOUBLE_EQ(take_hashrate_sample(3000, 50), 20.0);
    reset_status_state();
    period = 10;
}

}  // namespace

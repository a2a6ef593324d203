/*
 * Tests console logging through log_capture. It covers the attribute-to-ANSI colour table, the
 * layout of INFO and ERROR lines, the no_colors switch and percent handling in the plain and
 * formatted forms. It also checks both frame styles around the status line, the dev_debug
 * variants, the local-time timestamp, and that lines from several threads never mix. The log_lines
 * fixture saves and restores old_console, no_colors and dev_debug and clears the status-line
 * globals, so no test leaks state into the next.
 */
#include "console/log.h"

#include "app/options.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <boost/system/errc.hpp>

#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Regex for the timestamp prefix, "DD/MM HH:MM:SS.mmm " with a trailing space.
// timestamp_is_local_time confirms the day comes before the month.
const std::string k_stamp = R"(\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d )";
const std::string k_blue = "\033[94m";
const std::string k_red = "\033[91m";
const std::string k_green = "\033[92m";
const std::string k_reset = "\033[0m";

class log_lines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown restores these by index, so the order here and there must match.
        saved_ = {old_console, no_colors, dev_debug};
        status_line = "";
        status_line_shown = false;
    }
    void TearDown() override
    {
        old_console = saved_[0];
        no_colors = saved_[1];
        dev_debug = saved_[2];
        status_line = "";
        status_line_shown = false;
    }
    std::vector<bool> saved_;
};

// Backslash-escapes regex metacharacters so ANSI sequences, which contain '[', can sit literally
// inside a pattern. "$&" reinserts the matched character after the backslash.
std::string escape(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

}  // namespace

TEST(console_colors, attribute_table_and_ansi_codes)
{
    struct row {
        int code;
        int attribute;
        const char* ansi;
    };
    // Attributes 8..15 give bright codes 90..97 and 0..7 give 30..37. The red and blue bits are
    // swapped between the two schemes: attribute 4 gives red (31), 9 gives bright blue (94) and 12
    // gives bright red (91).
    const row rows[] = {
        {1, 8, "\033[90m"},   {3, 12, "\033[91m"},  {5, 10, "\033[92m"}, {7, 14, "\033[93m"},
        {9, 9, "\033[94m"},   {11, 13, "\033[95m"}, {13, 11, "\033[96m"}, {15, 15, "\033[97m"},
        {4, 4, "\033[31m"},   {2, 2, "\033[32m"},   {0, 0, "\033[30m"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(console_attribute(r.code), r.attribute) << "code " << r.code;
        EXPECT_EQ(ansi_sequence_for_attribute(console_attribute(r.code)), r.ansi) << "code " << r.code;
    }
}

TEST_F(log_lines, old_console_info_and_error_lines)
{
    old_console = true;
    no_colors = false;
    log_capture out;
    log_info("Connecting (dev)");
    log_error_fmt("Connection error (%s). Retry...", "host:1");
    std::string text = out.text();
    // Each line is stamp, colour, the level padded between spaces to seven characters, reset, then
    // the message. INFO is bright blue and ERROR is bright red.
    std::regex expected("^" + k_stamp + escape(k_blue) + " INFO  " + escape(k_reset) +
                        "Connecting \\(dev\\)\n" + k_stamp + escape(k_red) + " ERROR " +
                        escape(k_reset) + "Connection error \\(host:1\\)\\. Retry\\.\\.\\.\n$");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(log_lines, no_colors_writes_no_escape_sequence)
{
    old_console = true;
    no_colors = true;
    log_capture out;
    log_info("a");
    log_error("b");
    // Under no_colors even explicit colour calls write nothing.
    set_console_color(k_color_green);
    reset_console_color();
    std::string text = out.text();
    EXPECT_EQ(text.find('\033'), std::string::npos) << text;
    EXPECT_TRUE(std::regex_match(text, std::regex("^" + k_stamp + " INFO  a\n" + k_stamp + " ERROR b\n$")))
        << text;
}

TEST_F(log_lines, string_forms_print_percent_unchanged_and_format_newline_leaves_empty_line)
{
    old_console = true;
    no_colors = true;
    log_capture out;
    // Plain forms print the text as it is. The _fmt forms go through printf, so "%%" becomes "%",
    // and a trailing "\n" in the format leaves an empty line after the line's own newline.
    log_info("100% %s %d");
    log_info_fmt("Dev fee: %d%%\n", 10);
    std::string text = out.text();
    EXPECT_TRUE(std::regex_search(text, std::regex(" INFO  100% %s %d\n")));
    EXPECT_TRUE(std::regex_search(text, std::regex(" INFO  Dev fee: 10%\n\n$")));
}

TEST_F(log_lines, old_console_frame_starts_below_a_shown_status_line)
{
    old_console = true;
    no_colors = true;
    // A shown status line makes the first log line start with a newline so it begins below the
    // status text. Clearing the flag keeps the second line from getting one too.
    status_line_shown = true;
    log_capture out;
    log_info("one");
    log_info("two");
    std::string text = out.text();
    EXPECT_FALSE(status_line_shown.load());
    EXPECT_TRUE(std::regex_match(text, std::regex("^\n" + k_stamp + " INFO  one\n" + k_stamp + " INFO  two\n$")))
        << text;
}

TEST_F(log_lines, erase_and_reprint_frame)
{
    old_console = false;
    no_colors = false;
    status_line = "status 12 H/s";
    log_capture out;
    log_error("Exception while reading the config file");
    std::string text = out.text();
    // The frame is "\033[2K\r" to erase the current terminal line and return the cursor, then the
    // log line, then the status text reprinted in green with no newline, so it stays the bottom
    // line.
    std::regex expected("^" + escape("\033[2K\r") + k_stamp + escape(k_red) + " ERROR " + escape(k_reset) +
                        "Exception while reading the config file\n" + escape(k_green) + "status 12 H/s" +
                        escape(k_reset) + "$");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(log_lines, debug_twins_print_only_with_dev_debug)
{
    old_console = true;
    no_colors = true;
    auto ec = boost::system::errc::make_error_code(boost::system::errc::connection_refused);
    {
        // With dev_debug off, none of the _debug variants print anything.
        dev_debug = false;
        log_capture out;
        log_info_debug("x");
        log_error_debug("x");
        log_info_fmt_debug("%s", "x");
        log_error_fmt_debug("%s", "x");
        log_error_ec_debug(ec, "connect");
        EXPECT_EQ(out.text(), "");
    }
    dev_debug = true;
    log_capture out;
    log_info_debug("i");
    log_error_debug("e");
    log_info_fmt_debug("%d", 7);
    log_error_fmt_debug("%d", 8);
    log_error_ec_debug(ec, "connect");
    std::string text = out.text();
    for (const char* line : {" INFO  i\n", " ERROR e\n", " INFO  7\n", " ERROR 8\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The error-code form prints "context: " followed by the error's message().
    EXPECT_NE(text.find(" ERROR connect: " + ec.message() + "\n"), std::string::npos) << text;
}

TEST_F(log_lines, timestamp_is_local_time)
{
    no_colors = true;
    log_capture out;
    std::time_t before = std::time(nullptr);
    print_log_timestamp();
    std::time_t after = std::time(nullptr);
    std::string text = out.text();
    ASSERT_TRUE(std::regex_match(text, std::regex("^" + k_stamp + "$"))) << text;
    // The second may tick between reading the clock and printing, so the text may match the time
    // either before or after. Only the first 14 characters are compared, which leaves out the
    // milliseconds.
    std::set<std::string> allowed;
    for (std::time_t t : {before, after}) {
        std::tm local{};
        localtime_r(&t, &local);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                      local.tm_hour, local.tm_min, local.tm_sec);
        allowed.insert(buf);
    }
    EXPECT_TRUE(allowed.count(text.substr(0, 14))) << text;
}

TEST_F(log_lines, lines_from_several_threads_never_interleave)
{
    old_console = true;
    no_colors = false;
#ifdef KESTRUNE_SANITIZED
    constexpr int per_thread = 100;
#else
    constexpr int per_thread = 500;
#endif
    constexpr int thread_total = 8;
    log_capture out;
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_total; ++t) {
        threads.emplace_back([t] {
            // Each thread writes lines of 200 copies of its own letter, alternating info and
            // error. Any line that mixes two threads' output fails the shape regex.
            std::string long_text(200, static_cast<char>('a' + t));
            for (int i = 0; i < per_thread; ++i) {
                if (i % 2)
                    log_info(long_text);
                else
                    log_error_fmt("%s", long_text.c_str());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::string text = out.text();
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    // "\2{199}" requires the 199 characters after the first letter to be that same letter, i.e. a
    // single thread's whole message.
    std::regex shape("^" + k_stamp + "\033\\[9[14]m (INFO |ERROR) \033\\[0m([a-h])\\2{199}$");
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_TRUE(std::regex_match(line, shape)) << "line " << count << ": " << line;
    }
    EXPECT_EQ(count, thread_total * per_thread);
}

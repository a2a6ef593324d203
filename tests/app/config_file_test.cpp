/*
 * Tests reading config.json in two ways. Whole-program runs in a temporary directory check the
 * startup banner and console output. Direct read_config_text calls check what lands in
 * startup_settings and in globals such as wallet, period and the console switches. The file is
 * read first and the command line then overrides it. A key of the wrong type logs one error line
 * and stops reading, while a file that is not a single JSON object is passed over without a
 * message.
 */
#include "app/config_file.h"

#include "app/options.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Runs the miner with a config.json; a run that reaches the banner is stopped there.
program_result run_with_config(const std::string& config, const std::vector<std::string>& args)
{
    // Each call gets its own directory, which is also the miner's working directory, so only this
    // config.json is found.
    temp_dir dir;
    dir.write("config.json", config);
    // The stop marker "%\n\n" ends the banner's dev fee line, so a run that gets that far is
    // stopped instead of mining on.
    return run_program(binary_path("kestrune-miner"), args, dir.path(), {}, "%\n\n");
}

bool reached_banner(const program_result& result)
{
    // Counts as reaching the banner if the run was stopped at the marker or exited with 0; option
    // errors exit with 1.
    return result.stopped || result.exit_code == 0;
}

// The error line from its level word on, including the escape that follows that word when colours
// are on. The part before it holds a timestamp and so is not fixed.
const char* const k_exception_line = " ERROR \033[0mException while reading the config file\n";

// Resets every global the reader writes.
class config_reader : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        init_node_tables();
        wallet.clear();
        period = 10;
        log_console_line = 0;
        never_stop = old_console = no_colors = no_cr = false;
    }
    // A default startup_settings; its thread_count is the untouched value the number rows compare
    // with.
    startup_settings settings;
};

}  // namespace

TEST(config_file, file_gives_addresses_and_command_line_overrides)
{
    // The file sets the address, wallet w1, three threads and no colours; the command line's -w w2
    // replaces only the wallet.
    auto result = run_with_config(R"({"daemon-address": "file:1", "wallet": "w1", "threads": 3, "no-colors": true})",
                                  {"--popcnt", "-w", "w2"});
    EXPECT_TRUE(reached_banner(result));
    EXPECT_NE(result.output.find("Server:  file:1\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Wallet:  w2\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Threads: 3\n"), std::string::npos) << result.output;
    // No escape byte anywhere shows that the file's no-colors took effect for the whole output.
    EXPECT_EQ(result.output.find('\033'), std::string::npos) << result.output;
}

TEST(config_file, config_file_option_picks_the_file_and_the_last_one_wins)
{
    temp_dir dir;
    dir.write("config.json", R"({"daemon-address": "default:1", "wallet": "w"})");
    dir.write("a.json", R"({"daemon-address": "a:1", "wallet": "w"})");
    dir.write("b b.json", R"({"daemon-address": "b:1", "wallet": "w"})");
    auto bin = binary_path("kestrune-miner");
    // Arguments reach the program as separate items, so the name with a space arrives whole, and
    // the second --config-file replaces the first.
    auto last = run_program(bin, {"--popcnt", "--config-file", "a.json", "--config-file", "b b.json"}, dir.path(),
                            {}, "%\n\n");
    EXPECT_NE(last.output.find("Server:  b:1\n"), std::string::npos) << last.output;
    // A trailing --config-file with no path reads no file, not even the default config.json, so no
    // server address is known.
    auto none = run_program(bin, {"--popcnt", "--config-file"}, dir.path());
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.output, "Server address is not specified\n");
    // A path that does not exist is not an error of its own, and it does not fall back to
    // config.json either.
    auto missing = run_program(bin, {"--popcnt", "--config-file", "nope.json"}, dir.path());
    EXPECT_EQ(missing.output, "Server address is not specified\n");
}

TEST(config_file, unusable_files_are_passed_over_silently)
{
    // Empty text, non-JSON, an array, a bare string, two documents, a comment, a trailing comma
    // and trailing text all count as no file. Even the wallet from a partly valid document is not
    // kept, and no error line is printed.
    for (const char* content : {"", "not json", "[1, 2]", "\"text\"", "{\"wallet\": \"w\"} {}",
                                "{\"wallet\": \"w\" // comment\n}", "{\"wallet\": \"w\", }", "{\"wallet\": \"w\"} x"}) {
        // -d on the command line supplies the server, so the wallet is the first missing item
        // reported.
        auto result = run_with_config(content, {"--popcnt", "-d", "x:1"});
        EXPECT_EQ(result.exit_code, 1) << content;
        EXPECT_EQ(result.output, "Wallet address is not specified\n") << content;
    }
}

TEST(config_file, wrong_type_stops_reading_with_one_error_line)
{
    // "never-stop" is a string: the keys before it hold, the later ones are not read.
    auto result = run_with_config(
        R"({"daemon-address": "file:1", "wallet": "w1", "never-stop": "yes", "no-colors": true, "old-console": true})",
        {"--popcnt"});
    // The run still reaches the banner, with the address and wallet that were read before the bad
    // key.
    EXPECT_TRUE(reached_banner(result));
    // Printed before the banner, in the erase-and-reprint frame with the empty status line.
    std::regex error_line("^\033\\[2K\r\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \033\\[91m ERROR \033\\[0m"
                          "Exception while reading the config file\n\033\\[92m\033\\[0m\n");
    EXPECT_TRUE(std::regex_search(result.output, error_line)) << result.output;
    EXPECT_NE(result.output.find("Server:  file:1\n"), std::string::npos);
    EXPECT_NE(result.output.find("Wallet:  w1\n"), std::string::npos);

    // Here the bad key is the wallet itself, so after the error line no wallet is known and the
    // run ends with code 1.
    auto wallet_wrong = run_with_config(R"({"daemon-address": "file:1", "wallet": 5})", {"--popcnt"});
    EXPECT_EQ(wallet_wrong.exit_code, 1);
    EXPECT_NE(wallet_wrong.output.find(k_exception_line), std::string::npos) << wallet_wrong.output;
    EXPECT_NE(wallet_wrong.output.find("Wallet address is not specified\n"), std::string::npos);
}

// The file is read before the command line, yet "--no-colors" there also holds for
// the file's error line; where an option takes it as its value it is no switch.
TEST(config_file, no_colors_switch_holds_for_the_error_line)
{
    // The never-stop string is the bad key. In the second text, no-colors false comes first, yet a
    // --no-colors on the command line still wins.
    const char* const never_stop_wrong = R"({"daemon-address": "file:1", "wallet": "w1", "never-stop": "yes"})";
    const char* const colours_on_then_wrong =
        R"({"daemon-address": "file:1", "wallet": "w1", "no-colors": false, "api-listen": 5})";
    struct row {
        const char* config;
        std::vector<std::string> args;
        bool coloured;
    };
    const std::regex colour_escape("\033\\[[0-9]+m");
    // In the last row, -w takes --no-colors as its wallet value, so colours stay on, as in the row
    // with no switch at all.
    const row rows[] = {
        {never_stop_wrong, {"--popcnt", "--no-colors"}, false},
        {never_stop_wrong, {"--no-colors", "--popcnt", "-t", "2"}, false},
        {never_stop_wrong, {"--config-file", "config.json", "--no-colors", "--popcnt"}, false},
        {colours_on_then_wrong, {"--popcnt", "--no-colors"}, false},
        {never_stop_wrong, {"--popcnt"}, true},
        {never_stop_wrong, {"--popcnt", "-d", "file:1", "-w", "--no-colors"}, true},
    };
    for (const auto& r : rows) {
        // Labels a failing row with the config text and each argument in brackets.
        std::string line = r.config;
        for (const auto& a : r.args)
            line += " [" + a + "]";
        auto result = run_with_config(r.config, r.args);
        EXPECT_TRUE(reached_banner(result)) << line << "\n" << result.output;
        EXPECT_NE(result.output.find("Exception while reading the config file\n"), std::string::npos)
            << line << "\n" << result.output;
        // The error line (erase-and-reprint frame) and the banner follow the switch alike.
        EXPECT_EQ(result.output.find("\033[2K\r"), 0u) << line << "\n" << result.output;
        // The colour pattern only matches escapes ending in m, so the frame's own escape, which
        // ends in K, does not count as colour.
        EXPECT_EQ(std::regex_search(result.output, colour_escape), r.coloured) << line << "\n" << result.output;
    }
}

TEST(config_file, restart_key_turns_the_process_into_a_parent)
{
    // restart-on-zero-hashrate from the file works like the switch: the process runs the miner as
    // a child.
    auto result = run_with_config(R"({"daemon-address": "file:1", "wallet": "w1", "restart-on-zero-hashrate": true})",
                                  {"--popcnt", "--no-colors"});
    EXPECT_TRUE(reached_banner(result));
    // Only the child prints a banner; the parent prints nothing of its own.
    auto first = result.output.find("Version: ");
    ASSERT_NE(first, std::string::npos) << result.output;
    // A second "Version: " after the first would mean the parent printed a banner too.
    EXPECT_EQ(result.output.find("Version: ", first + 1), std::string::npos) << result.output;
}

TEST_F(config_reader, numbers_and_their_limits)
{
    // Rows that leave threads alone expect this default value.
    const int32_t start_threads = settings.thread_count;
    struct row {
        const char* json;
        int32_t threads;
        int32_t period;
        int32_t log_line;
    };
    // Rejected values leave the old value and log nothing. Threads must be 1 to 65536 and period 1
    // to 64, and log-console-line keeps 0 for -5. Fractions are cut down (7.9 gives 7), booleans
    // count as 1 or 0, integers past 32 bits keep their low bits (4294967303 gives 7), and 1e10
    // gives 2147483647.
    const row rows[] = {
        {R"({"threads": 7, "period": 64, "log-console-line": 3})", 7, 64, 3},
        {R"({"threads": 0, "period": 65, "log-console-line": -5})", start_threads, 10, 0},
        {R"({"threads": 65537, "period": 0, "log-console-line": 0})", start_threads, 10, 0},
        {R"({"threads": 65536, "period": 1})", 65536, 1, 0},
        {R"({"threads": 7.9, "period": 2.5, "log-console-line": 9.99})", 7, 2, 9},
        {R"({"threads": true, "period": false, "log-console-line": true})", 1, 10, 1},
        {R"({"threads": 4294967303, "period": 4294967298})", 7, 2, 0},       // low 32 bits
        {R"({"threads": 1e300, "period": -1e300, "log-console-line": 1e10})", start_threads, 10, 2147483647},
    };
    for (const auto& r : rows) {
        // Each row starts from reset globals and fresh settings, so one row's accepted value
        // cannot look like the next row's.
        reset();
        startup_settings s;
        log_capture out;
        read_config_text(r.json, s);
        // None of these values, the rejected ones included, logs anything.
        EXPECT_EQ(out.text(), "") << r.json;
        EXPECT_EQ(s.thread_count, r.threads) << r.json;
        EXPECT_EQ(period, r.period) << r.json;
        EXPECT_EQ(log_console_line, r.log_line) << r.json;
    }
}

TEST_F(config_reader, booleans_switch_both_ways_and_strings_are_addresses)
{
    // All four switches start on so that false from the file can be seen turning each one off.
    never_stop = old_console = no_colors = no_cr = true;
    // The unknown key, even with an array value, causes no error line.
    read_config_text(R"({"never-stop": false, "old-console": false, "no-colors": false, "no-cr": false,
                         "lock-threads": true, "restart-on-zero-hashrate": true,
                         "api-listen": "127.0.0.1:8080", "unknown": [1, 2]})",
                     settings);
    EXPECT_FALSE(never_stop || old_console || no_colors || no_cr);
    EXPECT_TRUE(settings.restart_on_zero_hashrate);
    // api-listen is split at the colon into host and port, both kept as text.
    EXPECT_EQ(settings.api_address.host, "127.0.0.1");
    EXPECT_EQ(settings.api_address.port, "8080");
}

TEST_F(config_reader, wrong_type_keeps_earlier_keys_and_skips_later_ones)
{
    struct row {
        const char* json;
        bool wallet_read;
        bool no_cr_read;
    };
    // lock-threads 1 fails although threads accepts true, and null fails for period. When the bad
    // key comes first, even the wallet is never read, and a bad key after no-cr leaves no-cr set.
    const row rows[] = {
        {R"({"wallet": "w", "never-stop": "yes", "no-cr": true})", true, false},
        {R"({"wallet": "w", "lock-threads": 1, "no-cr": true})", true, false},
        {R"({"wallet": "w", "threads": "4", "no-cr": true})", true, false},
        {R"({"wallet": "w", "period": null, "no-cr": true})", true, false},
        {R"({"daemon-address": 1, "wallet": "w", "no-cr": true})", false, false},
        {R"({"wallet": "w", "no-cr": true, "api-listen": 8080})", true, true},
    };
    for (const auto& r : rows) {
        reset();
        // With both switches set, the captured text is the bare line that the regex below matches
        // from start to end.
        old_console = true;
        no_colors = true;
        startup_settings s;
        log_capture out;
        read_config_text(r.json, s);
        std::string text = out.text();
        EXPECT_TRUE(std::regex_match(text, std::regex("^[0-9/ :.]+ ERROR Exception while reading the config file\n$")))
            << r.json << ": " << text;
        EXPECT_EQ(wallet == "w", r.wallet_read) << r.json;
        EXPECT_EQ(no_cr, r.no_cr_read) << r.json;
    }
}

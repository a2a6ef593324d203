/*
 * Runs the built miner as a separate process, each time in an empty temporary directory, and
 * checks its exit code and console output. It covers the version and help texts, the exact
 * messages for rejected options, addresses and developer settings, and the startup banner for
 * accepted options. Runs that reach the banner are stopped at its end marker, since mining does
 * not end by itself. The banner's default thread count is compared with the CPUs this test process
 * may run on.
 */
#include "support/run_program.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <regex>

namespace {

// The help text, compared byte for byte; with the final newline its length is the 1185 bytes
// checked below.
const char* const k_usage = R"usage(Usage
    kestrune-miner -d <daemon-address:port> -w <wallet_address> [-t <threads>]

Options
    --help -h
        Shows help
    --version
        Shows the version

    --daemon-address -d
        The daemon address
          Specify "dev_node:443" if you want to mine on a dev node in solo with 5% fee for the miner
    --wallet -w
        Your wallet address
    --threads -t
        Number of threads
    --lock-threads
        Enables CPU core binding
    --period <time in seconds>
        The period for which the average hashrate is calculated (default: 10)
        Must be between 1 and 64
    --log-console-line <time in seconds>
        Enables logging of the console line with the specified period
    --never-stop
        Simulate mining when connection is lost

    --restart-on-zero-hashrate
        Restarts the miner if the hashrate has been zero for 15 seconds

    --old-console
        Changes the way text is output to the console
    --no-colors
        Removes colors from the console
    --no-cr
        Replaces the carriage return (\r) with a new line (\n) in the console

    --config-file <path>
        The path to the config file (default: config.json))usage";

// An option error prints its message and then this same usage text with a trailing newline.
const std::string k_invalid_tail = std::string(k_usage) + "\n";

std::string miner()
{
    return binary_path("kestrune-miner");
}

// The mining path is stopped once the banner is out (the miner itself never ends).
const char* const k_banner_end = "%\n\n";

program_result run_miner(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    temp_dir dir;  // empty, so no config.json is picked up
    return run_program(miner(), args, dir.path(), env, k_banner_end);
}

program_result run_to_banner(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    temp_dir dir;
    // Same setup as run_miner; the name marks the runs that are meant to get as far as the banner.
    return run_program(miner(), args, dir.path(), env, k_banner_end);
}

bool reached_banner(const program_result& result)
{
    return result.stopped || result.exit_code == 0;
}

// Builds a regex for the four banner lines. The .* between them lets log prefixes and other text
// come in between. Server and wallet go in unescaped, which the plain values used here allow.
std::string banner(const std::string& server, const std::string& wallet, int threads, int fee)
{
    return "Server:  " + server + "\n.*Wallet:  " + wallet + "\n.*Threads: " + std::to_string(threads) +
           "\n.*Dev fee: " + std::to_string(fee) + "%\n\n";  // the threads may already log after it
}

int affinity_count()
{
    // Counts the CPUs in this process's affinity mask, which the miner started from it inherits,
    // so it matches the miner's default thread count.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    sched_getaffinity(0, sizeof mask, &mask);
    return CPU_COUNT(&mask);
}

}  // namespace

TEST(program, version_and_help_as_first_argument)
{
    auto version = run_miner({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output, "Kestrune Miner 1.14\n");
    // Help is looked for only in the first argument, so the --bogus after it is never read and the
    // exit code is 0.
    for (const char* help : {"--help", "-h"}) {
        auto result = run_miner({help, "--bogus"});
        EXPECT_EQ(result.exit_code, 0) << help;
        EXPECT_EQ(result.output.size(), 1185u) << help;
        EXPECT_EQ(result.output, std::string(k_usage) + "\n") << help;
    }
}

// Rows whose whole output is known: option errors and address checks.
TEST(program, exact_outputs_and_exit_codes)
{
    struct row {
        std::vector<std::string> args;
        int exit_code;
        std::string output;
    };
    // A complete valid set of arguments; each with() row adds one faulty option at its end.
    const std::vector<std::string> ok = {"--popcnt", "-d", "host:1", "-w", "abc"};
    auto with = [&](std::vector<std::string> extra) {
        auto args = ok;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // After the first argument, --help, -h and --version are ordinary unknown options. A value
    // option with no value reads as 0, so it fails the range check, not the number check. Threads
    // messages use the bare name, while period and log-console-line use the option as typed. Text
    // with no number, "" and 2147483648 are reported as invalid.
    const row rows[] = {
        {{"-w", "abc", "--help"}, 1, "Invalid option '--help'\n" + k_invalid_tail},
        {{"-w", "abc", "-h"}, 1, "Invalid option '-h'\n" + k_invalid_tail},
        {{"-w", "abc", "--version"}, 1, "Invalid option '--version'\n" + k_invalid_tail},
        {{"--bogus"}, 1, "Invalid option '--bogus'\n" + k_invalid_tail},
        {{"-D", "x"}, 1, "Invalid option '-D'\n" + k_invalid_tail},
        {with({"--threads"}), 1, "threads: 0 <= 0\n"},
        {with({"-t", "0"}), 1, "threads: 0 <= 0\n"},
        {with({"-t", "-3"}), 1, "threads: -3 <= 0\n"},
        {with({"-t", "65537"}), 1, "threads: 65537 > 65536\n"},
        {with({"-t", "abc"}), 1, "-t parameter is invalid\n"},
        {with({"--threads", "2147483648"}), 1, "--threads parameter is invalid\n"},
        {with({"--period", "0"}), 1, "--period: 0 <= 0\n"},
        {with({"--period", "65"}), 1, "--period: 65 > 64\n"},
        {with({"--period", "x1"}), 1, "--period parameter is invalid\n"},
        {with({"--period"}), 1, "--period: 0 <= 0\n"},
        {with({"--log-console-line", "0"}), 1, "--log-console-line: 0 <= 0\n"},
        {with({"--log-console-line", ""}), 1, "--log-console-line parameter is invalid\n"},
        {{}, 1, "Server address is not specified\n"},
        {{"--popcnt", "-w", "abc"}, 1, "Server address is not specified\n"},
        {{"--popcnt", "-d", "host:1"}, 1, "Wallet address is not specified\n"},
        {{"--popcnt", "-d", "host:1", "-w", ""}, 1, "Wallet address is not specified\n"},
        {{"--popcnt", "-d", "dev_node:443", "-w", "deroi1qyabc"}, 1,
         "Integrated wallet addresses are not supported when mining on the dev node\n"},
        {{"--popcnt", "--dev-debug", "-d", "dev_node:443", "-w", "deroi1qyabc"}, 1,
         "Integrated wallet addresses are not supported when mining on the dev node\n"},
        {{"--popcnt", "-d", "dev_node:443", "-w", "deto1qyabc"}, 1,
         "Testnet wallet addresses are not supported when mining on the dev node\n"},
        {{"--popcnt", "-d", "dev_node:443", "-w", "detoi1qyabc"}, 1,
         "Testnet wallet addresses are not supported when mining on the dev node\n"},
    };
    // Every row ends with code 1 and only its message. For dev_node:443, wallets starting with
    // deroi or deto are refused, and --dev-debug does not lift the deroi refusal.
    for (const auto& r : rows) {
        std::string line;
        for (const auto& a : r.args)
            line += "[" + a + "] ";
        auto result = run_miner(r.args);
        EXPECT_EQ(result.exit_code, r.exit_code) << line;
        EXPECT_EQ(result.output, r.output) << line;
    }
}

// Rows that reach the banner: exit code 0 and the banner's figures.
TEST(program, accepted_options_reach_the_banner)
{
    struct row {
        std::vector<std::string> args;
        std::string expected;  // regex searched in the output
    };
    const int threads = affinity_count();
    // Number parsing takes a leading number after spaces and a sign, so "12abc" gives 12 and " +5"
    // gives 5. Repeated -d and -w keep the last value, and -w takes --never-stop as its value. The
    // fee is 5 only for dev_node:443, so dev_node:4430 also lets an integrated wallet through.
    const row rows[] = {
        {{"-d", "host:1", "-w", "abc"}, banner("host:1", "abc", threads, 10)},
        {{"--popcnt", "--daemon-address", "host:1", "--wallet", "abc", "--threads", "7"}, banner("host:1", "abc", 7, 10)},
        {{"--popcnt", "-d", "host:1", "-w", "abc", "-t", "12abc"}, banner("host:1", "abc", 12, 10)},
        {{"--popcnt", "-d", "host:1", "-w", "abc", "-t", " +5"}, banner("host:1", "abc", 5, 10)},
        {{"--popcnt", "-d", "a:1", "-d", "b:2", "-w", "x", "-w", "y"}, banner("b:2", "y", threads, 10)},
        {{"--popcnt", "-d", "host:1", "--wallet", "--never-stop"}, banner("host:1", "--never-stop", threads, 10)},
        {{"--popcnt", "-d", "dev_node:443", "-w", "dero1qyabc"}, banner("dev_node:443", "dero1qyabc", threads, 5)},
        {{"--popcnt", "--dev-debug", "-d", "dev_node:443", "-w", "deto1qyabc"},
         banner("dev_node:443", "deto1qyabc", threads, 5)},
        {{"--popcnt", "-d", "dev_node:4430", "-w", "deroi1qyabc"}, banner("dev_node:4430", "deroi1qyabc", threads, 10)},
        {{"--popcnt", "-d", "host:1", "-w", "abc", "--lock-threads", "--no-lock", "--algo1", "--algo2",
          "--show-pool-shares", "--never-stop", "--old-console", "--no-cr", "--dev-debug-getwork",
          "--dev-debug-shares", "--report-tovrik-mod-hashrate", "--period", "64", "--log-console-line", "1",
          "--api-listen", "127.0.0.1:0", "--config-file", "none.json", "--exit-on-zero-hashrate"},
         banner("host:1", "abc", threads, 10)},
        {{"--popcnt", "-d", "host:1", "-w", "abc", "--restart-on-zero-hashrate", "--exit-on-zero-hashrate"},
         banner("host:1", "abc", threads, 10)},
    };
    for (const auto& r : rows) {
        std::string line;
        for (const auto& a : r.args)
            line += "[" + a + "] ";
        auto result = run_to_banner(r.args);
        EXPECT_TRUE(reached_banner(result)) << line;
        EXPECT_TRUE(std::regex_search(result.output, std::regex(r.expected))) << line << "\n" << result.output;
        // rfind from position 0 is a starts-with test: the output must begin with a bare newline.
        EXPECT_EQ(result.output.rfind("\n", 0), 0u) << "banner starts with a bare newline: " << line;
    }
}

TEST(program, banner_lines_are_log_lines_and_no_colors_removes_every_escape)
{
    auto coloured = run_to_banner({"--popcnt", "-d", "host:1", "-w", "abc", "-t", "2"});
    // With colours on, each banner line is a log line: timestamp, the coloured INFO level, then
    // the text.
    std::regex info_line(R"(\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d \x1b\[94m INFO  \x1b\[0mVersion: Kestrune Miner 1\.14\n)");
    EXPECT_TRUE(std::regex_search(coloured.output, info_line)) << coloured.output;

    auto plain = run_to_banner({"--popcnt", "-d", "host:1", "-w", "abc", "--no-colors"});
    EXPECT_TRUE(reached_banner(plain));
    // --no-colors removes every escape byte, and the level word stays as plain text.
    EXPECT_EQ(plain.output.find('\033'), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find(" INFO  Version: Kestrune Miner 1.14\n"), std::string::npos) << plain.output;
}

TEST(program, restart_option_runs_the_miner_as_a_child)
{
    // The child carries "--exit-on-zero-hashrate" and mines; its end (not 21) ends the parent with 0.
    auto result = run_to_banner({"--popcnt", "-d", "host:1", "-w", "abc", "--restart-on-zero-hashrate"});
    EXPECT_TRUE(reached_banner(result));
    EXPECT_TRUE(std::regex_search(result.output, std::regex(banner("host:1", "abc", affinity_count(), 10))))
        << result.output;
    // An option error in the parent ends before the loop.
    auto failed = run_miner({"--popcnt", "-d", "host:1", "--restart-on-zero-hashrate"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.output, "Wallet address is not specified\n");
}

TEST(program, malformed_developer_settings_end_start_up_with_code_1)
{
    const std::vector<std::string> args = {"--popcnt", "-d", "host:1", "-w", "abc"};
    struct row {
        std::string env;
        std::string message;
    };
    // KESTRUNE_DEV_NODES fails with two entries, and with entries that are not host:port or that
    // have port 0; the message counts entries from 1. KESTRUNE_DEV_CHANNEL fails with three
    // numbers, with a non-number and with the large values.
    const row rows[] = {
        {"KESTRUNE_DEV_NODES=127.0.0.1:1,127.0.0.1:2", "KESTRUNE_DEV_NODES"},
        {"KESTRUNE_DEV_NODES=a,b,c,d,e", "KESTRUNE_DEV_NODES: entry 1 \"a\" is not host:port with a port from 1 to 65535\n"},
        {"KESTRUNE_DEV_NODES=127.0.0.1:1,127.0.0.1:2,127.0.0.1:3,127.0.0.1:0,127.0.0.1:5",
         "KESTRUNE_DEV_NODES: entry 4 \"127.0.0.1:0\" is not host:port with a port from 1 to 65535\n"},
        {"KESTRUNE_DEV_CHANNEL=1,2,3", "KESTRUNE_DEV_CHANNEL"},
        {"KESTRUNE_DEV_CHANNEL=1,2,3,4,5,6,zz", "KESTRUNE_DEV_CHANNEL"},
        {"KESTRUNE_DEV_CHANNEL=18446744073709551615,4294967291,5,1,1,1,1", "KESTRUNE_DEV_CHANNEL"},
    };
    for (const auto& r : rows) {
        auto result = run_miner(args, {r.env});
        EXPECT_EQ(result.exit_code, 1) << r.env;
        // rfind at 0 checks only that the output begins with the expected message.
        EXPECT_EQ(result.output.rfind(r.message, 0), 0u) << r.env << ": " << result.output;
    }
    // Five good node entries and seven channel numbers, one of them hex, are accepted and the run
    // reaches the banner.
    auto good = run_to_banner(args, {"KESTRUNE_DEV_NODES=127.0.0.1:1,127.0.0.1:2,127.0.0.1:3,127.0.0.1:4,127.0.0.1:5",
                                     "KESTRUNE_DEV_CHANNEL=3,5,7,0x9,11,13,15"});
    EXPECT_TRUE(reached_banner(good)) << good.output;
}

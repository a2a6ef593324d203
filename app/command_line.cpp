/*
 * Reads the command line in passes. find_config_file and find_no_colors_switch look ahead before
 * the config file is read, then scan_options applies every option to the option globals and the
 * startup settings. Value options take the next argument whatever it looks like, and takes_value
 * lists the same options, so the look-ahead and the full scan agree on which "--no-colors" is the
 * switch.
 */
#include "app/command_line.h"

#include "app/options.h"
#include "net/node_table.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

// Printed after the "Invalid option" line when scan_options meets an unknown argument.
const char* const usage_text = R"usage(Usage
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

int int_arg(int argc, char** argv, int index)
{
    // Past the end this gives 0 instead of throwing, so a trailing "--threads" reaches the range
    // check and fails as "threads: 0 <= 0".
    if (index >= argc)
        return 0;
    // stoi throws when there are no leading digits or the value overflows 32 bits, and it ignores
    // trailing text, so "8x" reads as 8.
    return std::stoi(argv[index]);
}

std::string find_config_file(int argc, char** argv, const std::string& start_value)
{
    std::string config_file = start_value;
    // Each match overwrites the last, so the last one wins; skipping its value makes
    // "--config-file --config-file" read the second as a path.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config-file") == 0) {
            config_file = i + 1 < argc ? argv[i + 1] : "";
            ++i;
        }
    }
    return config_file;
}

namespace {

bool is(const char* arg, const char* name)
{
    return std::strcmp(arg, name) == 0;
}

// The next argument, whatever it looks like; empty when there is none.
std::string value_after(int argc, char** argv, int index)
{
    return index + 1 < argc ? argv[index + 1] : "";
}

// The options that take the next argument as their value in scan_options.
bool takes_value(const char* arg)
{
    for (const char* name : {"--daemon-address", "-d", "--wallet", "-w", "--threads", "-t", "--period",
                             "--log-console-line", "--api-listen", "--config-file"}) {
        if (is(arg, name))
            return true;
    }
    return false;
}

}  // namespace

bool find_no_colors_switch(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (is(argv[i], "--no-colors"))
            return true;
        // Skipping the value keeps "-w --no-colors" from counting as the switch, which matches the
        // way scan_options takes that argument as the wallet.
        if (takes_value(argv[i]))
            ++i;
    }
    return false;
}

std::optional<int> scan_options(int argc, char** argv, startup_settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (is(arg, "--daemon-address") || is(arg, "-d")) {
            // Replaces the first node entry; when the option is the last argument, parse_node_url
            // gets an empty string.
            nodes[0] = parse_node_url(value_after(argc, argv, i));
            ++i;
        } else if (is(arg, "--wallet") || is(arg, "-w")) {
            wallet = value_after(argc, argv, i);
            ++i;
        } else if (is(arg, "--threads") || is(arg, "-t") || is(arg, "--period") ||
                   is(arg, "--log-console-line")) {
            int value;
            try {
                // The index after the option; a stoi failure ends the scan with exit code 1 and a
                // message that names the option as typed, e.g. "-t parameter is invalid".
                value = int_arg(argc, argv, i + 1);
            } catch (const std::exception&) {
                std::printf("%s parameter is invalid\n", arg);
                return 1;
            }
            ++i;
            if (is(arg, "--period")) {
                // The global is assigned before its range check, and any failed check ends the
                // scan at once with 1.
                period = value;
                if (value < 1) {
                    std::printf("--period: %d <= 0\n", value);
                    return 1;
                }
                if (value > 64) {
                    std::printf("--period: %d > 64\n", value);
                    return 1;
                }
            } else if (is(arg, "--log-console-line")) {
                log_console_line = value;
                if (value < 1) {
                    std::printf("--log-console-line: %d <= 0\n", value);
                    return 1;
                }
            } else {
                // Both "--threads" and "-t" reach this branch; the accepted range is 1 to 65536.
                settings.thread_count = value;
                if (value < 1) {
                    std::printf("threads: %d <= 0\n", value);
                    return 1;
                }
                if (value > 65536) {
                    std::printf("threads: %d > 65536\n", value);
                    return 1;
                }
            }
        } else if (is(arg, "--lock-threads") || is(arg, "--no-lock") || is(arg, "--algo1") ||
                   is(arg, "--algo2") || is(arg, "--show-pool-shares")) {
            // Accepted for compatibility; no effect.
        } else if (is(arg, "--never-stop")) {
            never_stop = true;
        } else if (is(arg, "--old-console")) {
            old_console = true;
        } else if (is(arg, "--no-colors")) {
            no_colors = true;
        } else if (is(arg, "--no-cr")) {
            no_cr = true;
        } else if (is(arg, "--dev-debug")) {
            dev_debug = true;
        } else if (is(arg, "--dev-debug-getwork")) {
            dev_debug_getwork = true;
        } else if (is(arg, "--dev-debug-shares")) {
            dev_debug_shares = true;
        } else if (is(arg, "--report-tovrik-mod-hashrate")) {
            report_tovrik_mod_hashrate = true;
        } else if (is(arg, "--popcnt")) {
            settings.skip_popcnt_check = true;
        } else if (is(arg, "--exit-on-zero-hashrate")) {
            settings.exit_on_zero_hashrate = true;
        } else if (is(arg, "--restart-on-zero-hashrate")) {
            settings.restart_on_zero_hashrate = true;
        } else if (is(arg, "--api-listen")) {
            settings.api_address = parse_node_url(value_after(argc, argv, i));
            ++i;
        } else if (is(arg, "--config-file")) {
            // find_config_file has already read the path, so only its value is stepped over here.
            ++i;  // taken by the pre-scan
        } else {
            // Any unknown argument, including a stray value, ends the scan with exit code 1.
            std::printf("Invalid option '%s'\n", arg);
            std::printf("%s\n", usage_text);
            return 1;
        }
    }
    // nullopt means every argument was applied and startup goes on.
    return std::nullopt;
}

/*
 * Runs start-up in a fixed order. It sets up the node tables, then answers help or version when
 * either is the first argument. It takes the config path and the no-colors switch from the command
 * line, reads the config file, and then scans the options. After the server, wallet and dev-node
 * checks and the developer settings, the process either becomes the restart-loop parent, which
 * runs copies of itself, or prints the banner and hands over to run_miner_threads.
 */
#include "app/startup.h"

#include "app/command_line.h"
#include "app/config_file.h"
#include "app/options.h"
#include "app/restart_loop.h"
#include "app/start_threads.h"
#include "app/startup_settings.h"
#include "console/log.h"
#include "net/node_table.h"
#include "net/settings.h"
#include "net/state.h"

#include <cpuid.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <thread>

int32_t default_thread_count()
{
    // Counts only the CPUs in this process's affinity mask, so a pinned run gets one thread per
    // allowed CPU. If that call fails or reports none, hardware_concurrency is used, and 1 when
    // that is also 0.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        int count = CPU_COUNT(&mask);
        if (count > 0)
            return count;
    }
    unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

bool cpu_has_popcnt()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (ecx & bit_POPCNT) != 0;
}

std::string url_encode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // High nibble, then low nibble: byte 0xE9 gives %E9, and ':' (0x3A) gives %3A.
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::string dev_target_query(int32_t thread_count, const std::string& wallet, const std::string& daemon_address)
{
    // Example: 4 threads, wallet x and daemon h:1 give &s=W&t=4&w=x&d=h%3A1.
    return "&s=W&t=" + std::to_string(thread_count) + "&w=" + url_encode(wallet) + "&d=" +
           url_encode(daemon_address);
}

namespace {

bool starts_with(const std::string& text, const char* prefix)
{
    // rfind starting at position 0 can only match at the start, so this is a prefix test that does
    // not search the rest of the text.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

int run_startup(int argc, char** argv)
{
    startup_settings settings;

    init_node_tables();
    settings.api_address = parse_node_url("");

    // Help and version count only as the very first argument.
    const char* first = argc > 1 ? argv[1] : "";
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        std::printf("%s\n", usage_text);
        return 0;
    }
    if (std::strcmp(first, "--version") == 0) {
        std::printf("%s\n", version_text);
        return 0;
    }

    settings.config_file = find_config_file(argc, argv, settings.config_file);
    // The file's error line comes before the option scan; it follows the switch too.
    settings.no_colors_switch = find_no_colors_switch(argc, argv);
    if (settings.no_colors_switch)
        no_colors = true;
    read_config_file(settings.config_file, settings);
    // Any returned code ends start-up with that code; an empty result lets start-up continue.
    if (auto code = scan_options(argc, argv, settings))
        return *code;

    if (!settings.skip_popcnt_check && !cpu_has_popcnt()) {
        std::puts("popcnt is required for this version. Use --popcnt to bypass this check.");
        return 0;
    }
    if (nodes[0].url.empty()) {
        std::printf("%s\n", "Server address is not specified");
        return 1;
    }
    if (wallet.empty()) {
        std::printf("%s\n", "Wallet address is not specified");
        return 1;
    }
    if (nodes[0].url == "dev_node:443") {
        if (starts_with(wallet, "deroi1qy")) {
            std::printf("%s\n", "Integrated wallet addresses are not supported when mining on the dev node");
            return 1;
        }
        if (!dev_debug && (starts_with(wallet, "deto1qy") || starts_with(wallet, "detoi1qy"))) {
            std::printf("%s\n", "Testnet wallet addresses are not supported when mining on the dev node");
            return 1;
        }
        dev_node_mode = true;
        // In dev-node mode run_miner_threads starts no daemon connection thread but still waits
        // until main_connected is true, so without this it would wait forever.
        main_connected = true;  // no daemon connection in this mode
        report_tovrik_mod_hashrate = false;
    }

    std::string settings_error;
    if (!load_dev_settings(settings_error)) {
        std::printf("%s\n", settings_error.c_str());
        return 1;
    }
    apply_dev_endpoints();

    // The child gets --exit-on-zero-hashrate from restart_arguments, so it takes the path below
    // and does not start a loop of its own.
    if (settings.restart_on_zero_hashrate && !settings.exit_on_zero_hashrate)
        return run_restart_loop(k_self_program, argc, argv);

    old_console = true;

    dev_target += dev_target_query(settings.thread_count, wallet, nodes[0].url);

    std::printf("\n");
    log_info_fmt("Version: %s", version_text);
    log_info_fmt("Server:  %s", nodes[0].url.c_str());
    log_info_fmt("Wallet:  %s", wallet.c_str());
    log_info_fmt("Threads: %d", settings.thread_count);
    log_info_fmt("Dev fee: %d%%\n", dev_node_mode ? 5 : 10);

    return run_miner_threads(settings);
}

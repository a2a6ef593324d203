// getwork-daemon: a loopback getwork daemon for trying the miner locally.
//   getwork-daemon [--port N] [--difficulty N] [--interval MS] [--block-every N]
// Listens on 127.0.0.1 only and prints its figures every few seconds.
#include "tests/peers/getwork_daemon.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    getwork_daemon_options options;
    options.job_interval_ms = 2000;
    options.port = 10100;
    for (int i = 1; i < argc; i += 2) {  // every option takes a value
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            std::fprintf(stderr, "missing value after %s\n", arg.c_str());
            return 1;
        }
        if (arg == "--port") options.port = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
        else if (arg == "--difficulty") options.difficulty = std::strtoull(value, nullptr, 10);
        else if (arg == "--interval") options.job_interval_ms = std::atoi(value);
        else if (arg == "--block-every") options.block_every = std::atoi(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 1;
        }
    }
    getwork_daemon daemon(options);
    std::printf("getwork daemon on %s (wss, self-signed), difficulty %llu\n", daemon.address().c_str(),
                static_cast<unsigned long long>(options.difficulty));
    std::fflush(stdout);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::printf("connections %d open %d  miniblocks %d blocks %d rejected %d\n", daemon.connections(),
                    daemon.open_connections(), daemon.miniblocks(), daemon.blocks(), daemon.rejected());
        std::fflush(stdout);
    }
}

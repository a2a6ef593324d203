// dev-node: a loopback developer node for local try-outs. Listens on 127.0.0.1
// (a chosen port, or one the system picks), prints its address and keeps a job
// going every few seconds; prints its counts every ten seconds.
//
//   dev-node [--port N] [--heavy] [--difficulty D] [--fee P] [--fee-alt P]
//            [--user-owned] [--alt] [--every MS]
#include "tests/peers/dev_node.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// Runs a loopback developer node with one scripted job built from the command-line options,
// repeats that job at the interval given by --every, and reports its counts forever. Options are
// read left to right, so a later option overrides an earlier one. An option that needs a value
// exits with status 1 when none follows, and an unknown option returns 1 before any node starts.
int main(int argc, char** argv)
{
    dev_peer::job_params job;
    job.job_id = 1;
    job.difficulty = 1000;
    job.heavy_difficulty = 1.0;
    job.height = 1000;
    job.fill = 0x11;
    int every_ms = 3000;
    uint16_t port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument as this option's value by advancing i, so the loop skips over
        // it.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                std::exit(1);
            }
            return argv[++i];
        };
        if (a == "--heavy") {
            job.heavy = true;
        } else if (a == "--difficulty") {
            // The same text feeds both difficulties: "2.5" gives 2 for miniblock jobs, because
            // strtoull stops at the dot, and 2.5 for HeavyHash jobs.
            const char* v = value("--difficulty");
            job.difficulty = std::strtoull(v, nullptr, 10);
            job.heavy_difficulty = std::strtod(v, nullptr);
        } else if (a == "--fee") {
            job.fee_percent = static_cast<uint8_t>(std::atoi(value("--fee")));
        } else if (a == "--fee-alt") {
            job.fee_percent_alt = static_cast<uint8_t>(std::atoi(value("--fee-alt")));
        } else if (a == "--user-owned") {
            job.user_owned = true;
        } else if (a == "--alt") {
            job.alt_flag = true;
        } else if (a == "--every") {
            every_ms = std::atoi(value("--every"));
        } else if (a == "--port") {
            port = static_cast<uint16_t>(std::atoi(value("--port")));
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 1;
        }
    }

    dev_peer::node_config config;
    config.script = {dev_peer::outgoing::make_job(job)};
    // keepalive_ms repeats the last job; --every 0 leaves only the one job sent after each hello.
    config.keepalive_ms = every_ms;
    config.listen_port = port;
    dev_peer::dev_node node(config);
    std::printf("developer node on %s\n", node.address().c_str());
    std::printf("try: KESTRUNE_DEV_NODES=%s,%s,%s,%s,%s\n", node.address().c_str(), node.address().c_str(),
                node.address().c_str(), node.address().c_str(), node.address().c_str());
    std::fflush(stdout);
    // Never returns; each print is a snapshot of the stats taken every ten seconds.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        auto s = node.stats();
        std::printf("connections %d, hellos %d, messages %d, reports %d (bad %d), statistics %d, shares %d (bad %d)\n",
                    s.tcp_accepted, s.hellos_ok, s.messages_sent, s.reports, s.reports_bad, s.statistics,
                    s.shares_ok, s.shares_bad);
        std::fflush(stdout);
    }
}

// soak: runs the miner for a long while against the loopback getwork daemon and
// developer node, with a daemon that drops its connections every 20 to 60 s and
// stays away for up to 40 s, and prints the miner's resources and the shares
// every minute. Not a test: scripts/soak.sh runs it.
//
//   soak <kestrune-miner path> [--minutes N] [--threads N] [--difficulty N] [--seed N]
//
// Ends with one line: memory and descriptors at start and end, shares accepted
// and rejected, and the longest time from the daemon's return to its first share
// (the workers hash only while both peers are connected). Exits with 1 when a
// share was rejected or the miner ended.
#include "tests/peers/dev_node.h"
#include "tests/peers/getwork_daemon.h"
#include "tests/peers/silent_listener.h"

#include "api/raw_client.h"
#include "support/child_process.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

struct soak_options {
    std::string miner;
    int minutes = 10;
    int threads = 8;
    uint64_t difficulty = 500;  // a share every few dozen hashes: resumption shows within ms
    uint64_t seed = 0;
};

struct process_figures {
    long rss_kb = 0;
    int descriptors = 0;
    int threads = 0;
};

process_figures figures_of(pid_t pid)
{
    process_figures f;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) f.rss_kb = std::atol(line.c_str() + 6);
        if (line.rfind("Threads:", 0) == 0) f.threads = std::atoi(line.c_str() + 8);
    }
    if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++f.descriptors;
        closedir(dir);
    }
    return f;
}

// The first field of the miner's "/stats" line: its hashrate, period-averaged.
std::string stats_hashrate(uint16_t port)
{
    const std::string line = split_response(raw_exchange(port, "GET /stats HTTP/1.1\r\n\r\n").bytes).body;
    return line.empty() ? "?" : line.substr(0, line.find(' '));
}

// The daemon on its port, or null when the port is taken.
std::unique_ptr<getwork_daemon> start_daemon(const getwork_daemon_options& options)
{
    try {
        return std::make_unique<getwork_daemon>(options);
    } catch (const std::exception&) {
        return nullptr;
    }
}

double seconds_between(clock_type::time_point from, clock_type::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

bool parse_options(int argc, char** argv, soak_options& o)
{
    if (argc < 2) return false;
    o.miner = std::filesystem::absolute(argv[1]).string();  // the miner runs in a directory of its own
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--minutes") o.minutes = std::atoi(value);
        else if (name == "--threads") o.threads = std::atoi(value);
        else if (name == "--difficulty") o.difficulty = std::strtoull(value, nullptr, 10);
        else if (name == "--seed") o.seed = std::strtoull(value, nullptr, 10);
        else return false;
    }
    return (argc % 2) == 0 && o.minutes > 0 && o.threads > 0 && o.difficulty > 0;
}

std::atomic<bool> interrupted{false};

void on_interrupt(int)
{
    interrupted = true;
}

int run_soak(const soak_options& options);

}  // namespace

int main(int argc, char** argv)
{
    soak_options o;
    if (!parse_options(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: soak <kestrune-miner> [--minutes N] [--threads N] [--difficulty N] [--seed N]\n");
        return 2;
    }
    // Ctrl-C ends the run with its summary: the miner runs in a process group of
    // its own, and leaving it running would leave it mining.
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    try {
        return run_soak(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return 1;
    }
}

namespace {

int run_soak(const soak_options& options)
{
    soak_options o = options;
    if (o.seed == 0) o.seed = static_cast<uint64_t>(clock_type::now().time_since_epoch().count());
    std::mt19937_64 rng(o.seed);
    auto uniform_ms = [&rng](int from, int to) {
        return std::chrono::milliseconds(std::uniform_int_distribution<int>(from, to)(rng));
    };

    getwork_daemon_options daemon_options;
    daemon_options.difficulty = o.difficulty;
    daemon_options.job_interval_ms = 2000;
    std::unique_ptr<getwork_daemon> daemon;
    // Below the ephemeral range, so that while the daemon is away none of the
    // machine's outgoing connections takes its port.
    for (int tries = 0; !daemon && tries < 1000; ++tries) {
        daemon_options.port = static_cast<uint16_t>(20000 + rng() % 12000);
        daemon = start_daemon(daemon_options);
    }
    if (!daemon) {
        std::fprintf(stderr, "soak: found no free port for the daemon\n");
        return 1;
    }

    dev_peer::dev_node node(dev_peer::repeating_job_config(20 * o.difficulty, 2000));

    // One developer node that answers, four addresses that refuse.
    std::string dev_nodes = node.address();
    for (int i = 0; i < 4; ++i) dev_nodes += ",127.0.0.1:" + std::to_string(unused_loopback_port());
    const uint16_t api_port = unused_loopback_port();

    child_process miner(o.miner,
                        {"-d", daemon->address(), "-w", "dero1qysoakwallet", "-t", std::to_string(o.threads),
                         "--no-cr", "--api-listen", "127.0.0.1:" + std::to_string(api_port)},
                        {"KESTRUNE_DEV_NODES=" + dev_nodes});
    if (!miner.running()) {
        std::fprintf(stderr, "soak: could not start %s\n", o.miner.c_str());
        return 1;
    }
    std::printf("soak: %d min, %d workers, daemon %s (difficulty %llu), developer node %s, seed %llu\n",
                o.minutes, o.threads, daemon->address().c_str(), static_cast<unsigned long long>(o.difficulty),
                node.address().c_str(), static_cast<unsigned long long>(o.seed));
    std::fflush(stdout);

    // Accepted and rejected shares of the daemons that went away.
    int accepted_before = 0;
    int rejected_before = 0;
    auto accepted = [&] { return accepted_before + (daemon ? daemon->miniblocks() : 0); };
    auto rejected = [&] { return rejected_before + (daemon ? daemon->rejected() : 0); };

    const auto start = clock_type::now();
    const auto end = start + std::chrono::minutes(o.minutes);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past start-up
    const process_figures first = figures_of(miner.pid());

    auto next_outage = clock_type::now() + uniform_ms(20000, 60000);
    clock_type::time_point back_at{};       // the daemon's last return
    bool awaiting_share = false;            // no share since that return
    double longest_gap = 0;
    int outages = 0;
    int long_outages = 0;  // away past the 30 s after which the miner drops the developer node too
    int minute = 0;
    bool miner_alive = true;

    while (clock_type::now() < end && !interrupted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = clock_type::now();
        if (waitpid(miner.pid(), nullptr, WNOHANG) != 0) {
            miner_alive = false;
            break;
        }
        if (daemon && awaiting_share && daemon->miniblocks() > 0) {
            longest_gap = std::max(longest_gap, seconds_between(back_at, now));
            awaiting_share = false;
        }
        if (daemon && now >= next_outage) {
            // Gone: a reset or a clean close, then nothing listens for a while.
            if (awaiting_share) longest_gap = std::max(longest_gap, seconds_between(back_at, now));
            awaiting_share = false;
            if (rng() % 2) daemon->drop_connections();
            else daemon->close_connections();
            accepted_before += daemon->miniblocks();
            rejected_before += daemon->rejected();
            daemon.reset();
            ++outages;
            const auto away = uniform_ms(0, 40000);
            if (away > std::chrono::seconds(30)) ++long_outages;
            next_outage = now + away;
        } else if (!daemon && now >= next_outage) {
            daemon = start_daemon(daemon_options);
            if (!daemon) {
                std::printf("soak: the daemon's port %u is taken; trying again in 1 s\n", daemon_options.port);
                next_outage = now + std::chrono::seconds(1);
                continue;
            }
            back_at = clock_type::now();
            awaiting_share = true;
            next_outage = back_at + uniform_ms(20000, 60000);
        }
        if (now - start >= std::chrono::minutes(minute + 1)) {
            ++minute;
            const process_figures f = figures_of(miner.pid());
            const dev_peer::node_stats s = node.stats();
            std::printf("minute %d: rss %ld kB, descriptors %d, threads %d, %s H/s, daemon %s, shares %d accepted "
                        "/ %d rejected, developer node shares %d ok / %d bad, outages %d (%d past 30 s), "
                        "developer sessions %d\n",
                        minute, f.rss_kb, f.descriptors, f.threads, stats_hashrate(api_port).c_str(),
                        daemon ? "up" : "away", accepted(), rejected(), s.shares_ok, s.shares_bad, outages, long_outages,
                        s.hellos_ok);
            std::fflush(stdout);
        }
    }

    const process_figures last = miner_alive ? figures_of(miner.pid()) : process_figures{};
    const dev_peer::node_stats s = node.stats();
    if (!miner_alive) {
        const std::string out = miner.output();
        std::printf("soak: the miner ended; its last output:\n%s\n",
                    out.substr(out.size() > 4000 ? out.size() - 4000 : 0).c_str());
    }
    std::printf("soak: %d min, memory %ld kB -> %ld kB, descriptors %d -> %d, shares accepted %d (developer node "
                "%d), rejected %d (developer node %d), longest time from the daemon's return to its first share "
                "%.1f s over %d outages (%d past 30 s, developer sessions %d)\n",
                minute, first.rss_kb, last.rss_kb, first.descriptors, last.descriptors, accepted(), s.shares_ok,
                rejected(), s.shares_bad + s.reports_bad, longest_gap, outages, long_outages, s.hellos_ok);
    return miner_alive && rejected() == 0 && s.shares_bad == 0 && s.reports_bad == 0 ? 0 : 1;
}

}  // namespace

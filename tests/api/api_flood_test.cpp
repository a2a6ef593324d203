#include "api/raw_client.h"
#include "support/child_process.h"
#include "support/test_paths.h"
#include "tests/peers/getwork_daemon.h"
#include "tests/peers/silent_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

// The miner program under a low descriptor limit, its statistics port flooded with
// idle clients from this process.

namespace {

using namespace std::chrono_literals;

// Below the statistics connections' limit plus the process's own descriptors, so the
// flood fills the descriptor table and accepts fail.
constexpr int k_descriptor_limit = 64;
constexpr int k_flood = 150;

// User plus system CPU time of a process so far, in seconds; -1 when unreadable.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t name_end = text.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    // After the name: field 3 (state) on; utime and stime are fields 14 and 15.
    std::istringstream fields(text.substr(name_end + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    unsigned long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime))
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool stats_answered(uint16_t port)
{
    return split_response(raw_exchange(port, "GET /stats HTTP/1.1\r\n\r\n").bytes).status_line == "HTTP/1.1 200 OK";
}

bool wait_for(std::chrono::seconds limit, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// UBSan checks a dynamic type by probing memory through a pipe; with the descriptor table
// full the pipe cannot be made and it reports a false "invalid vptr". A sanitized child
// skips that one check (other builds ignore the variable).
std::string ubsan_options_without_vptr_check(const temp_dir& dir)
{
    dir.write("ubsan.supp", "vptr:*\n");
    const char* inherited = std::getenv("UBSAN_OPTIONS");
    const std::string options = inherited && *inherited ? std::string(inherited) + ":" : "";
    return "UBSAN_OPTIONS=" + options + "suppressions=" + dir.file("ubsan.supp");
}

TEST(ApiFlood, IdleFloodUnderALowDescriptorLimitCostsNoCpuAndTheProcessRecovers)
{
    getwork_daemon daemon;
    const uint16_t port = unused_loopback_port();
    temp_dir dir;
    // Unreachable developer nodes: the workers never start hashing, so the CPU time is the listener's.
    child_process miner(binary_path("kestrune-miner"),
                        {"-d", daemon.address(), "-w", "dero1qyflood", "-t", "1", "--no-cr", "--api-listen",
                         "127.0.0.1:" + std::to_string(port)},
                        {"KESTRUNE_DEV_NODES=127.0.0.1:1,127.0.0.1:1,127.0.0.1:1,127.0.0.1:1,127.0.0.1:1",
                         ubsan_options_without_vptr_check(dir)},
                        k_descriptor_limit);
    ASSERT_TRUE(miner.running());
    ASSERT_TRUE(wait_for(60s, [&] { return stats_answered(port) && daemon.open_connections() == 1; }))
        << miner.output();

    std::vector<int> flood;
    for (int i = 0; i < k_flood; ++i) {
        flood.push_back(raw_connect(port));
        ASSERT_GE(flood.back(), 0);
    }
    // Time to fill the descriptor table; then the daemon connection has to be made anew.
    std::this_thread::sleep_for(500ms);
    daemon.drop_connections();
    const auto window_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds(miner.pid());
    std::this_thread::sleep_for(2s);
    const double cpu_end = cpu_seconds(miner.pid());
    const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - window_start).count();
    ASSERT_GE(cpu_start, 0);
    // A bound on spinning (a core busy retrying), not on speed.
    EXPECT_LT((cpu_end - cpu_start) / window, 0.3) << "CPU seconds " << cpu_end - cpu_start << " in " << window;

    for (int fd : flood)
        close(fd);
    // Well before the 60-second deadline of the flood's connections.
    EXPECT_TRUE(wait_for(10s, [&] { return stats_answered(port); })) << miner.output();
    // Back within the daemon loop's longest back-off, with room for a slow machine.
    EXPECT_TRUE(wait_for(20s, [&] { return daemon.open_connections() == 1 && daemon.connections() >= 2; }))
        << miner.output();
}

}  // namespace

#include "support/run_program.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

const char* const k_setpriv = "/usr/bin/setpriv";
const char* const k_prlimit = "/usr/bin/prlimit";

// Runs the miner with room for `tasks` processes and threads in all. The limit
// does not hold for root, so the miner runs under a spare uid that runs nothing else.
program_result run_with_task_limit(int tasks, const std::vector<std::string>& miner_args)
{
    const std::string uid = std::to_string(61000 + getpid() % 4000);
    // A copy that the spare uid can reach, wherever the build tree lies (under /root, say).
    temp_dir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string miner = dir.file("kestrune-miner");
    std::filesystem::copy_file(binary_path("kestrune-miner"), miner);
    chmod(miner.c_str(), 0755);
    std::vector<std::string> args = {"--reuid=" + uid, "--regid=" + uid, "--clear-groups", k_prlimit,
                                     "--nproc=" + std::to_string(tasks), "--", miner};
    args.insert(args.end(), miner_args.begin(), miner_args.end());
    return run_program(k_setpriv, args, dir.path());
}

}  // namespace

// Each row leaves room for exactly the threads started before the one named.
TEST(start_threads, a_thread_that_cannot_start_ends_the_run_with_an_error_line_and_code_1)
{
    if (geteuid() != 0 || access(k_setpriv, X_OK) != 0 || access(k_prlimit, X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and prlimit to run the miner under a task limit";
    struct row {
        int tasks;
        std::vector<std::string> args;
        std::string what;
    };
    const row rows[] = {
        {1, {"-d", "127.0.0.1:1", "--api-listen", "127.0.0.1:0"}, "the statistics endpoint thread"},
        {1, {"-d", "127.0.0.1:1", "--exit-on-zero-hashrate"}, "the zero-hashrate watchdog thread"},
        {1, {"-d", "127.0.0.1:1"}, "the daemon connection thread"},
        {3, {"-d", "dev_node:443", "-t", "5"}, "worker thread 3"},
        {2, {"-d", "dev_node:443", "-t", "1"}, "the connection thread of developer node 2"},
    };
    for (const auto& r : rows) {
        auto args = r.args;
        args.insert(args.end(), {"--popcnt", "--no-colors", "-w", "dero1qyabc"});
        auto result = run_with_task_limit(r.tasks, args);
        EXPECT_EQ(result.exit_code, 1) << r.what << "\n" << result.output;
        EXPECT_NE(result.output.find(" ERROR Could not start " + r.what + ": Resource temporarily unavailable\n"),
                  std::string::npos)
            << r.what << "\n" << result.output;
    }
}
